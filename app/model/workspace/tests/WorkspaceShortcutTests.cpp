#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

TerminalShortcut shortcut(std::string title, bool authentication = false)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.events = {TerminalShortcutEvent(Uuid::random(), 0, "ls\r", false, std::nullopt, {})};
    s.requiresUserAuthentication = authentication;
    return s;
}

class WorkspaceShortcuts : public WorkspaceTest {};

TEST_F(WorkspaceShortcuts, SaveReplacesByIdAppendsAndPersistsEveryChange)
{
    auto w = makeWorkspace();
    std::vector<std::vector<TerminalShortcut>> persisted;
    w->persistShortcuts = [&](const std::vector<TerminalShortcut>& list) { persisted.push_back(list); };
    auto first = shortcut("  First  ");
    w->saveShortcut(first);
    w->saveShortcut(shortcut("Second"));
    first.title = "Renamed";
    w->saveShortcut(first);
    ASSERT_EQ(w->shortcuts().size(), 2u);
    EXPECT_EQ(w->shortcuts()[0].title, "Renamed");
    EXPECT_EQ(w->shortcuts()[1].title, "Second");
    ASSERT_EQ(persisted.size(), 3u);
    EXPECT_EQ(persisted.back(), w->shortcuts());
}

TEST_F(WorkspaceShortcuts, AShortcutPastTheMaximumIsRefusedAndNothingIsDropped)
{
    auto w = makeWorkspace();
    int saves = 0;
    w->persistShortcuts = [&](const std::vector<TerminalShortcut>&) { ++saves; };
    for (std::size_t i = 0; i < TerminalShortcut::maxStoredShortcuts; ++i)
        w->saveShortcut(shortcut("S" + std::to_string(i)));
    const auto before = w->shortcuts();
    try {
        w->saveShortcut(shortcut("One too many"));
        FAIL() << "the 25th shortcut was accepted";
    } catch (const TerminalShortcutLimitReached& e) {
        EXPECT_EQ(std::string(e.what()), L10n::format("shortcut.error.limit_reached", {std::int64_t{24}}));
    }
    EXPECT_EQ(w->shortcuts(), before);
    EXPECT_EQ(saves, 24);
    // Replacing one of them still works at the maximum.
    auto changed = before.front();
    changed.title = "Changed";
    w->saveShortcut(changed);
    EXPECT_EQ(w->shortcuts().front().title, "Changed");
}

TEST_F(WorkspaceShortcuts, ToolPlaybackRefusalsAndAnUnresolvableTab)
{
    auto w = makeWorkspace();
    w->openNewTab();
    using Result = TerminalWorkspace::ShortcutPlaybackResult;
    const auto play = [&](const TerminalShortcut& s, std::optional<std::string> tab) {
        std::optional<Result> result;
        w->playShortcutForTool(s, tab, 45, [&](Result r) { result = std::move(r); });
        return result;
    };
    auto hidden = shortcut("Hidden");
    hidden.hasProtectedInput = true;
    auto off = shortcut("Off");
    off.allowsAutomationPlayback = false;
    const struct {
        TerminalShortcut shortcut;
        std::optional<std::string> tab;
        TerminalShortcutPlaybackError expected;
    } cases[] = {
        {hidden, std::nullopt, TerminalShortcutPlaybackError::protectedInput},
        {off, std::nullopt, TerminalShortcutPlaybackError::automationDisabled},
        {shortcut("Plain"), std::string("no-such-tab"), TerminalShortcutPlaybackError::notPlayable},
    };
    for (const auto& c : cases) {
        const auto result = play(c.shortcut, c.tab);
        ASSERT_TRUE(result.has_value()) << c.shortcut.title;
        ASSERT_TRUE(std::holds_alternative<TerminalShortcutPlaybackError>(*result)) << c.shortcut.title;
        EXPECT_EQ(std::get<TerminalShortcutPlaybackError>(*result), c.expected) << c.shortcut.title;
    }
    EXPECT_FALSE(w->tabs().front()->isPlayingShortcut());

    // A shortcut that needs the user's confirmation answers later; with no way to confirm here
    // it is refused and nothing plays.
    std::optional<Result> later;
    w->playShortcutForTool(shortcut("Guarded", true), std::nullopt, 45, [&](Result r) { later = std::move(r); });
    EXPECT_FALSE(later.has_value());
    ASSERT_TRUE(main.runUntil([&] { return later.has_value(); }, 5));
    EXPECT_EQ(std::get<TerminalShortcutPlaybackError>(*later),
              TerminalShortcutPlaybackError::authenticationUnavailable);
    EXPECT_FALSE(w->tabs().front()->isPlayingShortcut());
}

} // namespace
} // namespace corvane::testing
