/*
 * Checks how a workspace keeps its shortcuts and plays them into a tab. Saves, edits and
 * recordings change one list, and the whole new list then goes to persistShortcuts. Playback has
 * two ways in: playShortcutForTool refuses what automation may not play, while playShortcut serves
 * the user and asks the installed authenticator when the shortcut requires it. The tab has the
 * last word and does not start while something else occupies it. The authenticator is a shared
 * setting, so the test that replaces it puts the former one back at its end.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

// Holds a single event with the bytes "ls\r", the text that turns up in controllerLog->inputs once
// the shortcut has been played.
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

// Confirms the user as told, after the call returns.
class AnsweringAuthenticator final : public TerminalUserAuthenticating {
public:
    void authenticate(const std::string& reason, std::optional<double> timeout, MainQueue& main,
                      Completion completion) override
    {
        reasons.push_back(reason);
        timeouts.push_back(timeout);
        // The answer is copied when the request is made, so a test has to set it before it plays.
        // Posting it keeps the completion from running inside the call.
        main.post([completion = std::move(completion), answer = answer] { completion(answer); });
    }
    // Empty means that the user confirmed; an error is passed on as the refusal.
    std::optional<TerminalShortcutPlaybackError> answer{};
    std::vector<std::string> reasons;
    std::vector<std::optional<double>> timeouts;
};

// The published values of a tab's playing flag.
std::vector<bool> playingChanges(TerminalSession& tab, const std::function<void()>& action)
{
    // Collects only what changes while action runs, so the action must itself run the queue to the
    // end of a playback. The starting value is not reported: a full run reads {true, false}, a
    // refused one is empty.
    std::vector<bool> seen;
    auto connection = tab.isPlayingShortcut.changes().connect([&](const bool& playing) { seen.push_back(playing); });
    action();
    return seen;
}

TEST_F(WorkspaceShortcuts, SaveReplacesByIdAppendsAndPersistsEveryChange)
{
    auto w = makeWorkspace();
    std::vector<std::vector<TerminalShortcut>> persisted;
    w->persistShortcuts = [&](const std::vector<TerminalShortcut>& list) { persisted.push_back(list); };
    auto first = shortcut("  First  ");
    w->saveShortcut(first);
    w->saveShortcut(shortcut("Second"));
    // The local copy still has the id of the stored shortcut, so saving it replaces the entry at
    // index 0 and does not append.
    first.title = "Renamed";
    w->saveShortcut(first);
    ASSERT_EQ(w->shortcuts().size(), 2u);
    EXPECT_EQ(w->shortcuts()[0].title, "Renamed");
    EXPECT_EQ(w->shortcuts()[1].title, "Second");
    ASSERT_EQ(persisted.size(), 3u);
    EXPECT_EQ(persisted.back(), w->shortcuts());

    // The edits of one value keep the shortcut's place and stamp it.
    const auto stamped = w->shortcuts()[0].updatedAt;
    // A title of 100 characters is cut to 80, so renaming applies the same limit as the check
    // below expects.
    w->renameShortcut(first.id, std::string(100, 'x'));
    w->setShortcutRequiresAuthentication(true, first.id);
    w->setShortcutAllowsAutomationPlayback(false, first.id);
    ASSERT_EQ(w->shortcuts().size(), 2u);
    const auto& edited = w->shortcuts()[0];
    EXPECT_EQ(edited.id, first.id);
    EXPECT_EQ(edited.title, std::string(80, 'x')) << "normalized";
    EXPECT_TRUE(edited.requiresUserAuthentication);
    EXPECT_FALSE(edited.allowsAutomationPlayback);
    // Not strictly greater, since two stamps can be equal when the clock has not moved between
    // them.
    EXPECT_GE(edited.updatedAt, stamped);
    // Three saves and three edits make six calls, one for each change.
    EXPECT_EQ(persisted.size(), 6u);
    w->renameShortcut(Uuid::random(), "Nobody");
    EXPECT_EQ(persisted.size(), 6u) << "an unknown id changes nothing";
}

TEST_F(WorkspaceShortcuts, AShortcutPastTheMaximumIsRefusedAndNothingIsDropped)
{
    auto w = makeWorkspace();
    int saves = 0;
    w->persistShortcuts = [&](const std::vector<TerminalShortcut>&) { ++saves; };
    for (std::size_t i = 0; i < TerminalShortcut::maxStoredShortcuts; ++i)
        w->saveShortcut(shortcut("S" + std::to_string(i)));
    // A copy taken before the refused save, to show that neither the entries nor their order were
    // touched by it.
    const auto before = w->shortcuts();
    try {
        w->saveShortcut(shortcut("One too many"));
        FAIL() << "the 25th shortcut was accepted";
    } catch (const TerminalShortcutLimitReached& e) {
        EXPECT_EQ(std::string(e.what()), L10n::format("shortcut.error.limit_reached", {std::int64_t{24}}));
    }
    EXPECT_EQ(w->shortcuts(), before);
    // Counted before the replacement below, which would persist once more. The refused save added
    // no call.
    EXPECT_EQ(saves, 24);
    // Replacing one of them still works at the maximum.
    auto changed = before.front();
    changed.title = "Changed";
    // Replacing does not make the list longer, so the limit is not applied to an id that is
    // already stored.
    w->saveShortcut(changed);
    EXPECT_EQ(w->shortcuts().front().title, "Changed");
}

TEST_F(WorkspaceShortcuts, ToolPlaybackRefusalsAndAnUnresolvableTab)
{
    auto w = makeWorkspace();
    w->openNewTab();
    using Result = TerminalWorkspace::ShortcutPlaybackResult;
    // The queue is not run here, so a result exists only if the refusal was given within the call
    // itself.
    const auto play = [&](const TerminalShortcut& s, std::optional<std::string> tab) {
        std::optional<Result> result;
        w->playShortcutForTool(s, tab, 45, [&](Result r) { result = std::move(r); });
        return result;
    };
    auto hidden = shortcut("Hidden");
    // Automation is not switched off on this one, so protectedInput has to come from the flag set
    // here alone.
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
    // The third case may be played by a tool, but its tab cannot be found. It must be refused and
    // not fall back to the open tab.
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
    // Checked before the queue runs: unlike the refusals above, this answer may not arrive within
    // the call.
    EXPECT_FALSE(later.has_value());
    ASSERT_TRUE(main.runUntil([&] { return later.has_value(); }, 5));
    EXPECT_EQ(std::get<TerminalShortcutPlaybackError>(*later),
              TerminalShortcutPlaybackError::authenticationUnavailable);
    EXPECT_FALSE(w->tabs().front()->isPlayingShortcut());
}

} // namespace
} // namespace corvane::testing

namespace corvane::testing {
namespace {

TEST_F(WorkspaceShortcuts, RecordingInTheSelectedTabBecomesASavedShortcut)
{
    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    EXPECT_FALSE(w->stopShortcutRecording()) << "nothing records";
    w->startShortcutRecording();
    EXPECT_TRUE(w->isRecordingShortcut());
    tab->recordShortcutInput("ls\r", true);
    // The flag is set by hand to stand for a playback in progress. What is typed meanwhile must
    // not enter the recording, so of three inputs two remain.
    tab->isPlayingShortcut.set(true);
    tab->recordShortcutInput("played\r", true);
    tab->isPlayingShortcut.set(false);
    // Here the second argument is unknown, and the recording takes that as input that requires
    // echo off. Guessing the other way could replay a hidden entry where it can be read.
    tab->recordShortcutInput("pw\r", std::nullopt);
    const auto recorded = w->stopShortcutRecording();
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(w->isRecordingShortcut());
    ASSERT_EQ(recorded->events.size(), 2u) << "playback is never recorded";
    EXPECT_EQ(recorded->events[0].bytes, "ls\r");
    EXPECT_TRUE(recorded->events[1].requiresEchoOff);
    EXPECT_EQ(w->shortcuts().size(), 1u);
    EXPECT_NE(recorded->title.find(':'), std::string::npos) << "named after the time of day: " << recorded->title;
    EXPECT_EQ(recorded->executionContext, tab->executionContext()) << "played later where it was recorded";

    // A recording goes to the front; with the list full the last one goes.
    for (std::size_t i = 1; i < TerminalShortcut::maxStoredShortcuts; ++i)
        w->saveShortcut(shortcut("S" + std::to_string(i)));
    ASSERT_EQ(w->shortcuts().size(), TerminalShortcut::maxStoredShortcuts);
    // The recording above stands first and the loop appended the rest behind it, so this is the
    // shortcut that has to make room.
    const auto last = w->shortcuts().back().id;
    std::vector<std::vector<TerminalShortcut>> persisted;
    // Set only after the list has been filled, so that the single call counted below belongs to
    // the second recording.
    w->persistShortcuts = [&](const std::vector<TerminalShortcut>& list) { persisted.push_back(list); };
    w->startShortcutRecording();
    ASSERT_TRUE(w->isRecordingShortcut()) << "a full list still records";
    tab->recordShortcutInput("make\r", true);
    // Where saveShortcut throws at the maximum, a recording gets in: it takes index 0, the earlier
    // recording moves to 1 and the last entry drops out.
    const auto late = w->stopShortcutRecording();
    ASSERT_TRUE(late);
    ASSERT_EQ(w->shortcuts().size(), TerminalShortcut::maxStoredShortcuts);
    EXPECT_EQ(w->shortcuts().front().id, late->id);
    EXPECT_EQ(w->shortcuts()[1].id, recorded->id);
    EXPECT_TRUE(
        std::none_of(w->shortcuts().begin(), w->shortcuts().end(), [&](const auto& s) { return s.id == last; }));
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0], w->shortcuts()) << "the file holds what the list holds";

    // Nothing recorded stores nothing.
    w->startShortcutRecording();
    // Stopping without input returns nothing and must not persist, or an empty recording would
    // push out a stored shortcut.
    EXPECT_FALSE(w->stopShortcutRecording());
    EXPECT_EQ(persisted.size(), 1u);
    EXPECT_FALSE(w->isRecordingShortcut());
}

TEST_F(WorkspaceShortcuts, TheUserPlaysAfterTheConfirmationAndTheTabGuardsEveryRun)
{
    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    auto authenticator = std::make_shared<AnsweringAuthenticator>();
    // A reference to the shared slot, so the assignment below changes the authenticator that
    // playback uses. The former one is kept in previous.
    auto& installed = TerminalShortcutPlayback::authenticator();
    const auto previous = installed;
    installed = authenticator;
    using Outcome = std::optional<std::optional<TerminalShortcutPlaybackError>>;
    const auto play = [&](const TerminalShortcut& s) {
        // Two levels: the outer optional tells whether the callback has run, the inner one holds
        // the error or is empty after a good run.
        Outcome outcome;
        const auto seen = playingChanges(*tab, [&] {
            w->playShortcut(s, {}, [&](std::optional<TerminalWorkspace::UserShortcutPlaybackError> e) {
                // The conditional gives the inner optional, so the assignment fills the outer one
                // even when there is no error. Otherwise a successful run would look like no
                // answer and the wait would use up its time.
                outcome = e ? std::optional(std::get<TerminalShortcutPlaybackError>(*e)) : std::nullopt;
            });
            main.runUntil([&] { return outcome.has_value(); }, 5);
        });
        return std::pair(outcome, seen);
    };
    auto hidden = shortcut("Hidden");
    hidden.hasProtectedInput = true;
    // Both flags would make a tool's request fail. The user's own request has to pass in spite of
    // them.
    hidden.allowsAutomationPlayback = false;
    auto [userPlays, played] = play(hidden);
    EXPECT_EQ(*userPlays, std::nullopt) << "the user may play protected input";
    EXPECT_EQ(played, (std::vector<bool>{true, false})) << "played to its end";
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"ls\r"})) << "typed as keys are";
    EXPECT_TRUE(authenticator->reasons.empty());

    authenticator->answer = TerminalShortcutPlaybackError::authenticationCancelled;
    auto [cancelled, none] = play(shortcut("Guarded", true));
    EXPECT_EQ(*cancelled, TerminalShortcutPlaybackError::authenticationCancelled);
    // After a cancelled confirmation the playing flag was not even raised for a moment.
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(authenticator->reasons.size(), 1u);
    EXPECT_EQ(authenticator->reasons[0], L10n::format("shortcut.auth.reason", {std::string("Guarded")}));
    EXPECT_EQ(authenticator->timeouts[0], std::nullopt) << "the user has no time-out";
    authenticator->answer.reset();
    EXPECT_EQ(play(shortcut("Guarded", true)).second, (std::vector<bool>{true, false}));
    auto empty = shortcut("Empty");
    // No events means nothing to type, which is reported as an error and not as a run that ended
    // at once.
    empty.events.clear();
    EXPECT_EQ(*play(empty).first, TerminalShortcutPlaybackError::notPlayable);

    // Each of these keeps the tab from playing, without a word.
    const struct {
        const char* name;
        std::function<void()> set;
        std::function<void()> reset;
    } guards[] = {
        {"an AI lease",
         [&] {
             tab->aiLease.set(TerminalAILease{"agent", Date::now()});
         },
         [&] { tab->aiLease.set(std::nullopt); }},
        {"an exited tab", [&] { tab->state.set(TerminalSession::State::exited(0)); },
         [&] { tab->state.set(TerminalSession::State::makeRunning()); }},
        {"a recording", [&] { tab->startShortcutRecording(); }, [&] { (void)tab->stopShortcutRecording(); }},
        {"another playback", [&] { tab->isPlayingShortcut.set(true); }, [&] { tab->isPlayingShortcut.set(false); }},
    };
    for (const auto& g : guards) {
        // Called outside playingChanges, because the last guard changes the playing flag itself
        // and that change must not be counted.
        g.set();
        // Calls the tab directly, past the workspace and its confirmation, so it is the tab's own
        // check that has to refuse.
        EXPECT_TRUE(playingChanges(*tab, [&] { tab->playShortcut(shortcut("Plain")); }).empty()) << g.name;
        // Makes the tab playable again. If one guard stayed in force, the next case would pass
        // because of it and prove nothing.
        g.reset();
    }
    installed = previous;
}

} // namespace
} // namespace corvane::testing
