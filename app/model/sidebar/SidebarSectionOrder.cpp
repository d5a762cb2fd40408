#include "app/model/sidebar/SidebarSectionOrder.h"

#include "app/model/preferences/TerminalPreferences.h"

#include <algorithm>
#include <iterator>

namespace corvane::SidebarSectionOrder {

void move(SidebarSectionKind source, SidebarSectionKind target, TerminalPreferences& preferences)
{
    if (source == target)
        return;
    auto order = preferences.sidebarSectionOrder();
    const auto from = std::find(order.begin(), order.end(), source);
    const auto to = std::find(order.begin(), order.end(), target);
    if (from == order.end() || to == order.end())
        return;
    const auto toIndex = std::distance(order.begin(), to);
    order.erase(from);
    order.insert(order.begin() + std::min<std::ptrdiff_t>(toIndex, static_cast<std::ptrdiff_t>(order.size())), source);
    preferences.sidebarSectionOrder.set(std::move(order));
}

std::optional<SidebarSectionKind> droppedKind(std::string_view text, SidebarSectionKind target)
{
    const auto kind = fromString<SidebarSectionKind>(text);
    if (!kind || *kind == target)
        return std::nullopt;
    return kind;
}

} // namespace corvane::SidebarSectionOrder
