/*
 * Drives TextBlink with a real terminal, a manual queue and an environment that answers from plain
 * fixture fields, to check when its timer runs and what it marks for redraw. A test changes a
 * field and then calls the blink object, because changing the field notifies nobody. Time passes
 * only through advance on the queue, so each phase change falls at a known point. A flip can be
 * seen in textBlinkVisible, in the terminal's refresh range and in dirtyPosts.
 */
#include "Vorlith/pipeline/ViewTerminal.h"
#include "common/tests/ManualMainQueue.h"
#include "Vorlith/render/text/TextBlink.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

struct BlinkFixture {
    std::shared_ptr<ViewTerminal> terminal;
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::shared_ptr<TextBlink> blink;
    bool window = true;
    bool active = true;
    bool reduceMotion = false;
    // Shows whether a repeated start asks for the active state a second time.
    int activityQueries = 0;
    int dirtyPosts = 0;
    // Stands for the rows that the last frame drew with blinking text. Nothing is rendered here,
    // so a test fills it by hand.
    std::vector<int64_t> rendered;

    BlinkFixture()
    {
        TerminalOptions options;
        options.cols = 10;
        options.rows = 4;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
        TextBlink::Environment env;
        // The callbacks capture a bare this, so they keep pointing at this very fixture: it must
        // not be copied or moved, and has to outlive any call into them.
        env.hasWindow = [this] { return window; };
        env.applicationIsActive = [this] {
            ++activityQueries;
            return active;
        };
        env.reduceMotion = [this] { return reduceMotion; };
        env.renderedBlinkRows = [this] { return rendered; };
        env.postDirty = [this] { ++dirtyPosts; };
        blink = TextBlink::make(terminal, queue, env);
    }

    void feed(std::string_view text)
    {
        terminal->terminalLock.withLock([&] {
            // Opens a parse by hand that endParse closes; both happen within one hold of the lock.
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
    }

    void clearRefresh()
    {
        // An empty range has its start at the maximum and its end at -1, so the first row marked
        // sets both ends. Marking row 0 gives 0 and 0.
        terminal->refreshRanges.refreshStart = INT64_MAX;
        terminal->refreshRanges.refreshEnd = -1;
        terminal->refreshRanges.scrollInvariantRefreshStart = INT64_MAX;
        terminal->refreshRanges.scrollInvariantRefreshEnd = -1;
    }
};

} // namespace

TEST(TextBlinkTest, visibleBlinkRowsListsViewportLinesWithBlinkingCharacters)
{
    BlinkFixture f;
    EXPECT_TRUE(f.blink->visibleBlinkRows().empty());
    // Row 1 blinks; row 2 has only a blinking erase (background cells, no characters).
    f.feed("plain\r\n\x1b[5mblink\x1b[m\r\n\x1b[5;41m\x1b[K\x1b[m\r\nend");
    EXPECT_EQ(f.blink->visibleBlinkRows(), (std::vector<int64_t>{1}));
    // Scrolled by one line: absolute indices.
    f.feed("\r\n\x1b[5mx");
    EXPECT_EQ(f.blink->visibleBlinkRows(), (std::vector<int64_t>{1, 4}));
    f.feed("\r\n");
    EXPECT_EQ(f.blink->visibleBlinkRows(), (std::vector<int64_t>{4}));
}

TEST(TextBlinkTest, timerFlipsThePhaseAndMarksRenderedBlinkRows)
{
    BlinkFixture f;
    f.feed("\x1b[5mblink");
    f.rendered = {0};
    f.blink->startTextBlinkObservers();
    ASSERT_TRUE(f.blink->timerRunning());
    EXPECT_TRUE(f.blink->textBlinkVisible());
    // Feeding text marks rows as well; clearing leaves only what the tick marks.
    f.clearRefresh();
    f.queue->advance(TextBlink::interval);
    EXPECT_FALSE(f.blink->textBlinkVisible());
    EXPECT_EQ(f.terminal->refreshRanges.refreshStart, 0);
    EXPECT_EQ(f.terminal->refreshRanges.refreshEnd, 0);
    EXPECT_EQ(f.dirtyPosts, 1);
    f.queue->advance(TextBlink::interval);
    EXPECT_TRUE(f.blink->textBlinkVisible());
    // Calls with rows keep the running phase.
    f.queue->advance(TextBlink::interval);
    // The third tick has just hidden the text. If a call with rows restarted the phase, frequent
    // frames would keep the text shown and it would hardly blink.
    f.blink->invalidateTextBlinkRows(std::vector<int64_t>{0});
    EXPECT_FALSE(f.blink->textBlinkVisible());
    // A frame without blinking rows stops it and shows the text, without a redraw of its own.
    const int posts = f.dirtyPosts;
    f.blink->invalidateTextBlinkRows(std::vector<int64_t>{});
    EXPECT_FALSE(f.blink->timerRunning());
    EXPECT_TRUE(f.blink->textBlinkVisible());
    EXPECT_EQ(f.dirtyPosts, posts);
    f.queue->advance(10 * TextBlink::interval);
    EXPECT_TRUE(f.blink->textBlinkVisible());
}

TEST(TextBlinkTest, blinkingNeedsAWindowAnActiveApplicationAndMotion)
{
    BlinkFixture f;
    f.feed("\x1b[5mblink");
    f.window = false;
    f.blink->startTextBlinkObservers();
    EXPECT_FALSE(f.blink->timerRunning());
    f.window = true;
    // Setting the field starts nothing until the next call reads it. nullopt passes no row list,
    // which differs from the empty list that stops the timer in the test above.
    f.blink->invalidateTextBlinkRows(std::nullopt);
    ASSERT_TRUE(f.blink->timerRunning());

    // Resigning active stops it with the text shown (and redrawn); becoming active restarts it.
    f.queue->advance(TextBlink::interval);
    // The text has to be hidden at this point, or the stop would have nothing to redraw.
    ASSERT_FALSE(f.blink->textBlinkVisible());
    f.clearRefresh();
    const int posts = f.dirtyPosts;
    f.blink->applicationWillResignActive();
    EXPECT_FALSE(f.blink->timerRunning());
    EXPECT_TRUE(f.blink->textBlinkVisible());
    // This stop posts a redraw, unlike the one through an empty row list.
    EXPECT_EQ(f.dirtyPosts, posts + 1);
    EXPECT_EQ(f.terminal->refreshRanges.refreshStart, 0);
    f.blink->applicationDidBecomeActive();
    EXPECT_TRUE(f.blink->timerRunning());

    // Reduce motion stops it at once.
    f.reduceMotion = true;
    f.blink->accessibilityDisplayOptionsDidChange();
    EXPECT_FALSE(f.blink->timerRunning());

    // Losing the window stops a running timer at the next call.
    f.reduceMotion = false;
    f.blink->accessibilityDisplayOptionsDidChange();
    ASSERT_TRUE(f.blink->timerRunning());
    f.window = false;
    // A blinking row is passed on purpose: with an empty list the timer would stop for that reason
    // and the window would not be tested.
    f.blink->invalidateTextBlinkRows(std::vector<int64_t>{0});
    EXPECT_FALSE(f.blink->timerRunning());
}

TEST(TextBlinkTest, observersInstallOnceAndStopEndsEverything)
{
    BlinkFixture f;
    f.feed("\x1b[5mblink");
    f.blink->applicationWillResignActive(); // not observing yet: ignored
    f.blink->startTextBlinkObservers();
    f.blink->startTextBlinkObservers();
    // One query in all: neither the ignored resign call nor the second start asks again.
    EXPECT_EQ(f.activityQueries, 1);
    EXPECT_TRUE(f.blink->timerRunning());

    // One tick hides the text, so that stopping also has to bring it back.
    f.queue->advance(TextBlink::interval);
    f.blink->stopTextBlink();
    EXPECT_FALSE(f.blink->timerRunning());
    EXPECT_FALSE(f.blink->observing());
    EXPECT_TRUE(f.blink->textBlinkVisible());
    f.blink->applicationDidBecomeActive(); // no longer observing
    EXPECT_FALSE(f.blink->timerRunning());

    // A tick after the view is gone does nothing.
    f.blink->startTextBlinkObservers();
    ASSERT_TRUE(f.blink->timerRunning());
    const int posts = f.dirtyPosts;
    // Drops the fixture's reference while queue and terminal live on, so the pending tick comes
    // due without the object. The callbacks still work and would count a post if one were made.
    f.blink.reset();
    f.queue->advance(TextBlink::interval);
    EXPECT_EQ(f.dirtyPosts, posts);
}
