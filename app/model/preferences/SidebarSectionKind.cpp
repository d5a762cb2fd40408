#include "app/model/preferences/SidebarSectionKind.h"

#include "app/model/EnumCases.h"

#include <algorithm>

namespace corvane {

std::vector<SidebarSectionKind> resolvedSidebarOrder(const std::vector<std::string>& texts)
{
    std::vector<SidebarSectionKind> order;
    const auto add = [&](SidebarSectionKind kind) {
        if (std::find(order.begin(), order.end(), kind) == order.end())
            order.push_back(kind);
    };
    for (const auto& text : texts)
        if (const auto kind = fromString<SidebarSectionKind>(text))
            add(*kind);
    for (const auto kind : allCasesOf<SidebarSectionKind>())
        add(kind);
    return order;
}

} // namespace corvane
