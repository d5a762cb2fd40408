#pragma once

#include "app/model/preferences/SidebarSectionKind.h"

#include <optional>
#include <string_view>

namespace corvane {

class TerminalPreferences;

// Reordering the sidebar's sections by dropping one section's header on another's.
namespace SidebarSectionOrder {

// The source takes the index the target had in the unchanged order (so dragged downwards it
// lands after the target, upwards before it); nothing when source is target or either is
// missing from the order.
void move(SidebarSectionKind source, SidebarSectionKind target, TerminalPreferences& preferences);

// The kind a dropped plain-text item names, when it may be moved onto `target`: none for a
// text that names no kind or that names the target itself.
[[nodiscard]] std::optional<SidebarSectionKind> droppedKind(std::string_view text, SidebarSectionKind target);

} // namespace SidebarSectionOrder

} // namespace corvane
