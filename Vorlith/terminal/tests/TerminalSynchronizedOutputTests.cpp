/*
 * Checks the synchronized output state that begin, end, mode 2026 and a timeout share, and then
 * full reset, host notifications, charset invocation, clipboard replies and input mode bits.
 * Beginning an update raises a generation number and arms a timeout carrying it, so a timeout that
 * was replaced can be told from the current one. Direct calls to the terminal run with
 * terminalLock held; feed takes that lock itself, so the tests feed first and lock afterwards.
 * Timeouts are set long where they must not fire and very short where they must.
 */
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vorlith;
using namespace vorlith::testing;
using namespace std::chrono_literals;

namespace {

class SyncHost : public RecordingDelegate {
public:
    void synchronizedOutputChanged(Terminal&, bool active) override
    {
        events.push_back(active ? "sync on" : "sync off");
    }
    void showCursor(Terminal&) override { events.push_back("show"); }
    void hideCursor(Terminal&) override { events.push_back("hide"); }
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
    void setTerminalIconTitle(Terminal&, const std::string& title) override { events.push_back("icon " + title); }
};

// Records the watchdog reports instead of scheduling timeouts, as a view does.
class RecordingWatchdogTerminal : public Terminal {
public:
    using Terminal::Terminal;
    // The active flag and generation of the calls, in order.
    std::vector<std::pair<bool, uint64_t>> reports;
    void updateSynchronizedOutputWatchdog(bool active, uint64_t generation) override
    {
        reports.emplace_back(active, generation);
    }
};

// Declare it after the terminal: locals are destroyed in reverse order, so the lock is then
// released before the terminal goes away.
struct HoldingLock {
    Terminal& t;
    explicit HoldingLock(Terminal& terminal) : t(terminal) { t.terminalLock.lock(); }
    ~HoldingLock() { t.terminalLock.unlock(); }
};

} // namespace

TEST(SynchronizedOutput, beginTwiceNotifiesOnceAndRearmsTheTimeout)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    // Long enough that the real timeout cannot fire and disturb the counters.
    t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 60;
    {
        HoldingLock lock(t);
        t.beginSynchronizedOutput();
        t.beginSynchronizedOutput();
        // The second begin raises the generation from 1 to 2 and replaces the timeout, although
        // the host hears of the first begin only.
        EXPECT_EQ(t.synchronizedOutput.synchronizedOutputGeneration, 2u);
        EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.armed, 1);
        EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.rearmed, 1);
        t.endSynchronizedOutput();
        EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.cancelled, 1);
        EXPECT_FALSE(TerminalInternals::synchronizedOutputTimeoutItem(t));
    }
    EXPECT_EQ(host->events, (std::vector<std::string>{"sync on", "sync off"}));
}

TEST(SynchronizedOutput, endWithoutBeginDoesNothing)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    HoldingLock lock(t);
    // Drops the range left by construction, so one found below could only come from the end call.
    t.clearUpdateRange();
    t.endSynchronizedOutput();
    EXPECT_TRUE(host->events.empty());
    EXPECT_FALSE(t.getUpdateRange());
}

TEST(SynchronizedOutput, staleTimeoutChangesNothingAndCurrentOneEndsTheUpdate)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 60;
    HoldingLock lock(t);
    t.beginSynchronizedOutput();
    t.beginSynchronizedOutput();
    // Generation 1 belongs to the first begin and the second moved on to 2, so this call must
    // neither end the update nor count as fired.
    t.synchronizedOutputTimedOut(1);
    EXPECT_TRUE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.fired, 0);
    // Emptied first, so the range checked below, rows 0 to 3 of a four-row screen, comes from the
    // timeout alone.
    t.clearUpdateRange();
    t.synchronizedOutputTimedOut(2);
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.fired, 1);
    // The held-back frame is redrawn whole.
    EXPECT_EQ(t.getUpdateRange(), (std::pair<int64_t, int64_t>{0, 3}));
}

TEST(SynchronizedOutput, theWatchdogEndsAnUpdateLeftOpen)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 0.01;
    feed(t, "\x1b[?2026h");
    // Polls rather than sleeping for a fixed time: the loop leaves as soon as the update ends, and
    // the deadline only bounds a failing run. The lock is taken anew on each turn and released
    // before the next sleep, because the timeout needs it to end the update.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool active = true;
    while (active && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        HoldingLock lock(t);
        active = t.synchronizedOutput.synchronizedOutputActive;
    }
    EXPECT_FALSE(active);
    HoldingLock lock(t);
    EXPECT_EQ(t.synchronizedOutput.synchronizedOutputWatchdogCounters.fired, 1);
    EXPECT_EQ(host->events, (std::vector<std::string>{"sync on", "sync off"}));
}

TEST(SynchronizedOutput, changesDuringAParsePassReachTheWatchdogOnceAtItsEnd)
{
    auto host = std::make_shared<SyncHost>();
    RecordingWatchdogTerminal t(host, smallOptions(10, 4));
    // Two begins take the generation to 2 and the end leaves it there, so the single report
    // carries the final state, inactive, with generation 2. The begin after the pass then reports
    // generation 3.
    feed(t, "\x1b[?2026h\x1b[?2026h\x1b[?2026l");
    EXPECT_EQ(t.reports, (std::vector<std::pair<bool, uint64_t>>{{false, 2}}));
    HoldingLock lock(t);
    t.beginSynchronizedOutput(); // outside a pass: reported at once
    EXPECT_EQ(t.reports.back(), (std::pair<bool, uint64_t>{true, 3}));
}

TEST(SynchronizedOutput, destroyingTheTerminalCancelsItsTimeout)
{
    auto host = std::make_shared<SyncHost>();
    std::shared_ptr<TerminalTimerItem> item;
    {
        Terminal t(host, smallOptions(10, 4));
        t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 0.05;
        feed(t, "\x1b[?2026h");
        // Shares ownership of the timer item, so its state can still be read once the terminal is
        // gone. The sleep at the end is twice the 50 ms timeout, which gives an item that was not
        // cancelled time to run.
        item = TerminalInternals::synchronizedOutputTimeoutItem(t).item();
        ASSERT_TRUE(item);
    }
    EXPECT_TRUE(item->isCancelled());
    std::this_thread::sleep_for(100ms); // would run against a destroyed terminal
}

TEST(SynchronizedOutput, aReplacedTimeoutWaitingForTheLockIsWaitedForOnDestruction)
{
    auto host = std::make_shared<SyncHost>();
    std::shared_ptr<TerminalTimerItem> first;
    {
        Terminal t(host, smallOptions(10, 4));
        t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 0.01;
        // Held across both begins. The 10 ms timeout comes due during the 50 ms sleep and blocks
        // on this lock; the second begin then puts a 60 s timeout in the slot. The slot no longer
        // leads to the first item, yet destruction has to wait for it as well.
        t.terminalLock.lock();
        t.beginSynchronizedOutput();
        first = TerminalInternals::synchronizedOutputTimeoutItem(t).item();
        std::this_thread::sleep_for(50ms); // the timeout fires and waits for the lock
        t.synchronizedOutput.synchronizedOutputTimeoutSeconds = 60;
        t.beginSynchronizedOutput();
        t.terminalLock.unlock();
    } // must not return while the first timeout still runs
    EXPECT_TRUE(first->isSettled());
}

TEST(FullReset, keepsCursorVisibilityAndTheCurrentSize)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    // The literal is split before the c because c is a hex digit and would otherwise be read as
    // part of the \x1b escape. The bytes enter the alternate buffer, hide the cursor, write text
    // and reset, so bufferActivated comes last as the normal buffer returns.
    feed(t, "\x1b[?1049h\x1b[?25lab\x1b"
            "c");
    HoldingLock lock(t);
    EXPECT_TRUE(t.modes.cursorHidden);
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(t.getDims(), (std::pair<int64_t, int64_t>{10, 4}));
    EXPECT_EQ(host->events.back(), "bufferActivated");
    EXPECT_EQ(t.getUpdateRange(), (std::pair<int64_t, int64_t>{0, 4}));
    EXPECT_EQ(rowText(t, 0), "");
}

TEST(StateOperations, cursorVisibilityAndTitlesTellTheHostOnlyOnChange)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    HoldingLock lock(t);
    host->events.clear();
    // The cursor is already visible, so this adds no event; nor does the second hide.
    t.showCursor();
    t.hideCursor();
    t.hideCursor();
    t.showCursor();
    t.setTitle("build");
    t.setIconTitle("b");
    EXPECT_EQ(host->events, (std::vector<std::string>{"hide", "show", "title build", "icon b"}));
    EXPECT_EQ(t.titles.terminalTitle, "build");
    EXPECT_EQ(t.titles.iconTitle, "b");
}

TEST(StateOperations, invokingAnEmptyGSetClearsTheActiveMap)
{
    Terminal t(std::make_shared<SyncHost>(), smallOptions(10, 4));
    // Designates a line drawing set to G0, then invokes G3, which nothing has filled. The level
    // must still become 3, and the map must not stay that of G0.
    feed(t, "\x1b(0\x1bo");
    HoldingLock lock(t);
    EXPECT_EQ(TerminalInternals::gLevel(t), 3);
    EXPECT_FALSE(t.charset);
}

TEST(InputEntryPoints, clipboardReplyIsFramedPerTheControlForm)
{
    auto host = std::make_shared<SyncHost>();
    Terminal t(host, smallOptions(10, 4));
    const std::vector<uint8_t> data{'h', 'i', '!'};
    HoldingLock lock(t);
    // Three bytes fill one base64 group, so there is no padding; the single byte below needs two
    // equals signs. With send8bit the two-byte introducer and terminator become the single bytes
    // 0x9D and 0x9C.
    t.sendClipboardReply("c", data);
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b]52;c;aGkh\x1b\\");
    host->sent.clear();
    t.cc.send8bit = true;
    t.sendClipboardReply("p", std::vector<uint8_t>{'a'});
    EXPECT_EQ(host->sent, (std::vector<uint8_t>{0x9D, '5', '2', ';', 'p', ';', 'Y', 'Q', '=', '=', 0x9C}));
}

TEST(InputEntryPoints, inputModeBits)
{
    Terminal t(std::make_shared<SyncHost>(), smallOptions(10, 4));
    HoldingLock lock(t);
    EXPECT_EQ(t.inputModeBits(), 0u);
    t.modes.applicationCursor = true;
    t.modes.bracketedPasteMode = true;
    t.keyboard.keyboardModeNormal.flags = 0b11111;
    t.keyboard.keyboardModeAlt.flags = 1;
    // Application cursor is bit 0, bracketed paste bit 2, and the keyboard flags start at bit 8.
    // The alternate buffer's flags must not show while the normal one is active.
    EXPECT_EQ(t.inputModeBits(), 0b1u | 0b100u | (0b11111u << 8));
    t.modes.applicationKeypad = true;
    t.kittyPasteEventsEnabled = true;
    t.modes.applicationCursor = false;
    t.modes.bracketedPasteMode = false;
    t.activateAltBuffer(std::nullopt);
    // Application keypad is bit 1 and paste events bit 3; the keyboard flags now come from
    // keyboardModeAlt, giving 10 + 256 = 266.
    EXPECT_EQ(t.inputModeBits(), 0b1010u | (1u << 8));
}
