#pragma once

#include "app/model/skins/TerminalSkinSpec.h"
#include "app/model/skins/TerminalVisualSkin.h"

namespace corvane::TerminalSkinCatalog {

// The colour set of a built-in skin (not `custom`): written ones built anew at every
// call, derived ones built once per process (safe against simultaneous first requests).
[[nodiscard]] TerminalSkinSpec builtInSpec(TerminalVisualSkin::Case skin);

} // namespace corvane::TerminalSkinCatalog
