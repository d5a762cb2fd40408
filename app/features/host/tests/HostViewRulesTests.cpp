// The rules the tab's terminal view and host consult: copy on select, focus, selection
// autoscroll, the start-up watch with its duplicated-prompt test, the applied preference
// values, and the start-up commands typed into a ready shell.

#include "app/features/host/TerminalPreferenceSignature.h"
#include "app/features/host/TerminalStartupCommands.h"
#include "app/features/host/TerminalStartupWatch.h"
#include "app/features/host/TerminalViewRules.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "common/LoopMainQueue.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Autoscroll = TerminalSelectionAutoscroll;
using Direction = TerminalSelectionAutoscroll::Direction;

// Here y grows upwards. At height 400 the upper zone starts at 368, the lower one still includes
// 32, and 33 already gives nothing. Further out the line count rises, so 420 gives 3, until 500
// and -100 both reach 6. A view of height 0 gives no scrolling at all.
TEST(SelectionAutoscrollTest, edgeZonesGiveADirectionAndUpToSixLines)
{
    struct Case {
        double y, height;
        std::optional<Autoscroll> expected;
    };
    const std::vector<Case> cases{
        {368, 400, Autoscroll{Direction::up, 1}},
        {420, 400, Autoscroll{Direction::up, 3}},
        {500, 400, Autoscroll{Direction::up, 6}},
        {32, 400, Autoscroll{Direction::down, 1}},
        {-100, 400, Autoscroll{Direction::down, 6}},
        {200, 400, std::nullopt},
        {33, 400, std::nullopt},
        {10, 0, std::nullopt},
        // Overlapping zones in a low view: the top one wins.
        {20, 50, Autoscroll{Direction::up, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Autoscroll::forLocation(c.y, c.height), c.expected) << c.y << " in " << c.height;
}

TEST(CopyOnSelectPolicyTest, copiesOnlyAChangedSelectionThatIsNotBlank)
{
    struct Case {
        bool enabled, changed;
        std::optional<std::string> selection, expected;
    };
    // The copied text keeps its outer spaces, so blankness decides whether to copy and does not
    // trim. U+2028 is a line separator outside ASCII, so a blank test that knows only ASCII
    // whitespace would fail its row.
    const std::vector<Case> cases{
        {true, true, " a ", " a "},
        {true, true, "   ", std::nullopt},
        {true, true, "\n\t\u2028", std::nullopt},
        {true, false, "word", std::nullopt},
        {false, true, "word", std::nullopt},
        {true, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalCopyOnSelectPolicy::textToCopy(c.enabled, c.changed, c.selection), c.expected)
            << c.selection.value_or("<none>");
}

TEST(InputFocusPolicyTest, anOverlayOrAnInactiveTabKeepsTheFocusAway)
{
    // This is the one passing combination. Each call below flips a single argument of it, so a
    // failure points to the condition that was ignored.
    EXPECT_TRUE(TerminalInputFocusPolicy::shouldFocusTerminal(true, true, false));
    EXPECT_FALSE(TerminalInputFocusPolicy::shouldFocusTerminal(true, true, true));
    EXPECT_FALSE(TerminalInputFocusPolicy::shouldFocusTerminal(false, true, false));
    EXPECT_FALSE(TerminalInputFocusPolicy::shouldFocusTerminal(true, false, false));
}

TEST(StartupWatchTest, duplicatedPromptsAreRecognised)
{
    struct Case {
        std::string screen;
        bool duplicated;
    };
    // Blank lines and outer spaces do not hide a repeat. The lines need not be equal either: "me
    // at box in ~" followed by the same text ending in "~/src" still counts. In the glyph rows,
    // one line with two glyphs is not a repeat, nor are two lines with one glyph each.
    const std::vector<Case> cases{
        {"user@host:~$\nuser@host:~$\n\n", true},
        {"  user@host:~$  \n\nuser@host:~$", true},
        {"user@host:~$", false},
        {"$\n$", false}, // too short for the equal-line rule
        {"last login\nuser@host:~$", false},
        {"me at box in ~\nme at box in ~/src", true},
        {"\uE0B2 git \uE0B0\n\uE0B2 git \uE0B0 main", true},
        {"\uE0B2 git \uE0B0 only once", false},
        {"\uE0B0 only one glyph\n\uE0B0 here too", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalStartupWatch::screenShowsDuplicatedPrompt(c.screen), c.duplicated) << c.screen;
}

// Polls a watch begun at 0 on a fixed schedule; each entry is (time, screen).
struct PollResult {
    int formFeeds = 0;
    // Holds the time of the poll that asked for no further one. It stays empty if the watch is
    // still running after 100 polls.
    std::optional<double> endedAt{};
};

// Time is simulated: the clock moves only by the delay each poll asks for, so nothing sleeps. With
// the default inputAt, no key is seen by a watch that ends before time 100.
PollResult drive(TerminalStartupWatch& watch, const std::function<std::string(double)>& screen,
                 const std::function<bool(double)>& output = {}, double inputAt = 100)
{
    PollResult result;
    // One watch may be driven several times, so begin has to clear whatever the previous run left
    // behind.
    watch.begin(0);
    double now = TerminalStartupWatch::firstPollDelay;
    // The limit turns a watch that never ends into a failed endedAt check instead of a hang.
    for (int i = 0; i < 100 && watch.isRunning(); ++i) {
        // Output is reported before the poll at the same time, so that poll already takes it into
        // account.
        if (output && output(now))
            watch.noteActivity(now);
        const auto step = watch.poll(now, now >= inputAt, true, screen(now));
        result.formFeeds += step.sendFormFeed ? 1 : 0;
        if (!step.pollAfter) {
            result.endedAt = now;
            break;
        }
        now += *step.pollAfter;
    }
    return result;
}

TEST(StartupWatchTest, theCoverLiftsOnceThePromptHasSettledOrAtTheDeadline)
{
    TerminalStartupWatch watch;
    // One prompt, then quiet: no form feed; ends once 0.45 s have passed since it appeared.
    auto quiet = drive(watch, [](double t) { return t >= 0.3 ? std::string("bash$ ") : std::string(); });
    ASSERT_TRUE(quiet.endedAt);
    EXPECT_EQ(quiet.formFeeds, 0);
    // With a settle time of 0.45 s the end must fall between 0.65 and 1.2. The slack is there
    // because the watch sees the screen only at its polls, not at the moment the prompt appears.
    EXPECT_GE(*quiet.endedAt, 0.3 + TerminalStartupWatch::settleTime - 0.1);
    EXPECT_LT(*quiet.endedAt, 1.2);

    // Output that never stops: the deadline ends it.
    auto busy = drive(
        watch, [](double) { return std::string("building..."); }, [](double) { return true; });
    ASSERT_TRUE(busy.endedAt);
    EXPECT_GE(*busy.endedAt, TerminalStartupWatch::hardDeadline);

    // Nothing at all: ends at the deadline without a form feed.
    auto silent = drive(watch, [](double) { return std::string(" \n "); });
    ASSERT_TRUE(silent.endedAt);
    EXPECT_GE(*silent.endedAt, TerminalStartupWatch::hardDeadline);
    EXPECT_EQ(silent.formFeeds, 0);

    // A key pressed before the prompt settles ends the watch at the next poll, without a redraw.
    auto typed = drive(
        watch, [](double) { return std::string("p$ \np$ "); }, {}, 0.2);
    ASSERT_TRUE(typed.endedAt);
    EXPECT_LT(*typed.endedAt, 0.4);
}

TEST(StartupWatchTest, aPromptDrawnTwiceGetsAtMostThreeFormFeeds)
{
    TerminalStartupWatch watch;
    // The screen ignores the form feeds and stays doubled, so the watch has to use up its redraws
    // and then still end by itself.
    const auto result = drive(watch, [](double) { return std::string("me@box:~$\nme@box:~$"); });
    EXPECT_EQ(result.formFeeds, TerminalStartupWatch::maximumRedraws);
    EXPECT_TRUE(result.endedAt);

    // Redrawn after the first form feed: the watch settles normally.
    TerminalStartupWatch fixed;
    int feeds = 0;
    fixed.begin(0);
    double now = 0.12;
    while (fixed.isRunning()) {
        // The screen depends on the feeds sent so far: doubled until the first one, single
        // afterwards. A second feed would mean the watch acted on an outdated screen.
        const auto step = fixed.poll(now, false, true, feeds == 0 ? "me@box:~$\nme@box:~$" : "me@box:~$");
        feeds += step.sendFormFeed ? 1 : 0;
        // The last step carries no delay. The clock then stands still and the loop ends because
        // isRunning has turned false.
        now += step.pollAfter.value_or(0);
    }
    EXPECT_EQ(feeds, 1);

    // An ended process ends the watch at once.
    TerminalStartupWatch ended;
    ended.begin(0);
    // The third argument says whether the process is still running. Even with text on the screen,
    // the first poll must ask for no other.
    EXPECT_FALSE(ended.poll(0.12, false, false, "x").pollAfter);
    EXPECT_FALSE(ended.isRunning());
}

TEST(PreferenceApplicationTest, marginsAndCursorStylesFollowThePreferences)
{
    struct Margin {
        double font, width, margin;
    };
    // A font size of 0 still gets a margin of 4, while a width of 6 holds it to 3, half the width.
    for (const auto& c : std::vector<Margin>{{14, 800, 6}, {10, 800, 4}, {0, 800, 4}, {14, 6, 3}, {40, 800, 15}})
        EXPECT_EQ(terminalMarginWidth(c.font, c.width), c.margin) << c.font << " " << c.width;

    using vorlith::CursorStyle;
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::bar, false), CursorStyle::steadyBar);
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::bar, true), CursorStyle::blinkBar);
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::block, false), CursorStyle::steadyBlock);
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::block, true), CursorStyle::blinkBlock);
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::underline, false), CursorStyle::steadyUnderline);
    EXPECT_EQ(terminalCursorStyle(TerminalCursorShape::underline, true), CursorStyle::blinkUnderline);
}

TEST(PreferenceApplicationTest, everyAppliedValueTakesPartInTheSignature)
{
    // Declared first, so it is destroyed last and outlives the defaults and preferences that use
    // its file.
    corvane::testing::TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
    TerminalPreferences preferences(defaults);
    const auto before = TerminalPreferenceSignature::from(preferences);
    // Unchanged preferences must give equal signatures, or the inequalities below would prove
    // nothing.
    EXPECT_EQ(TerminalPreferenceSignature::from(preferences), before);
    // Values the tab only compares count too: a change re-applies everything once.
    const std::vector<std::function<void()>> changes{
        [&] { preferences.windowOpacity.set(preferences.windowOpacity() * 0.5); },
        [&] { preferences.imageCacheMegabytes.set(preferences.imageCacheMegabytes() + 64); },
        [&] { preferences.scrollbackLines.set(preferences.scrollbackLines() + 1); },
        [&] { preferences.cursorBlink.set(!preferences.cursorBlink()); },
        [&] { preferences.fontSize.set(preferences.fontSize() + 1); },
    };
    // The changes add up, so each signature is compared with the one just before it. Compared with
    // the first, a value left out of the signature would be masked by the earlier changes.
    auto previous = before;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        const auto now = TerminalPreferenceSignature::from(preferences);
        EXPECT_NE(now, previous) << "change " << i;
        previous = now;
    }
}

TEST(StartupCommandsTest, commandsAreTypedInOrderThenTheEndIsReported)
{
    LoopMainQueue main;
    std::vector<std::pair<std::string, bool>> sent;
    int finished = 0;
    bool running = true;
    // The test holds the target through a shared pointer so that it can drop it later, which is
    // how the last part imitates a closed tab.
    auto target = std::make_shared<TerminalStartupCommands::Target>(TerminalStartupCommands::Target{
        .isProcessRunning = [&] { return running; },
        .send = [&](const std::string& bytes, bool hook) { sent.emplace_back(bytes, hook); },
        .finished = [&] { ++finished; },
    });

    // The set holds zero-based positions: 1 marks "make", which therefore arrives with the flag
    // true. The newline that submits each command is added by run.
    TerminalStartupCommands::run(main, {"export A=1", "make"}, {1}, target);
    EXPECT_TRUE(sent.empty()) << "every command waits for its pause, the first too";
    ASSERT_TRUE(main.runUntil([&] { return finished > 0; }, 10));
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, bool>>{{"export A=1\n", false}, {"make\n", true}}));
    EXPECT_EQ(finished, 1);

    // Nothing to type: finished at once.
    TerminalStartupCommands::run(main, {}, {}, target);
    // Checked without running the queue, so run itself must have reported the end before
    // returning.
    EXPECT_EQ(finished, 2);

    // A shell that has ended skips the rest; the end is still reported.
    sent.clear();
    running = false;
    TerminalStartupCommands::run(main, {"a", "b"}, {}, target);
    ASSERT_TRUE(main.runUntil([&] { return finished == 3; }, 10));
    EXPECT_TRUE(sent.empty());

    // A closed tab: nothing typed, nothing reported, and nothing more put on the queue, which
    // may be gone with the tab.
    struct CountingQueue final : MainQueue {
        LoopMainQueue& loop;
        int delayed = 0;
        explicit CountingQueue(LoopMainQueue& loop) : loop(loop) {}
        void post(Work work) override { loop.post(std::move(work)); }
        void postAfter(double seconds, Work work) override
        {
            ++delayed;
            loop.postAfter(seconds, std::move(work));
        }
        [[nodiscard]] bool isCurrent() const override { return loop.isCurrent(); }
    } counting(main);
    // The shell counts as running again, so only the dropped target can explain why nothing is
    // typed.
    running = true;
    TerminalStartupCommands::run(counting, {"a", "b", "c"}, {}, target);
    // Dropped after run has posted its first pause but before the loop gets to it. That pause must
    // then find the target gone, which requires that the waiting work does not keep it alive.
    target.reset();
    // Five pauses are more than three commands need, so any wrongly continued typing would have
    // shown up by now.
    main.runFor(TerminalStartupCommands::pauseSeconds * 5);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(counting.delayed, 1) << "only the first pause, posted while the tab was open";
}

} // namespace
