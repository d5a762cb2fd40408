/*
 * Builds the command palette's item list, searches it, and decides how its keys and scrolling
 * behave. Data flows one way: catalogue turns the sources into items, setItems stores them along
 * with a folded, searchable form of each, and rankedMatches scores a query against that form and
 * sorts the hits. A match is an index into the stored items, so it stays meaningful only until
 * setItems runs again. Scoring has a fast path over one shared byte block and a slower one over
 * folded texts, and both must give the same score for the same rules. The keyboard and scroll
 * functions are pure and keep no state.
 */
#include "app/features/learned/CommandPaletteModel.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

// The titles are looked up here, when the item is built, so an existing item keeps the wording it
// was built with.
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

// Higher score first, then higher priority, then catalogue order. Matches arrive in catalogue
// order, so a stable sort on (score, priority) gives it; long lists go through an LSD radix sort
// on one 64-bit key, passing over the digits that every key shares.
void sortMatches(std::vector<CommandPaletteMatch>& matches)
{
    // std::sort is not stable, so the index decides ties. Indices are distinct, which makes this a
    // total order and gives short lists the same result as the stable radix path.
    const auto before = [](const CommandPaletteMatch& a, const CommandPaletteMatch& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.index < b.index;
    };
    if (matches.size() < 1024) {
        std::sort(matches.begin(), matches.end(), before);
        return;
    }
    // Flipping the sign bit puts signed values in unsigned order, negatives included, and the
    // complement reverses it. Score 0 becomes 0x7FFFFFFF and score 1 becomes 0x7FFFFFFE, so the
    // higher score sorts first. The score fills the upper half and therefore outranks any
    // priority.
    const auto key = [](const CommandPaletteMatch& match) {
        // Ascending keys for descending score and priority.
        const auto flip = [](int v) { return ~(static_cast<std::uint32_t>(v) ^ 0x8000'0000u); };
        return (std::uint64_t{flip(match.score)} << 32) | flip(match.priority);
    };
    std::vector<std::uint64_t> keys(matches.size());
    // A bit that is equal in every key ends up the same in both accumulators, so their XOR marks
    // just the bits that differ. A byte of zeros there means that pass would move nothing.
    std::uint64_t all = ~std::uint64_t{0}, any = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        keys[i] = key(matches[i]);
        all &= keys[i];
        any |= keys[i];
    }
    std::vector<CommandPaletteMatch> scratch(matches.size());
    std::vector<std::uint64_t> scratchKeys(matches.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((all ^ any) >> shift & 0xFF) == 0)
            continue; // every key has the same digit here
        // Counts go one slot past their digit, hence 257 slots for 256 digits. After the running
        // sum, starts[d] is the number of keys with a smaller digit, which is the first output
        // position for digit d.
        std::array<std::size_t, 257> starts{};
        for (const auto k : keys)
            ++starts[(k >> shift & 0xFF) + 1];
        for (std::size_t d = 1; d < starts.size(); ++d)
            starts[d] += starts[d - 1];
        // Walking forward and advancing each digit's position keeps equal digits in their earlier
        // order. Later passes rely on this to preserve the work of the lower digits, and equal
        // keys stay in catalogue order because of it. Keys move with their matches so that they
        // need not be computed again.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t to = starts[keys[i] >> shift & 0xFF]++;
            scratch[to] = matches[i];
            scratchKeys[to] = keys[i];
        }
        matches.swap(scratch);
        keys.swap(scratchKeys);
    }
}

} // namespace

std::vector<CommandPaletteItem> CommandPaletteModel::catalogue(const CommandPaletteSources& sources)
{
    using App = CommandPaletteItemAction::App;
    std::vector<CommandPaletteItem> items;
    // An upper bound on the item count, since quick paths are cut to maximumQuickPaths below. A
    // new group of items should be added to this sum too.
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
    // The count is capped in 64 bits before the cast, so the priority stays within int, at most
    // 1,000,700. A command seen 200 times gets 900, level with the new-tab item, and the stable
    // sort then leaves the application item ahead because it was appended first.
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
    // The first entries are taken as they come, so the order of quickPaths decides which ones are
    // offered; visit counts affect only their priority afterwards.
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

    // Stability makes the order of the blocks above the tie-break. A path visited 50 times reaches
    // 400, the same as the settings item, and stays behind it.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.priority > b.priority; });
    return items;
}

std::optional<int> CommandPaletteModel::matchScore(std::string_view query, std::string_view text)
{
    return matchScore(FoldedText(query), FoldedText(text));
}

// The rules are tried from strongest to weakest and the first that applies decides. Against "new
// tab", "new" is a prefix and scores 1000 - 7 = 993, "tab" starts at character 4 and scores 796,
// and "nt" is only a subsequence and scores 8 + 2 = 10. Long texts can push the first two below
// zero. byteMatchScore repeats these rules on raw bytes, so a change here has to be made there as
// well.
std::optional<int> CommandPaletteModel::matchScore(const FoldedText& query, const FoldedText& text)
{
    if (text.startsWith(query))
        return 1000 - static_cast<int>(text.size());
    if (const auto position = text.find(query))
        return 800 - static_cast<int>(*position);
    return text.subsequenceScore(query);
}

// Rebuilds all the search data together, because the entries hold offsets and indices into the
// other containers. searchTexts_ ends up parallel to items_, one entry per item at the same index.
void CommandPaletteModel::setItems(std::vector<CommandPaletteItem> items)
{
    items_ = std::move(items);
    searchTexts_.clear();
    searchTexts_.reserve(items_.size());
    searchBytes_.clear();
    wideCharacters_.clear();
    foldedTexts_.clear();
    for (const auto& item : items_) {
        // The three fields are joined with spaces into one text, so a query can also match the
        // subtitle or the kind, and a subsequence can run across fields. The title comes first, so
        // prefix matches are matches on the title's start.
        FoldedText folded(item.title + " " + item.subtitle + " " + item.kindTitle);
        const std::string& bytes = folded.bytes();
        SearchText entry{.mask = folded.asciiMask(),
                         .offset = static_cast<std::uint32_t>(searchBytes_.size()),
                         .size = static_cast<std::uint32_t>(bytes.size()),
                         .characters = static_cast<std::uint32_t>(folded.size()),
                         .wideBegin = static_cast<std::uint32_t>(wideCharacters_.size())};
        // Offsets are 32 bits wide. A text that would take the block past that range is left out
        // of it and searched through its folded form instead, so the offsets of stored texts never
        // wrap.
        if (searchBytes_.size() + bytes.size() > std::numeric_limits<std::uint32_t>::max())
            entry.byteSearchable = false;
        else if (!folded.isPlain()) {
            std::uint32_t extra = 0;
            for (std::size_t k = 0; k < folded.size() && entry.byteSearchable; ++k) {
                const std::string_view character = folded.at(k);
                if (character.size() == 1)
                    continue;
                // A character that folds to several bytes with ASCII among them rules out byte
                // search. "ß" folds to "ss", and a byte search for "s" would match inside that one
                // character.
                entry.byteSearchable = std::none_of(character.begin(), character.end(),
                                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                // The count is cumulative. Two three-byte characters at the start of a text are
                // recorded as {0, 2} and {3, 4}.
                extra += static_cast<std::uint32_t>(character.size() - 1);
                wideCharacters_.push_back({static_cast<std::uint32_t>(character.data() - bytes.data()), extra});
            }
            entry.wideCount = static_cast<std::uint32_t>(wideCharacters_.size()) - entry.wideBegin;
        }
        // The append has to come before the move below, because bytes refers to storage inside
        // folded. A rejected text drops the wide characters it had already added.
        if (entry.byteSearchable)
            searchBytes_ += bytes;
        else
            wideCharacters_.resize(entry.wideBegin);
        // Plain texts that are in the block need nothing more. Any text left out of the block must
        // keep its folded form, or no query could reach it.
        if (!folded.isPlain() || !entry.byteSearchable) {
            entry.folded = static_cast<std::int32_t>(foldedTexts_.size());
            foldedTexts_.push_back(std::move(folded));
        }
        searchTexts_.push_back(entry);
    }
}

// The three scoring rules on folded bytes, for a query of single-byte characters and a text whose
// ASCII bytes are characters of their own: byte matches of the query then start and end on
// character boundaries, and a byte offset counts characters once the extra bytes of the wide
// characters before it are taken off.
std::optional<int> CommandPaletteModel::byteMatchScore(std::string_view query, const SearchText& entry) const
{
    const char* text = searchBytes_.data() + entry.offset;
    const std::size_t n = entry.size, m = query.size();
    // The subsequence walk first: every match is one, and most texts fail it early. Adjacent
    // characters are adjacent bytes here, since every matched character is one byte.
    int subsequence = 0;
    std::size_t cursor = 0;
    for (const char c : query) {
        // The length check keeps memchr from being asked to look past the text once the last byte
        // has been consumed. Taking the nearest occurrence each time is enough to decide whether a
        // subsequence exists.
        const void* found = cursor < n ? std::memchr(text + cursor, c, n - cursor) : nullptr;
        if (!found)
            return std::nullopt;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        subsequence += at == cursor ? 8 : 2;
        cursor = at + 1;
    }
    if (m <= n && std::memcmp(text, query.data(), m) == 0)
        return 1000 - static_cast<int>(entry.characters);
    if (const void* found = ::memmem(text, n, query.data(), m)) {
        // The offset becomes a character position by subtracting the extra bytes of the last wide
        // character that starts at or before it. After two three-byte characters, a match at byte
        // 6 gives 6 - 4 = character 2 and a score of 798.
        auto at = static_cast<std::uint32_t>(static_cast<const char*>(found) - text);
        const auto wideBegin = wideCharacters_.begin() + entry.wideBegin;
        const auto after = std::upper_bound(
            wideBegin, wideBegin + entry.wideCount, at,
            [](std::uint32_t offset, const WideCharacter& c) { return offset < c.start; });
        if (after != wideBegin)
            at -= std::prev(after)->extraBytes;
        return 800 - static_cast<int>(at);
    }
    return subsequence;
}

std::vector<CommandPaletteMatch> CommandPaletteModel::rankedMatches(std::string_view query) const
{
    // A query that is not valid UTF-8 is treated as blank and therefore lists the whole catalogue.
    const std::string_view trimmedQuery = text::trimmed(text::isValidUtf8(query) ? query : std::string_view{});
    std::vector<CommandPaletteMatch> matches;
    // No sorting here: the items keep the order given to setItems, with score 0.
    if (trimmedQuery.empty()) {
        matches.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            matches.push_back({i, 0, items_[i].priority});
        return matches;
    }
    const FoldedText folded(trimmedQuery);
    const std::uint64_t queryMask = folded.asciiMask();
    // A query character folded to more than one byte matches none of a plain text's characters.
    bool singleByteQuery = true;
    for (std::size_t k = 0; k < folded.size() && singleByteQuery; ++k)
        singleByteQuery = folded.at(k).size() == 1;
    // Capped so that a large catalogue does not reserve room for matches a narrow query will not
    // produce.
    matches.reserve(std::min<std::size_t>(items_.size(), 4096));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const SearchText& entry = searchTexts_[i];
        if ((queryMask & ~entry.mask) != 0)
            continue; // a letter or digit of the query is missing from the text
        std::optional<int> score;
        // With neither branch taken, the score stays empty and the item is passed over. That
        // happens when the query has a multi-byte character and the text is plain. A query of "é"
        // still takes the byte path, since it folds to "e".
        if (singleByteQuery && entry.byteSearchable)
            score = byteMatchScore(folded.bytes(), entry);
        else if (entry.folded >= 0)
            score = matchScore(folded, foldedTexts_[static_cast<std::size_t>(entry.folded)]);
        if (score)
            matches.push_back({i, *score, items_[i].priority});
    }
    sortMatches(matches);
    return matches;
}

std::vector<CommandPaletteItem> CommandPaletteModel::filteredItems(std::string_view query) const
{
    const auto matches = rankedMatches(query);
    std::vector<CommandPaletteItem> result;
    result.reserve(matches.size());
    for (const auto& match : matches) {
        result.push_back(items_[match.index]);
        // The score is written to the copy, so the stored items are not changed by a search.
        result.back().searchScore = match.score;
    }
    return result;
}

std::optional<CommandPaletteKeyboardAction> CommandPaletteModel::keyboardAction(bool isKeyDown, std::uint16_t keyCode,
                                                                                std::uint32_t modifierFlags)
{
    // Covers bits 17 to 20. Flags outside these bits do not stop a key from working.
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

// Counts the rows that fit whole. Spacing lies only between rows, so n rows have n - 1 gaps.
int visibleRowCount(int itemCount, double rowHeight, double rowSpacing, double listPadding, double maxListHeight)
{
    const double full = itemCount * rowHeight + (itemCount - 1) * rowSpacing + listPadding;
    if (maxListHeight >= full)
        return itemCount;
    // Solves the height formula for the row count, with one spacing added back for the missing
    // last gap. With rows of 40, spacing 4, padding 8 and a limit of 200, 196 / 44 truncates to 4;
    // four rows take 180 and five would take 224. At least one row is reported even when none
    // fits.
    const int count = static_cast<int>((maxListHeight - listPadding + rowSpacing) / (rowHeight + rowSpacing));
    return std::max(count, 1);
}

CommandPaletteScrollPlan plan(int topIndex, int selectedIndex, int visibleCount, int itemCount, int margin)
{
    if (itemCount <= 0 || visibleCount <= 0 || visibleCount >= itemCount)
        return CommandPaletteScrollPlan::none();
    // Limits the margin to half the window, so the top and bottom zones cannot overlap and pull
    // the list both ways. Five visible rows allow at most 2.
    const int m = std::min(margin, (visibleCount - 1) / 2);
    if (selectedIndex < topIndex + m) {
        // Puts the selection m rows below the top. Near the start there are not enough rows above
        // it, so the list stops at row 0.
        const int newTop = selectedIndex - m;
        if (newTop < 0)
            return topIndex == 0 ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(0);
        return newTop == topIndex ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(newTop);
    }
    if (selectedIndex > topIndex + visibleCount - 1 - m) {
        // Puts the selection m rows above the bottom, but never scrolls past the last full window.
        // With 10 items, 5 visible and a margin of 1, selecting row 4 from the top gives 1, while
        // selecting row 9 gives 6, cut to 5.
        const int newTop = std::min(selectedIndex - (visibleCount - 1) + m, itemCount - visibleCount);
        return newTop == topIndex ? CommandPaletteScrollPlan::none() : CommandPaletteScrollPlan::top(newTop);
    }
    return CommandPaletteScrollPlan::none();
}

} // namespace CommandPaletteScrollPolicy

} // namespace corvane
