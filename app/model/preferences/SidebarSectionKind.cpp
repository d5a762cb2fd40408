/*
 * Holds the title key and symbol of each sidebar section and turns saved texts into a complete
 * section order. Titles and symbols are found by using the enum's numeric value as a table index.
 * For the order, recognised saved names go in first and the default order then fills the gaps, so
 * the result holds each kind once.
 */
#include "app/model/preferences/SidebarSectionKind.h"

#include "app/model/EnumCases.h"

#include <algorithm>

namespace corvane {

namespace {

struct KindColumns {
    std::string_view titleKey;
    std::string_view systemImage;
};

// Rows follow the declaration order of SidebarSectionKind; a row out of step would give a section
// its neighbour's title and symbol.
constexpr std::array<KindColumns, 6> columns{{
    {"quick_path.section", "folder"},
    {"learned_command.section", "bolt.fill"},
    {"shortcut.section", "record.circle"},
    {"file_transfer.section", "arrow.up.arrow.down.square"},
    {"profile.section", "person.crop.rectangle.stack"},
    {"ssh.section", "network"},
}};

} // namespace

std::string_view titleKey(SidebarSectionKind kind) { return columns[static_cast<std::size_t>(kind)].titleKey; }

std::string_view systemImage(SidebarSectionKind kind) { return columns[static_cast<std::size_t>(kind)].systemImage; }

const std::vector<SidebarSectionKind>& defaultSidebarOrder()
{
    static const std::vector<SidebarSectionKind> order = allCasesOf<SidebarSectionKind>();
    return order;
}

std::vector<SidebarSectionKind> resolvedSidebarOrder(const std::vector<std::string>& texts)
{
    std::vector<SidebarSectionKind> order;
    const auto add = [&](SidebarSectionKind kind) {
        if (std::find(order.begin(), order.end(), kind) == order.end())
            order.push_back(kind);
    };
    // {"profiles", "x", "profiles"} puts in profiles once; the other five kinds follow below.
    for (const auto& text : texts)
        if (const auto kind = fromString<SidebarSectionKind>(text))
            add(*kind);
    for (const auto kind : defaultSidebarOrder())
        add(kind);
    return order;
}

} // namespace corvane
