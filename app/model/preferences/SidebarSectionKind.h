#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The sidebar's sections, in declaration order.
enum class SidebarSectionKind { quickPaths, learnedCommands, shortcuts, fileTransfer, profiles, sshHosts };

template <>
struct EnumTable<SidebarSectionKind> {
    static constexpr std::array<std::pair<SidebarSectionKind, std::string_view>, 6> entries{{
        {SidebarSectionKind::quickPaths, "quickPaths"},
        {SidebarSectionKind::learnedCommands, "learnedCommands"},
        {SidebarSectionKind::shortcuts, "shortcuts"},
        {SidebarSectionKind::fileTransfer, "fileTransfer"},
        {SidebarSectionKind::profiles, "profiles"},
        {SidebarSectionKind::sshHosts, "sshHosts"},
    }};
};

// Quick paths and learned commands start expanded; the other sections collapsed.
[[nodiscard]] constexpr bool isExpandedByDefault(SidebarSectionKind kind)
{
    return kind == SidebarSectionKind::quickPaths || kind == SidebarSectionKind::learnedCommands;
}

// "quick_path.section", "learned_command.section", ...: the localization key of the title.
[[nodiscard]] std::string_view titleKey(SidebarSectionKind kind);
// The symbol shown before the title ("folder", "bolt.fill", ...).
[[nodiscard]] std::string_view systemImage(SidebarSectionKind kind);
// All six kinds in declaration order.
[[nodiscard]] const std::vector<SidebarSectionKind>& defaultSidebarOrder();

// Each text that names a kind contributes it at its first occurrence (other texts and
// repeats are skipped), then every kind not yet present follows in declaration order.
[[nodiscard]] std::vector<SidebarSectionKind> resolvedSidebarOrder(const std::vector<std::string>& texts);

} // namespace corvane
