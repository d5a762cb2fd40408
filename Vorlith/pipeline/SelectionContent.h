#pragma once

#include "Vorlith/pipeline/FrameTypes.h"

namespace vorlith {

class SelectionService;

// The selection as drawn (inactive at (0, 0) without a service); the caller holds the
// selection's terminal lock (checked).
[[nodiscard]] SnapshotSelectionState selectionRenderSnapshot(const SelectionService* selection);

} // namespace vorlith
