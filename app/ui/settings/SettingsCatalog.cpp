/*
 * Turns settings tabs and groups into title keys, symbol names and search results. A search starts
 * from the fixed table of tabs per group; matchingTabs() compares the query with localized titles,
 * visibleTabs() joins the results of the groups, and reselectForQuery() picks the tab to select
 * from them. Matching uses the translated text, so one query can give different tabs in another
 * language.
 */
#include "app/ui/settings/SettingsCatalog.h"

#include "app/model/L10n.h"

#include <QString>

#include <algorithm>

namespace corvane::ui {

namespace {

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

std::string_view titleKey(SettingsTab tab)
{
    // There is no default case, so a compiler with switch warnings on can point out a tab that has
    // no key. The empty view after the switch covers a value outside the enum.
    switch (tab) {
    case SettingsTab::appearance: return "settings.tab.appearance";
    case SettingsTab::appIcon: return "settings.tab.app_icon";
    case SettingsTab::typography: return "settings.tab.typography";
    case SettingsTab::glass: return "settings.tab.glass";
    case SettingsTab::floatingPanel: return "settings.tab.floating_panel";
    case SettingsTab::behavior: return "settings.tab.behavior";
    case SettingsTab::sidebar: return "settings.tab.sidebar";
    case SettingsTab::profiles: return "settings.tab.profiles";
    case SettingsTab::notifications: return "settings.tab.notifications";
    case SettingsTab::ai: return "settings.tab.ai";
    case SettingsTab::tools: return "settings.tab.tools";
    }
    return {};
}

std::string_view symbolName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::appearance: return "paintpalette";
    case SettingsTab::appIcon: return "app";
    case SettingsTab::typography: return "textformat";
    case SettingsTab::glass: return "square.on.square.dashed";
    case SettingsTab::floatingPanel: return "macwindow.on.rectangle";
    case SettingsTab::behavior: return "keyboard";
    case SettingsTab::sidebar: return "sidebar.left";
    case SettingsTab::profiles: return "person.crop.rectangle.stack";
    case SettingsTab::notifications: return "bell.badge";
    case SettingsTab::ai: return "sparkles";
    case SettingsTab::tools: return "hammer";
    }
    return {};
}

std::string_view titleKey(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::appearance: return "settings.group.appearance";
    case SettingsGroup::terminal: return "settings.group.terminal";
    case SettingsGroup::connections: return "settings.group.connections";
    case SettingsGroup::notifications: return "settings.group.notifications";
    case SettingsGroup::intelligence: return "settings.group.intelligence";
    case SettingsGroup::automation: return "settings.group.automation";
    }
    return {};
}

const std::vector<SettingsTab>& groupTabs(SettingsGroup group)
{
    using T = SettingsTab;
    // Rows are indexed by the enum's numeric value, so they must stay in the order SettingsGroup
    // declares: connections is 2 and gets {profiles}. Being static, the table outlives the call
    // and the returned reference stays valid.
    static const std::array<std::vector<SettingsTab>, 6> tabs{{
        {T::appearance, T::appIcon, T::typography, T::glass, T::floatingPanel},
        {T::behavior, T::sidebar},
        {T::profiles},
        {T::notifications},
        {T::ai},
        {T::tools},
    }};
    return tabs[static_cast<std::size_t>(group)];
}

std::vector<SettingsTab> matchingTabs(SettingsGroup group, std::string_view query)
{
    const QString needle = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed();
    const auto& tabs = groupTabs(group);
    // A hit in the group's title brings in the whole group even when no tab title holds the text.
    // A query of blanks is empty after trimming and filters nothing.
    if (needle.isEmpty() || localized(titleKey(group)).contains(needle, Qt::CaseInsensitive))
        return tabs;
    std::vector<SettingsTab> out;
    std::copy_if(tabs.begin(), tabs.end(), std::back_inserter(out),
                 [&](SettingsTab tab) { return localized(titleKey(tab)).contains(needle, Qt::CaseInsensitive); });
    return out;
}

std::vector<SettingsTab> visibleTabs(std::string_view query)
{
    std::vector<SettingsTab> out;
    for (auto group : allSettingsGroups)
        for (auto tab : matchingTabs(group, query))
            out.push_back(tab);
    return out;
}

SettingsTab reselectForQuery(SettingsTab selected, std::string_view query)
{
    const auto visible = visibleTabs(query);
    // Keeping the selection when nothing matches also keeps front() below from being called on an
    // empty list.
    if (visible.empty() || std::find(visible.begin(), visible.end(), selected) != visible.end())
        return selected;
    return visible.front();
}

} // namespace corvane::ui
