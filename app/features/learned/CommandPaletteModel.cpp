#include "app/features/learned/CommandPaletteModel.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

CommandPaletteItem appItem(const char* id, const char* titleKey, const char* subtitleKey, const char* image,
                           int priority, CommandPaletteItemAction::App action)
{
    return {.id = id,
            .title = L10n::string(titleKey),
            .subtitle = L10n::string(subtitleKey),
            .kindTitle = L10n::string("command_palette.kind.action"),
            .systemImage = image,
            .priority = priority,
            .action = {action}};
}

} // namespace

std::vector<CommandPaletteItem> CommandPaletteModel::catalogue(const CommandPaletteSources& sources)
{
    using App = CommandPaletteItemAction::App;
    std::vector<CommandPaletteItem> items;
    items.reserve(4 + sources.recommendedLearnedCommands.size() + sources.shortcuts.size() + maximumQuickPaths
                  + sources.sshProfiles.size() + sources.tabs.size());
    items.push_back(appItem("app:new-tab", "action.new_tab", "command_palette.new_tab.subtitle",
                            "plus.rectangle.on.rectangle", 900, App::newTab));
    items.push_back(appItem("app:command-inspector", "action.search_commands",
                            "command_palette.command_inspector.subtitle", "magnifyingglass", 600,
                            App::commandInspector));
    items.push_back(appItem("app:tasks", "action.show_tasks_ports", "command_palette.tasks.subtitle", "server.rack",
                            590, App::tasks));
    items.push_back(appItem("app:settings", "action.settings", "command_palette.settings.subtitle", "gearshape", 400,
                            App::settings));

    const std::string learnedKind = L10n::string("command_palette.kind.learned");
    for (const auto& record : sources.recommendedLearnedCommands)
        items.push_back(
            {.id = "learned:" + record.id,
             .title = record.command,
             .subtitle = record.subtitle(),
             .kindTitle = learnedKind,
             .systemImage = std::string(symbolName(record.category)),
             .priority = record.isPinned
                             ? 1000
                             : static_cast<int>(std::min<std::int64_t>(record.observationCount, 1'000'000) + 700),
             .action = {CommandPaletteItemAction::Learned{record.id}}});

    const std::string shortcutKind = L10n::string("command_palette.kind.shortcut");
    for (const auto& shortcut : sources.shortcuts)
        items.push_back({.id = "shortcut:" + shortcut.id.toString(),
                         .title = shortcut.title,
                         .subtitle = shortcut.executionContext ? shortcut.executionContext->summaryText()
                                                               : L10n::string("command_palette.current_tab"),
                         .kindTitle = shortcutKind,
                         .systemImage = "play.rectangle",
                         .priority = 500,
                         .action = {CommandPaletteItemAction::Shortcut{shortcut.id}}});

    const std::string pathKind = L10n::string("command_palette.kind.path");
    const std::size_t pathCount = std::min(sources.quickPaths.size(), maximumQuickPaths);
    for (std::size_t i = 0; i < pathCount; ++i) {
        const auto& record = sources.quickPaths[i];
        items.push_back({.id = "path:" + record.path,
                         .title = std::string(text::lastPathComponent(record.path)),
                         .subtitle = record.path,
                         .kindTitle = pathKind,
                         .systemImage = "folder",
                         .priority = static_cast<int>(std::min<std::int64_t>(record.visitCount, 1'000'000) + 350),
                         .action = {CommandPaletteItemAction::QuickPath{record.path}}});
    }

    const std::string sshKind = L10n::string("command_palette.kind.ssh");
    for (const auto& profile : sources.sshProfiles)
        items.push_back({.id = "ssh:" + profile.id.toString(),
                         .title = profile.displayName(),
                         .subtitle = profile.normalized().destination(),
                         .kindTitle = sshKind,
                         .systemImage = "network",
                         .priority = profile.isFavorite ? 480 : 300,
                         .action = {CommandPaletteItemAction::SSH{profile.id}}});

    const std::string tabKind = L10n::string("command_palette.kind.tab");
    for (const auto& tab : sources.tabs)
        items.push_back({.id = "tab:" + tab.id.toString(),
                         .title = tab.displayTitle,
                         .subtitle = tab.executionContext.summaryText(),
                         .kindTitle = tabKind,
                         .systemImage = "rectangle.stack",
                         .priority = 250,
                         .action = {CommandPaletteItemAction::Tab{tab.id}}});

    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.priority > b.priority; });
    return items;
}

std::optional<int> CommandPaletteModel::matchScore(std::string_view query, std::string_view text)
{
    return matchScore(FoldedText(query), FoldedText(text));
}

std::optional<int> CommandPaletteModel::matchScore(const FoldedText& query, const FoldedText& text)
{
    if (text.startsWith(query))
        return 1000 - static_cast<int>(text.size());
    if (const auto position = text.find(query))
        return 800 - static_cast<int>(*position);
    return text.subsequenceScore(query);
}

void CommandPaletteModel::setItems(std::vector<CommandPaletteItem> items)
{
    items_ = std::move(items);
    searchTexts_.clear();
    searchTexts_.reserve(items_.size());
    searchMasks_.clear();
    searchMasks_.reserve(items_.size());
    for (const auto& item : items_) {
        searchTexts_.emplace_back(item.title + " " + item.subtitle + " " + item.kindTitle);
        searchMasks_.push_back(searchTexts_.back().asciiMask());
    }
}

std::vector<CommandPaletteMatch> CommandPaletteModel::rankedMatches(std::string_view query) const
{
    const std::string_view trimmedQuery = text::trimmed(text::isValidUtf8(query) ? query : std::string_view{});
    std::vector<CommandPaletteMatch> matches;
    if (trimmedQuery.empty()) {
        matches.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            matches.push_back({i, 0, items_[i].priority});
        return matches;
    }
    const FoldedText folded(trimmedQuery);
    const std::uint64_t queryMask = folded.asciiMask();
    matches.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        if ((queryMask & ~searchMasks_[i]) != 0)
            continue; // a letter or digit of the query is missing from the text
        else if (const auto score = matchScore(folded, searchTexts_[i]))
            matches.push_back({i, *score, items_[i].priority});
    // The index last makes the order total, as a stable sort by score and priority would give.
    std::sort(matches.begin(), matches.end(), [](const CommandPaletteMatch& a, const CommandPaletteMatch& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.index < b.index;
    });
    return matches;
}

std::vector<CommandPaletteItem> CommandPaletteModel::filteredItems(std::string_view query) const
{
    const auto matches = rankedMatches(query);
    std::vector<CommandPaletteItem> result;
    result.reserve(matches.size());
    for (const auto& match : matches) {
        result.push_back(items_[match.index]);
        result.back().searchScore = match.score;
    }
    return result;
}

std::optional<CommandPaletteKeyboardAction> CommandPaletteModel::keyboardAction(bool isKeyDown, std::uint16_t keyCode,
                                                                                std::uint32_t modifierFlags)
{
    static constexpr std::uint32_t shiftControlOptionCommand = 0x1E0000;
    if (!isKeyDown || (modifierFlags & shiftControlOptionCommand) != 0)
        return std::nullopt;
    switch (keyCode) {
    case 126: return CommandPaletteKeyboardAction::selectPrevious;
    case 125: return CommandPaletteKeyboardAction::selectNext;
    case 36:
    case 76: return CommandPaletteKeyboardAction::execute;
    case 53: return CommandPaletteKeyboardAction::dismiss;
    default: return std::nullopt;
    }
}

namespace CommandPaletteScrollPolicy {

int visibleRowCount(int itemCount, double rowHeight, double rowSpacing, double listPadding, double maxListHeight)
{
    const double full = itemCount * rowHeight + (itemCount - 1) * rowSpacing + listPadding;
    if (maxListHeight >= full)
        return itemCount;
    const int count = static_cast<int>((maxListHeight - listPadding + rowSpacing) / (rowHeight + rowSpacing));
    return std::max(count, 1);
}

CommandPaletteScrollPlan plan(int topIndex, int selectedIndex, int visibleCount, int itemCount, int margin)
{
    if (itemCount <= 0 || visibleCount <= 0 || visibleCount >= itemCount)
        return CommandPaletteScrollPlan::none();
    const int m = std::min(margin, (visibleCount - 1) / 2);
    if (selectedIndex < topIndex + m) {
        const int newTop = selectedIndex - m;
        if (newTop < 0)
            return topIndex == 0 ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(0);
        return newTop == topIndex ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(newTop);
    }
    if (selectedIndex > topIndex + visibleCount - 1 - m) {
        const int newTop = std::min(selectedIndex - (visibleCount - 1) + m, itemCount - visibleCount);
        return newTop == topIndex ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(newTop);
    }
    return CommandPaletteScrollPlan::none();
}

} // namespace CommandPaletteScrollPolicy

} // namespace corvane
