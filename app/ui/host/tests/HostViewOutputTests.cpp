// The tab's terminal view on its own: the output queue and its bounded steps, replayed history
// that is shown but never answered, the erase after a replay that began inside a full-screen
// program, the mode reset after the process exited, and the Return that commits an input
// method's composition and submits the line.

#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/Date.h"

#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "Vorlith/view/TerminalInputSender.h"
#include "Vorlith/view/TerminalTextInput.h"
#include "Vorlith/view/TerminalViewDelegate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Each test drives one view in a shown window, with no shell or daemon behind it. Output goes in
// through feed or feedRuntimeOutput, what the view sends back collects in sent_, and the result is
// read with screen() or everything(). feedRuntimeOutput may only queue its bytes, so tests call
// drain() before they look at the screen.
class HostViewOutput : public ::testing::Test {
protected:
    HostViewOutput()
    {
        vorlith::TerminalOptions options;
        // Large enough to keep every line of the biggest flood below, 131,072 lines, so a missing
        // line means lost output and not a full scrollback.
        options.scrollback = 200'000;
        view_ = new FocusableLocalProcessTerminalView(options);
        view_->setParent(&window_);
        view_->setGeometry(0, 0, 800, 480);
        window_.resize(800, 480);
        window_.show();
        // What the view sends (typed text, the terminal's replies) ends here.
        view_->inputSender()->setDeliver(
            [this](std::vector<uint8_t> bytes) { sent_.append(bytes.begin(), bytes.end()); });
        // Lets the show and resize events arrive, so the terminal has its size before a test feeds
        // it.
        spin(0.05);
    }

    // The condition is checked before any event is processed, so one that already holds returns at
    // once with the queue untouched. On a timeout the result is false, and the caller has to
    // assert on it.
    static bool spinUntil(const std::function<bool()>& done, double seconds = 10)
    {
        const double deadline = monotonicSeconds() + seconds;
        while (!done()) {
            if (monotonicSeconds() > deadline)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static void spin(double seconds)
    {
        (void)spinUntil([] { return false; }, seconds);
    }
    // Waits until the queue is empty, then a little longer for whatever the last bytes set off,
    // such as a frame or a reply.
    void drain()
    {
        ASSERT_TRUE(spinUntil([&] { return view_->pendingFeedByteCount() == 0; }));
        spin(0.05);
    }

    std::string screen()
    {
        std::string text;
        for (const auto& line : view_->lineTexts(0, view_->dimensions().rows))
            text += line + "\n";
        return text;
    }
    // The whole normal buffer, with the lines that have scrolled off, where screen() gives only
    // the visible rows. Text on the alternate screen is not part of it. No data gives an empty
    // string.
    std::string everything()
    {
        const auto data = view_->bufferContentsData(vorlith::Terminal::BufferKind::normal, vorlith::TextEncoding::utf8);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    // Declared first because members are built in order: Qt needs the application object before
    // window_, the first widget, is made.
    QApplication& application_ = offscreenApplication();
    QWidget window_;
    // Owned by window_ as its Qt parent. Deleting the view early is allowed, since a deleted child
    // removes itself from its parent.
    FocusableLocalProcessTerminalView* view_ = nullptr;
    std::string sent_;
};

TEST_F(HostViewOutput, aFloodIsFedInStepsOfAtMost256KiBWithEveryByteInOrder)
{
    // 1 MiB of numbered 8-byte lines.
    std::string flood;
    // Four steps of 256 KiB are 1,048,576 bytes, or 131,072 lines of 8 bytes. The highest number,
    // 131071, still has six digits, so every line has the same length.
    const int lines = 4 * FocusableLocalProcessTerminalView::maxFeedBytesPerFlush / 8;
    for (int i = 0; i < lines; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%06d\r\n", i);
        flood += line;
    }

    std::vector<std::size_t> pendingAtEachStep;
    // Runs after each step and notes how much is still queued, so the list gives both the number
    // of steps and their sizes.
    view_->onProcessOutputCommitted = [&] { pendingAtEachStep.push_back(view_->pendingFeedByteCount()); };
    int firstCompletions = 0;
    int completions = 0;
    // Starts at 1 so that a completion that never ran cannot pass for one that saw an empty queue.
    std::size_t pendingAtCompletion = 1;
    // Larger than what is fed in the call itself.
    const std::size_t first = FocusableLocalProcessTerminalView::maxImmediateFeedBytes + 8;
    // The second argument is how many bytes at the start of the batch are replayed history. With
    // 0, all of it is live.
    view_->feedRuntimeOutput(flood.substr(0, first), 0, [&] { ++firstCompletions; });
    view_->feedRuntimeOutput(flood.substr(first), 0, [&] {
        ++completions;
        pendingAtCompletion = view_->pendingFeedByteCount();
    });
    EXPECT_EQ(view_->pendingFeedByteCount(), flood.size()) << "nothing is fed in the call itself";
    ASSERT_TRUE(spinUntil([&] { return completions > 0; }));
    // A little more time, so that an extra step or a second completion would show up in the
    // checks.
    spin(0.05);

    const std::size_t step = FocusableLocalProcessTerminalView::maxFeedBytesPerFlush;
    // The two batches are treated as one stream: the steps are cut at 256 KiB each, wherever the
    // first batch ended, and leave 768, 512, 256 and 0 KiB.
    EXPECT_EQ(pendingAtEachStep, (std::vector<std::size_t>{3 * step, 2 * step, step, 0}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(firstCompletions, 0) << "a completion replaced by a later batch is never called";
    EXPECT_EQ(pendingAtCompletion, 0u);

    // Every line, once and in order.
    const auto text = everything();
    std::size_t at = 0;
    int expected = 0;
    for (std::size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
        const auto line = text.substr(at, next - at);
        // Blank rows in the buffer are skipped. They carry no number and would upset the count.
        if (line.empty())
            continue;
        char want[16];
        std::snprintf(want, sizeof want, "%06d", expected);
        ASSERT_EQ(line, want) << "at line " << expected;
        ++expected;
    }
    // The loop compares only the lines it finds, so the total is needed to notice lines missing at
    // the end.
    EXPECT_EQ(expected, lines);
}

// A hidden view (a tab not on the screen) feeds smaller steps, in order, and says when its
// backlog fell to a size a host waits for; one still waiting is told when the view goes.
TEST_F(HostViewOutput, aHiddenViewFeedsSmallStepsInOrderAndTellsWhenItsBacklogIsSmall)
{
    // Being hidden is what selects the smaller step. The window is hidden before anything is fed,
    // so every step in the list is of that size.
    window_.hide();
    std::string flood;
    // 16,384 lines of 8 bytes make 128 KiB, and the last line is 016383, which is looked for
    // further down.
    for (int i = 0; i < 16 * 1024; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%06d\r\n", i);
        flood += line;
    }
    std::vector<std::size_t> pendingAtEachStep;
    view_->onProcessOutputCommitted = [&] { pendingAtEachStep.push_back(view_->pendingFeedByteCount()); };
    view_->feedRuntimeOutput(flood, 0);
    // Half of the flood, 64 KiB. With all 128 KiB still queued when the request is made, this one
    // has to wait.
    const std::size_t threshold = flood.size() / 2;
    std::optional<std::size_t> pendingWhenTold;
    view_->whenQueuedOutputAtMost(threshold, [&] { pendingWhenTold = view_->pendingFeedByteCount(); });
    bool toldAtOnce = false;
    // The limit equals what is queued, and "at most" includes that, so the callback runs inside
    // the call.
    view_->whenQueuedOutputAtMost(flood.size(), [&] { toldAtOnce = true; });
    EXPECT_TRUE(toldAtOnce) << "a backlog already small enough is told at once";
    EXPECT_FALSE(pendingWhenTold);
    drain();

    const std::size_t step = FocusableLocalProcessTerminalView::maxHiddenFeedBytesPerFlush;
    // Holds because the flood is a whole number of steps, so there is no shorter step at the end.
    ASSERT_EQ(pendingAtEachStep.size(), flood.size() / step);
    for (std::size_t i = 0; i < pendingAtEachStep.size(); ++i)
        EXPECT_EQ(pendingAtEachStep[i], flood.size() - (i + 1) * step) << "step " << i;
    ASSERT_TRUE(pendingWhenTold);
    EXPECT_LE(*pendingWhenTold, threshold);
    // Adding one step back gives the backlog before the step that reported. It was still above the
    // limit, so the callback came neither early nor a step late.
    EXPECT_GT(*pendingWhenTold + step, threshold) << "told at the first step that reached it";
    EXPECT_NE(everything().find("016383\n"), std::string::npos) << "the last line arrived";

    // Still waiting when the view goes: told then.
    view_->feedRuntimeOutput(flood, 0);
    bool toldAtTheEnd = false;
    // With the flood just queued, a limit of 0 cannot be met before the view is deleted.
    view_->whenQueuedOutputAtMost(0, [&] { toldAtTheEnd = true; });
    // The step callback uses view_, so it is taken off before the view goes.
    view_->onProcessOutputCommitted = {};
    delete view_;
    // The fixture must not keep a pointer to a deleted view. window_ no longer lists it as a child
    // and will not delete it again.
    view_ = nullptr;
    EXPECT_TRUE(toldAtTheEnd);
}

// A host that asks to be told when queued output up to some point is on the screen sees the
// terminal's text end right there, also when that point lies inside one step's worth of bytes.
TEST_F(HostViewOutput, anActionAfterQueuedOutputSeesTheTextUpToItsPlace)
{
    // With the line break before it, this is 102 bytes more than one step. The first step
    // therefore ends inside the dots, and the remaining 102 bytes, FIRST, SECOND and THIRD would
    // all fit into the second. Both actions have their place inside that step, so it has to be
    // split for them.
    const std::string large(FocusableLocalProcessTerminalView::maxFeedBytesPerFlush + 100, '.');
    std::vector<std::string> seen;
    std::vector<std::size_t> pendingAtEachStep;
    view_->onProcessOutputCommitted = [&] { pendingAtEachStep.push_back(view_->pendingFeedByteCount()); };
    // Takes the whole buffer at the moment the action runs, which shows exactly how far the output
    // had been fed by then.
    const auto note = [&] { seen.push_back(everything()); };
    view_->afterQueuedOutput(note); // nothing queued: at once
    ASSERT_EQ(seen.size(), 1u);
    view_->feedRuntimeOutput("\r\n" + large, 0);
    view_->feedRuntimeOutput("\r\nFIRST", 0);
    view_->afterQueuedOutput(note);
    view_->feedRuntimeOutput("\r\nSECOND", 0);
    view_->afterQueuedOutput(note);
    view_->feedRuntimeOutput("\r\nTHIRD", 0);
    drain();
    // One entry from the call with nothing queued and one for each of the two queued actions, so
    // each ran exactly once.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& text : {seen[1], seen[2]})
        EXPECT_EQ(text.find("THIRD"), std::string::npos);
    // The first action sees FIRST but not SECOND, the second sees SECOND, and neither sees THIRD,
    // which was queued after both.
    EXPECT_NE(seen[1].find("FIRST"), std::string::npos);
    EXPECT_EQ(seen[1].find("SECOND"), std::string::npos);
    EXPECT_NE(seen[2].find("SECOND"), std::string::npos);
    EXPECT_NE(everything().find("THIRD"), std::string::npos);
    EXPECT_EQ(pendingAtEachStep.back(), 0u);
}

TEST_F(HostViewOutput, aSmallBatchIsFedInTheCallWhenNothingIsQueuedAndWaitsItsTurnOtherwise)
{
    int steps = 0;
    view_->onProcessOutputCommitted = [&] { ++steps; };
    // An idle terminal: its frame clock has paused.
    ASSERT_TRUE(spinUntil([&] { return !view_->frameDriver()->isRunning(); }));
    // Taken once the clock has stopped, so the differences below come from the one call that feeds
    // the key's echo.
    const auto before = view_->diagnosticsSnapshot();
    bool echoed = false;
    view_->feedRuntimeOutput("x", 0, [&] { echoed = true; });
    EXPECT_TRUE(echoed) << "a key's echo is on the screen when the call returns";
    EXPECT_EQ(steps, 1);
    const auto after = view_->diagnosticsSnapshot();
    // Exactly one more frame, and it is counted as an immediate tick. No event loop runs between
    // the two snapshots, so a timer cannot have made it.
    EXPECT_EQ(after.frames, before.frames + 1) << "its frame is made in the call, with no tick of the clock";
    EXPECT_EQ(after.immediateTicks, before.immediateTicks + 1);
    EXPECT_EQ(view_->pendingFeedByteCount(), 0u);
    EXPECT_NE(screen().find('x'), std::string::npos) << screen();

    // Behind a batch too large to be fed at once, a small one keeps its place in the queue.
    const std::string large(FocusableLocalProcessTerminalView::maxImmediateFeedBytes + 1, '.');
    const std::string clear = "\x1b[H\x1b[2J";
    const std::string last = "\x1b[HLAST";
    view_->feedRuntimeOutput(clear + large, 0);
    bool fed = false;
    view_->feedRuntimeOutput(last, 0, [&] { fed = true; });
    EXPECT_FALSE(fed);
    // The sum of all three parts: none of either batch has been fed, although the small one alone
    // would have been fed in its call.
    EXPECT_EQ(view_->pendingFeedByteCount(), clear.size() + large.size() + last.size());
    drain();
    EXPECT_TRUE(fed);
    // LAST is written at the top left corner. Had it been fed ahead of its turn, the clear and the
    // dots of the earlier batch would have wiped it out.
    EXPECT_EQ(screen().substr(0, 4), "LAST") << screen();
}

TEST_F(HostViewOutput, aBatchTheHostSwallowsCompletesAtOnce)
{
    // The host sees live output before the terminal does. An empty string in return leaves nothing
    // to feed, yet the completion still has to run or the sender would wait for it.
    view_->onReceivedProcessData = [](std::string_view bytes) {
        return bytes == "taken" ? std::optional<std::string>("") : std::nullopt;
    };
    bool swallowed = false;
    view_->feedRuntimeOutput("taken", 0, [&] { swallowed = true; });
    EXPECT_TRUE(swallowed);
    EXPECT_EQ(view_->pendingFeedByteCount(), 0u);
    // History passes the host by.
    bool replayed = false;
    // The count covers all five bytes of "taken", so the batch is pure history. The host is not
    // asked, and the text appears on the screen.
    view_->feedRuntimeOutput("taken", 5, [&] { replayed = true; });
    EXPECT_TRUE(replayed);
    EXPECT_EQ(view_->pendingFeedByteCount(), 0u);
    EXPECT_NE(screen().find("taken"), std::string::npos) << screen();
}

// A host that allows every clipboard use at once and counts what it is asked.
class AllowingHost final : public vorlith::TerminalViewDelegate {
public:
    // Each counter rises once per call, so a test can tell a request that was never made from one
    // that was made and refused. Permission questions of the Kitty protocol, OSC 52 reads and
    // clipboard copies are counted apart.
    int questions = 0;
    int osc52Reads = 0;
    int copies = 0;

    void sizeChanged(vorlith::TerminalView&, int64_t, int64_t) override {}
    void setTerminalTitle(vorlith::TerminalView&, const std::string&) override {}
    void hostCurrentDirectoryUpdated(vorlith::TerminalView&, const std::optional<std::string>&) override {}
    void send(vorlith::TerminalView&, std::span<const uint8_t>) override {}
    void requestOpenLink(vorlith::TerminalView&, const std::string&, const std::map<std::string, std::string>&) override
    {}
    void clipboardCopy(vorlith::TerminalView&, const std::vector<uint8_t>&) override { ++copies; }
    vorlith::KittyClipboardCapabilities kittyClipboardCapabilities(vorlith::TerminalView&) override
    {
        return {vorlith::KittyClipboardCapabilities::all};
    }
    std::optional<std::vector<std::string>> kittyClipboardAvailableMimeTypes(vorlith::TerminalView&,
                                                                             vorlith::KittyClipboardLocation) override
    {
        // The same type the test's requests ask for, so a live read finds something to return.
        return std::vector<std::string>{"text/plain"};
    }
    std::optional<vorlith::KittyClipboardReadResult>
    kittyClipboardRead(vorlith::TerminalView&, vorlith::KittyClipboardLocation, const std::string&) override
    {
        return vorlith::KittyClipboardReadResult{vorlith::KittyClipboardReadResult::Kind::data,
                                                 {'s', 'e', 'c', 'r', 'e', 't'}};
    }
    void requestClipboardRead(vorlith::TerminalView&,
                              std::function<void(std::optional<std::vector<uint8_t>>)> completion) override
    {
        ++osc52Reads;
        // Answers inside the call. Any delay in a reply then comes from the view's side, not from
        // this host.
        completion(std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'});
    }
    void requestKittyClipboardPermission(vorlith::TerminalView&, const vorlith::KittyClipboardPermissionRequest&,
                                         std::function<void(vorlith::KittyClipboardPermissionResult)> done) override
    {
        ++questions;
        done({vorlith::KittyClipboardPermissionResult::Kind::allow, false});
    }
};

TEST_F(HostViewOutput, replayedRequestsAskNothingAndGetNoAnswerHoweverLateTheirWorkEnds)
{
    vorlith::TerminalOptions options;
    // The policy allows everything, so when the replayed requests stay silent, it is because they
    // are history and not because the policy refused them.
    options.kittyClipboardPolicy.rawValue = vorlith::KittyClipboardPolicy::all;
    // A second view is needed because the fixture's view was built without this policy.
    auto* view = new FocusableLocalProcessTerminalView(options);
    view->setParent(&window_);
    view->setGeometry(0, 0, 800, 480);
    view->show();
    auto host = std::make_shared<AllowingHost>();
    view->setTerminalDelegate(host);
    std::string sent;
    view->inputSender()->setDeliver([&](std::vector<uint8_t> bytes) { sent.append(bytes.begin(), bytes.end()); });

    const std::string plain = "dGV4dC9wbGFpbg==";                               // text/plain
    // One of each kind of request that would normally ask the host or send an answer. They are fed
    // twice below, first as history and then live.
    const std::string requests = "\x1b]5522;type=read:id=r;" + plain + "\x1b\\" // clipboard read
                                 + "\x1b]5522;type=write:id=w\x1b\\\x1b]5522;type=wdata:mime=" + plain
                                 + ";b2xk\x1b\\\x1b]5522;type=wdata\x1b\\" // clipboard write
                                 + "\x1b]52;c;?\x1b\\\x1b]52;c;b2xk\x1b\\" // OSC 52 read and write
                                 + "\x1b[c";                               // primary attributes
    // The history count is the full length, so not one of the requests counts as live.
    view->feedRuntimeOutput(requests, static_cast<std::int64_t>(requests.size()));
    // The live DA1 after them: once its answer is here, the main queue has run what the replay
    // queued; the clipboard's own queue is given its time too.
    view->feedRuntimeOutput("\x1b[c", 0);
    ASSERT_TRUE(spinUntil([&] { return sent.find("\x1b[?") != std::string::npos; }));
    // The Kitty requests may finish later than the main queue's work, so a late question or reply
    // gets half a second to appear.
    spin(0.5);
    EXPECT_EQ(host->questions, 0);
    EXPECT_EQ(host->osc52Reads, 0);
    EXPECT_EQ(host->copies, 0);
    EXPECT_EQ(sent.find("5522"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("]52;"), std::string::npos) << sent;
    // The first and the last match are at the same place, so there is only one. The replay ended
    // with the same attributes request, and an answer to that would have been a second match.
    EXPECT_EQ(sent.find("\x1b[?"), sent.rfind("\x1b[?")) << "one answer, for the live DA1";

    // Live, the same requests ask and are answered.
    sent.clear();
    view->feedRuntimeOutput(requests, 0);
    // Two questions, one for the Kitty read and one for the Kitty write. The write's DONE status
    // is waited for too, as it comes only after its question has been answered.
    EXPECT_TRUE(spinUntil([&] { return host->questions == 2 && sent.find("status=DONE:id=w") != std::string::npos; }))
        << sent;
    // The OSC 52 pair goes another way, as one read and one copy, and raises no Kitty question.
    EXPECT_TRUE(spinUntil([&] { return host->osc52Reads == 1 && host->copies == 1; }));
    EXPECT_NE(sent.find("status=DONE:id=r"), std::string::npos) << sent;
    // Deleted here because its deliver callback refers to the local string sent. Left to window_,
    // the view would outlive that string.
    delete view;
}

TEST_F(HostViewOutput, aReplayAfterAGapErasesWhatAFullScreenProgramLeftOnTheNormalScreen)
{
    struct Case {
        std::string name;
        // Whether the replay starts after lost output, so that it is not known which screen the
        // program was using.
        bool gap;
        std::vector<std::string> batches;
        // Whether the text written on row 5 before the switch is still there at the end.
        bool orphanRemains;
    };
    // The first switch seen after a gap tells which screen came before it. Leaving the alternate
    // screen means ORPHAN belonged to a full-screen program and is erased. Entering it means
    // ORPHAN was ordinary text and stays. AFTER is written on row 10 after the switch and must
    // survive in every case.
    const std::vector<Case> cases{
        {"the program leaves the alternate screen it was never seen entering",
         true,
         {"\x1b[5;1HORPHAN\x1b[?1049l\x1b[10;1HAFTER"},
         false},
        {"the sequence's final byte begins the next batch",
         true,
         {"\x1b[5;1HORPHAN\x1b[?1049", "l\x1b[10;1HAFTER"},
         false},
        {"no gap: the screen is left alone", false, {"\x1b[5;1HORPHAN\x1b[?1049l\x1b[10;1HAFTER"}, true},
        {"the program enters the alternate screen: nothing to erase",
         true,
         {"\x1b[5;1HORPHAN\x1b[?1049hALT\x1b[?1049l\x1b[10;1HAFTER"},
         true},
    };
    for (const auto& c : cases) {
        // The view is shared by all cases, so the text of the case before has to go first.
        view_->feed("\x1b[H\x1b[2J");
        spin(0.05);
        if (c.gap)
            view_->markReplayScreenModeUnknown();
        EXPECT_EQ(view_->replayScreenModeUnknown(), c.gap) << c.name;
        for (const auto& batch : c.batches) {
            view_->feedRuntimeOutput(batch, 0);
            // Draining after each batch keeps the two halves of a split sequence in separate
            // feeds. Queued together, they could be joined into one step and the split would not
            // be tested.
            drain();
        }
        const auto shown = screen();
        EXPECT_EQ(shown.find("ORPHAN") != std::string::npos, c.orphanRemains) << c.name << "\n" << shown;
        EXPECT_NE(shown.find("AFTER"), std::string::npos) << c.name << ": what follows the switch stays\n" << shown;
        // The first switch settles the question, whether it enters or leaves, so a later one no
        // longer erases anything.
        EXPECT_FALSE(view_->replayScreenModeUnknown()) << c.name;
    }
}

TEST_F(HostViewOutput, theExitResetRestoresDefaultModesOnceQueuedOutputIsFedAndNoProcessRuns)
{
    // Pins the length of the reset sequence, so adding or dropping a mode fails here at once.
    EXPECT_EQ(FocusableLocalProcessTerminalView::exitModeReset().size(), 96u);
    // Alternate screen, mouse tracking with buttons held, SGR mouse encoding, bracketed paste and
    // focus reporting: the modes that the checks at the end of each case look at.
    const std::string modes = "\x1b[?1049h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?1004h";
    auto state = [&] { return *view_->inputStateSnapshot(); };

    bool running = true;
    // Reads the local variable by reference, so each case can change whether a process runs
    // without setting the callback again.
    view_->externalIsRunning = [&] { return running; };
    struct Case {
        std::string name;
        bool running;
        bool condition;
        bool resets;
    };
    // The reset needs both: no process running and a condition that agrees. Each of the first two
    // cases withholds one of them, and the last has both.
    const std::vector<Case> cases{
        {"still running", true, true, false},
        {"condition refuses", false, false, false},
        {"exited", false, true, true},
    };
    for (const auto& c : cases) {
        running = c.running;
        // The modes arrive through the queue, behind more than is fed at once; the reset must
        // come after them.
        view_->feedRuntimeOutput(std::string(FocusableLocalProcessTerminalView::maxImmediateFeedBytes, ' ') + modes, 0);
        int completions = 0;
        view_->scheduleExitReset([&] { return c.condition; }, [&] { ++completions; });
        EXPECT_EQ(completions, 0) << c.name << ": waits for the queued output";
        drain();
        const auto s = state();
        // The completion belongs to the reset itself. When the reset is refused, it is not called
        // at all.
        EXPECT_EQ(completions, c.resets ? 1 : 0) << c.name;
        EXPECT_EQ(s.isAlternateBuffer, !c.resets) << c.name;
        EXPECT_EQ(s.bracketedPasteMode, !c.resets) << c.name;
        EXPECT_EQ(s.focusReportingEnabled, !c.resets) << c.name;
        // With the reset, mouse reporting is off and the encoding is back to x10. Without it, both
        // keep what the sequences above set, as do the other modes.
        EXPECT_EQ(s.mouseMode == vorlith::Terminal::MouseMode::off, c.resets) << c.name;
        EXPECT_EQ(s.mouseProtocolEncoding == vorlith::TerminalMouseProtocolEncoding::x10, c.resets) << c.name;
    }
}

TEST_F(HostViewOutput, returnWhileComposingCommitsTheCompositionAndSubmitsTheLine)
{
    window_.activateWindow();
    // Focus is asked for and then waited for, since it arrives through the event loop and the
    // window has to be active first.
    view_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == view_; }, 5));
    // Stands in for an input method that keeps the key it commits with.
    struct KeyEater : QObject {
        // Returning true ends the handling of a key press, so it does not reach the view's own key
        // handler. A Return in sent_ can then only come from what the view does about the
        // composition.
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::KeyPress; }
    } eater;
    view_->installEventFilter(&eater);

    struct Case {
        std::string name;
        bool composing;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::string sent;
    };
    // A plain Return or keypad Enter that ends a composition sends the text and then a carriage
    // return. With Shift or Control, or with another key, only the text is sent. Without a
    // composition the eaten key sends nothing, so the view adds no Return of its own.
    const std::vector<Case> cases{
        {"Return commits and submits", true, Qt::Key_Return, Qt::NoModifier, "日本\r"},
        {"keypad Enter commits and submits", true, Qt::Key_Enter, Qt::KeypadModifier, "日本\r"},
        {"Shift+Return only commits", true, Qt::Key_Return, Qt::ShiftModifier, "日本"},
        {"Control+Return only commits", true, Qt::Key_Return, Qt::ControlModifier, "日本"},
        {"another key only commits", true, Qt::Key_Space, Qt::NoModifier, "日本"},
        {"Return without a composition adds nothing", false, Qt::Key_Return, Qt::NoModifier, ""},
    };
    for (const auto& c : cases) {
        sent_.clear();
        if (c.composing) {
            // Puts the view into the composing state. The text is only marked and has not been
            // sent, which the next check confirms.
            QInputMethodEvent preedit(QStringLiteral("にほん"), {});
            QApplication::sendEvent(view_, &preedit);
            ASSERT_TRUE(view_->textInput().hasMarkedText()) << c.name;
        }
        // The press comes before the commit, so the view has to remember which key it was until
        // the commit arrives.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(view_, &press);
        if (c.composing) {
            // An event without preedit text ends the composition, and the commit string is the
            // text that was chosen.
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("日本"));
            QApplication::sendEvent(view_, &commit);
        }
        // The Return may be sent a moment after the commit, so the loop runs before the
        // comparison. In the other cases this is the time in which a wrong Return would show.
        spin(0.1);
        EXPECT_EQ(sent_, c.sent) << c.name;
    }

    // A composition the key did not end gets no Return.
    sent_.clear();
    QInputMethodEvent preedit(QStringLiteral("にほん"), {});
    QApplication::sendEvent(view_, &preedit);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The composition stays open here because no commit follows. The remembered Return must lapse
    // and not be sent on its own.
    QApplication::sendEvent(view_, &press);
    spin(0.1);
    EXPECT_EQ(sent_, "");
    // The filter is a local object, so it is taken off the view before it goes out of scope.
    view_->removeEventFilter(&eater);
}

} // namespace

namespace {

// Gives the first visible menu among the top-level widgets, or null when none is open. A closed
// menu may still exist for a while, which is why visibility is checked.
QMenu* openContextMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

void mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    // In Qt, buttons() holds the state after the event: a press includes its own button and a
    // release no longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    // Delivered inside the call, so the view has handled the event when this returns, though a
    // menu may still open later.
    QApplication::sendEvent(widget, &event);
}

// Reduces a menu to comparable text: separators become "-", submenus become "submenu", and other
// items give their titleKey, so the test does not depend on the wording shown to the user.
std::vector<std::string> actionKeys(QMenu* menu)
{
    std::vector<std::string> keys;
    for (QAction* action : menu->actions())
        keys.push_back(action->isSeparator() ? "-"
                       : action->menu()      ? "submenu"
                                             : action->property("titleKey").toString().toStdString());
    return keys;
}

} // namespace

TEST_F(HostViewOutput, rightClickOpensTheSelectionMenuUnlessTheProgramTakesTheMouse)
{
    view_->feed("needle\r\n");
    drain();
    view_->selectAll();
    // A point within the text area near the top left, where the selected text is.
    const QPoint inside(40, 10);
    mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, inside);
    mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, inside);
    ASSERT_TRUE(spinUntil([] { return openContextMenu() != nullptr; }, 5)) << "no menu";
    QMenu* menu = openContextMenu();
    const auto keys = actionKeys(menu);
    EXPECT_EQ(keys.front(), "terminal.context.type_escaped_selection");
    // Only the first item and the last four are fixed here. What stands between them may change
    // without failing the test.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
              (std::vector<std::string>{"-", "action.copy", "action.paste", "action.select_all"}));
    // A type item goes through the input path without a Return.
    sent_.clear();
    for (QAction* action : menu->actions())
        if (action->property("titleKey").toString() == "terminal.context.type_escaped_selection")
            action->trigger();
    // The selection is typed as one quoted shell word after a blank, so it can be added to a
    // command already begun. No line break follows, so nothing is run.
    EXPECT_EQ(sent_, " 'needle'");
    menu->close();
    spin(0.05);

    // Nothing selected: the items that act on a selection are there but greyed.
    view_->selectNone();
    mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, inside);
    mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, inside);
    ASSERT_TRUE(spinUntil([] { return openContextMenu() != nullptr; }, 5)) << "no menu";
    menu = openContextMenu();
    for (QAction* action : menu->actions()) {
        const auto key = action->property("titleKey").toString().toStdString();
        // Just the four known items are checked. The two that need a selection are greyed, while
        // paste and select all stay usable. Other items are passed over.
        if (key == "terminal.context.type_escaped_selection" || key == "action.copy") {
            EXPECT_FALSE(action->isEnabled()) << key;
        } else if (key == "action.paste" || key == "action.select_all") {
            EXPECT_TRUE(action->isEnabled()) << key;
        }
    }
    menu->close();
    spin(0.05);

    // With mouse reporting on, the press is the program's and no menu opens.
    view_->feed("\x1b[?1000h");
    drain();
    sent_.clear();
    mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, inside);
    // Gives a menu the time to open, since its absence cannot be waited for.
    spin(0.1);
    EXPECT_EQ(openContextMenu(), nullptr);
    // The terminal's default mouse encoding begins with these bytes. Only reporting was turned on,
    // not the SGR encoding.
    EXPECT_TRUE(sent_.starts_with("\x1b[M")) << "the program got the press";
    // Completes the click, so the view is not left with a button held down.
    mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, inside);
}

TEST_F(HostViewOutput, copyWithoutASelectionLeavesTheClipboardAndSendsNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    view_->feed("some text\r\n");
    drain();
    sent_.clear();
    // Without a selection this must do nothing at all. Copying an empty string would lose what the
    // user had on the clipboard.
    view_->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
    view_->typeShellEscapedSelection();
    EXPECT_EQ(sent_, "") << "nothing to type without a selection";
    view_->selectAll();
    view_->copySelection();
    // The counterpart of the check above: with a selection the clipboard does change. Only a part
    // is compared, because selecting everything may take in more than this one line.
    EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("some text"), std::string::npos);
    EXPECT_EQ(sent_, "");
}
