// The view's output queue: batches of the tab's output fed in main-thread steps, replayed
// history marked so that nothing answers it, the erase after a replay that began inside a
// full-screen program, and the mode reset after the process exited.

#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include "common/Date.h"
#include "common/MainQueue.h"

#include <QPointer>

#include <algorithm>
#include <deque>
#include <iterator>

namespace corvane::ui {

namespace {

constexpr std::string_view eraseScreen = "\x1b[2J";
constexpr std::size_t compactThreshold = 1 << 20;

bool endsResetModeSequence(char byte, std::optional<char> preceding)
{
    return byte == 'l' && preceding && ((*preceding >= '0' && *preceding <= '9') || *preceding == ';');
}

// The steps of every hidden view, taken in turn by one task on the main queue that works for
// at most `sliceSeconds` and then rests as long as it worked before it queues itself again:
// whatever else was posted meanwhile (input, the shown tab's output, its frames) runs in
// between, never behind more than one slice. The rest keeps hidden output from taking the whole
// main thread: a thread always busy is one the system makes wait for a processor, and a key's
// echo and the next frame then wait with it. Output beyond what the turns take waits in the
// daemon's journal.
class HiddenFeedTurns {
public:
    static constexpr double sliceSeconds = 0.001;
    static constexpr double longestRestSeconds = 0.004;

    static HiddenFeedTurns& shared()
    {
        static HiddenFeedTurns turns;
        return turns;
    }

    void enqueue(FocusableLocalProcessTerminalView* view, const std::shared_ptr<MainQueue>& main)
    {
        waiting_.emplace_back(view);
        if (posted_ || !main)
            return;
        posted_ = true;
        main->post([this, weakMain = std::weak_ptr<MainQueue>(main)] { run(weakMain.lock()); });
    }

private:
    void run(const std::shared_ptr<MainQueue>& main)
    {
        posted_ = false;
        const double start = monotonicSeconds();
        while (!waiting_.empty() && monotonicSeconds() - start < sliceSeconds) {
            const QPointer<FocusableLocalProcessTerminalView> view = waiting_.front();
            waiting_.pop_front();
            if (view)
                view->flushPendingOutput(); // a view with more to feed queues itself at the back
        }
        std::erase_if(waiting_, [](const auto& view) { return view.isNull(); });
        if (!waiting_.empty() && main && !posted_) {
            posted_ = true;
            const double rest = std::clamp(monotonicSeconds() - start, sliceSeconds, longestRestSeconds);
            main->postAfter(rest, [this, weakMain = std::weak_ptr<MainQueue>(main)] { run(weakMain.lock()); });
        }
    }

    std::deque<QPointer<FocusableLocalProcessTerminalView>> waiting_;
    bool posted_ = false;
};

} // namespace

const std::string& FocusableLocalProcessTerminalView::exitModeReset()
{
    static const std::string reset =
        std::string("\x1b[4l") + "\x1b[?9;1000;1002;1003;1004;1005;1006;1015;1016;2004;2026;2031;2033;2048;5522;5l"
        + "\x1b[?1007h" + "\x1b[0 q" + "\x1b" + "7";
    return reset;
}

void FocusableLocalProcessTerminalView::feedRuntimeOutput(std::string_view bytes, std::int64_t historicalPrefixLength,
                                                          std::function<void()> completion)
{
    externalFeedCompletion_ = std::move(completion);
    // A small batch after a quiet spell (a key's echo, a prompt) is fed now rather than on a
    // later turn of the main thread; anything queued or being fed keeps the order of the queue.
    const bool atOnce = !feedFlushScheduled_ && !feedingOutput_ && pendingFeedByteCount() == 0
                        && bytes.size() <= maxImmediateFeedBytes;
    collectingFeed_ = atOnce;
    const auto h = static_cast<std::size_t>(std::max<std::int64_t>(historicalPrefixLength, 0));
    const std::size_t k = std::min(h, bytes.size());
    if (k > 0) {
        const std::size_t start = pendingFeedByteCount();
        historicalFeedRanges_.emplace_back(start, start + k);
        enqueueOutput(bytes.substr(0, k), true);
    }
    if (h < bytes.size())
        enqueueOutput(bytes.substr(k), false);
    collectingFeed_ = false;
    if (atOnce && pendingFeedByteCount() > 0) {
        flushPendingOutput();
        deliverPendingFrameEvents();
        return;
    }
    if (pendingFeedByteCount() == 0) {
        if (auto done = std::exchange(externalFeedCompletion_, {}))
            done();
    }
}

void FocusableLocalProcessTerminalView::afterQueuedOutput(std::function<void()> action)
{
    if (pendingFeedByteCount() == 0)
        action();
    else
        feedMarks_.emplace_back(pendingFeedByteCount(), std::move(action));
}

void FocusableLocalProcessTerminalView::whenQueuedOutputAtMost(std::size_t bytes, std::function<void()> action)
{
    if (pendingFeedByteCount() <= bytes)
        action();
    else
        backlogWaiters_.emplace_back(bytes, std::move(action));
}

void FocusableLocalProcessTerminalView::enqueueOutput(std::string_view bytes, bool historical)
{
    if (!historical && onReceivedProcessData) {
        if (auto replaced = onReceivedProcessData(bytes)) {
            if (!replaced->empty())
                enqueueOutput(*replaced, false);
            return;
        }
    }
    if (bytes.empty())
        return;
    pendingFeedBytes_ += bytes;
    scheduleFlush();
}

void FocusableLocalProcessTerminalView::scheduleFlush()
{
    if (feedFlushScheduled_ || collectingFeed_)
        return;
    feedFlushScheduled_ = true;
    if (!isVisible()) {
        HiddenFeedTurns::shared().enqueue(this, mainQueue());
        return;
    }
    mainQueue()->post([guard = QPointer<FocusableLocalProcessTerminalView>(this)] {
        if (guard)
            guard->flushPendingOutput();
    });
}

void FocusableLocalProcessTerminalView::flushPendingOutput()
{
    feedFlushScheduled_ = false;
    if (pendingFeedByteCount() == 0)
        return;
    std::size_t length = std::min(pendingFeedByteCount(),
                                  isVisible() ? maxFeedBytesPerFlush : maxHiddenFeedBytesPerFlush);
    if (!feedMarks_.empty())
        length = std::min(length, std::max<std::size_t>(feedMarks_.front().first, 1));
    // A copy: whatever the terminal's callbacks queue meanwhile cannot move the bytes being fed.
    const std::string step = pendingFeedBytes_.substr(feedOffset_, length);
    const std::string_view view(step);
    feedingOutput_ = true;
    std::size_t p = 0;
    for (const auto& [s, e] : historicalFeedRanges_) {
        if (s >= length)
            break;
        if (p < s) {
            feedRange(view.substr(p, s - p), false);
            p = s;
        }
        const std::size_t end = std::min(e, length);
        if (p < end) {
            feedRange(view.substr(p, end - p), true);
            p = end;
        }
    }
    if (p < length)
        feedRange(view.substr(p), false);
    feedingOutput_ = false;

    // The ranges left, moved to the new start.
    std::erase_if(historicalFeedRanges_, [length](const auto& range) { return range.second <= length; });
    for (auto& [s, e] : historicalFeedRanges_) {
        s = s > length ? s - length : 0;
        e -= length;
    }

    std::vector<std::function<void()>> reached;
    for (auto& [position, action] : feedMarks_) {
        position = position > length ? position - length : 0;
        if (position == 0)
            reached.push_back(std::move(action));
    }
    std::erase_if(feedMarks_, [](const auto& mark) { return mark.first == 0; });

    feedOffset_ += length;
    if (feedOffset_ >= pendingFeedBytes_.size()) {
        pendingFeedBytes_.clear();
        feedOffset_ = 0;
    } else if (feedOffset_ >= compactThreshold && feedOffset_ * 2 >= pendingFeedBytes_.size()) {
        pendingFeedBytes_.erase(0, feedOffset_);
        feedOffset_ = 0;
    }
    for (auto& action : reached)
        action();
    if (!backlogWaiters_.empty()) {
        const auto waiting = std::stable_partition(backlogWaiters_.begin(), backlogWaiters_.end(),
                                                   [&](const auto& w) { return pendingFeedByteCount() > w.first; });
        std::vector<std::pair<std::size_t, std::function<void()>>> drained(
            std::make_move_iterator(waiting), std::make_move_iterator(backlogWaiters_.end()));
        backlogWaiters_.erase(waiting, backlogWaiters_.end());
        for (auto& [bytes, action] : drained)
            action();
    }
    if (onProcessOutputCommitted)
        onProcessOutputCommitted();

    if (pendingFeedByteCount() > 0) {
        scheduleFlush();
        return;
    }
    auto actions = std::exchange(pendingOutputDrainActions_, {});
    auto completion = std::exchange(externalFeedCompletion_, {});
    for (auto& action : actions)
        action();
    if (completion)
        completion();
}

void FocusableLocalProcessTerminalView::feedRange(std::string_view range, bool historical)
{
    if (range.empty())
        return;
    if (!replayScreenModeUnknown_) {
        feedPiece(range, historical);
    } else {
        // Pieces end after the final byte of every reset-mode sequence, so a switch back to the
        // normal screen is seen, and the screen erased, right where it happens.
        const std::optional<char> before = lastParsedRuntimeByte_;
        std::size_t p = 0;
        while (p < range.size()) {
            if (!replayScreenModeUnknown_) {
                feedPiece(range.substr(p), historical);
                break;
            }
            std::size_t cut = range.size();
            for (std::size_t i = p; i < range.size(); ++i) {
                if (endsResetModeSequence(range[i], i > 0 ? std::optional(range[i - 1]) : before)) {
                    cut = i + 1;
                    break;
                }
            }
            feedPiece(range.substr(p, cut - p), historical);
            p = cut;
            if (clearOrphanedReplayScreen_) {
                clearOrphanedReplayScreen_ = false;
                feed(eraseScreen);
            }
        }
    }
    if (clearOrphanedReplayScreen_) {
        clearOrphanedReplayScreen_ = false;
        feed(eraseScreen);
    }
    lastParsedRuntimeByte_ = range.back();
}

void FocusableLocalProcessTerminalView::feedPiece(std::string_view bytes, bool historical)
{
    if (historical)
        feedHistorical(bytes);
    else
        feed(bytes);
}

void FocusableLocalProcessTerminalView::markReplayScreenModeUnknown()
{
    const auto state = inputStateSnapshot();
    replayScreenModeUnknown_ = !state || !state->isAlternateBuffer;
}

void FocusableLocalProcessTerminalView::bufferActivated(bool alternate)
{
    if (!replayScreenModeUnknown_)
        return;
    replayScreenModeUnknown_ = false;
    clearOrphanedReplayScreen_ = !alternate;
}

void FocusableLocalProcessTerminalView::scheduleExitReset(std::function<bool()> condition,
                                                          std::function<void()> completion)
{
    auto action = [guard = QPointer<FocusableLocalProcessTerminalView>(this), condition = std::move(condition),
                   completion = std::move(completion)] {
        if (guard)
            guard->performExitReset(condition, completion);
    };
    if (pendingFeedByteCount() > 0)
        pendingOutputDrainActions_.push_back(std::move(action));
    else
        action();
}

void FocusableLocalProcessTerminalView::resetModesForNextSession()
{
    prepareForSessionExit();
    softReset();
    feed(exitModeReset());
}

void FocusableLocalProcessTerminalView::replaySessionRestart(bool resetModes)
{
    if (resetModes)
        resetModesForNextSession();
    feed("\x1b[?25h\r\n");
}

void FocusableLocalProcessTerminalView::performExitReset(const std::function<bool()>& condition,
                                                         const std::function<void()>& completion)
{
    if (!condition || !condition() || isProcessRunning())
        return;
    replayScreenModeUnknown_ = false;
    clearOrphanedReplayScreen_ = false;
    lastParsedRuntimeByte_.reset();
    resetModesForNextSession();
    if (completion)
        completion();
}

} // namespace corvane::ui
