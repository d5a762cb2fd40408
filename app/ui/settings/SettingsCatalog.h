#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The tabs of the settings window, in sidebar order.
enum class SettingsTab {
    appearance,
    appIcon,
    typography,
    glass,
    floatingPanel,
    behavior,
    sidebar,
    profiles,
    notifications,
    ai,
    tools,
};

enum class SettingsGroup { appearance, terminal, connections, notifications, intelligence, automation };

inline constexpr std::array<SettingsTab, 11> allSettingsTabs{
    SettingsTab::appearance,    SettingsTab::appIcon,  SettingsTab::typography, SettingsTab::glass,
    SettingsTab::floatingPanel, SettingsTab::behavior, SettingsTab::sidebar,    SettingsTab::profiles,
    SettingsTab::notifications, SettingsTab::ai,       SettingsTab::tools,
};
inline constexpr std::array<SettingsGroup, 6> allSettingsGroups{
    SettingsGroup::appearance,    SettingsGroup::terminal,     SettingsGroup::connections,
    SettingsGroup::notifications, SettingsGroup::intelligence, SettingsGroup::automation,
};

[[nodiscard]] std::string_view titleKey(SettingsTab tab);
[[nodiscard]] std::string_view symbolName(SettingsTab tab);
[[nodiscard]] std::string_view titleKey(SettingsGroup group);
[[nodiscard]] const std::vector<SettingsTab>& groupTabs(SettingsGroup group);

// The group's tabs the search text leaves visible: all of them when the trimmed text is empty
// or found in the group's title, else those whose title holds it (letter case ignored).
[[nodiscard]] std::vector<SettingsTab> matchingTabs(SettingsGroup group, std::string_view query);
// Every visible tab in group order.
[[nodiscard]] std::vector<SettingsTab> visibleTabs(std::string_view query);
// The selection after the search text changed: kept while visible or while nothing matches,
// else the first visible tab.
[[nodiscard]] SettingsTab reselectForQuery(SettingsTab selected, std::string_view query);

} // namespace corvane::ui
