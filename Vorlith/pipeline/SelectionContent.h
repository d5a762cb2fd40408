#pragma once

#include "Vorlith/pipeline/FrameTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlith {

class SelectionService;
class Terminal;
class Buffer;

// What lies under an active selection before a feed: the buffer and, for each selected row,
// the identity and content generation of its line.
struct SelectedContentSnapshot {
    const Buffer* buffer = nullptr;
    int64_t firstRow = 0;
    std::vector<std::pair<uint64_t, uint64_t>> lines; // identity, content generation
};

// Both run under the terminal lock.
[[nodiscard]] std::optional<SelectedContentSnapshot> selectedContentSnapshot(const SelectionService& selection,
                                                                             Terminal& terminal);
// Clears the selection when the active buffer or the content under it changed.
void validateSelection(SelectionService& selection, Terminal& terminal, const SelectedContentSnapshot& snapshot);
// The selection as drawn (inactive at (0, 0) without a service); the caller holds the lock (checked).
[[nodiscard]] SnapshotSelectionState selectionRenderSnapshot(const SelectionService* selection);

// The part of the search service the feed path and frame preparation use.
class SearchInvalidation {
public:
    virtual ~SearchInvalidation() = default;
    // Drops cached lines and the last result; the search terms stay.
    virtual void invalidate() = 0;
};

} // namespace vorlith
