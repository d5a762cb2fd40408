#include "Vorlith/io/TerminalIOPipeline.h"

#include "Vorlith/base/Profiling.h"
#include "common/ThreadName.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace vorlith {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t bulkThreshold = 1024;
constexpr int immediateRetries = 15;
constexpr std::uint64_t burstGap = 5'000'000;
constexpr std::uint64_t shortWaitLimit = 2'999'999;
constexpr std::uint64_t batchNapLimit = 999'999;
constexpr std::uint64_t burstNapAfter = 1'999'999;
constexpr std::uint64_t napHoldoff = 10'000'000;
constexpr auto napLength = std::chrono::microseconds(20);
// Once the child's side is closed, the kernel can answer EIO (and poll a bare hang-up)
// while output written just before the close is still being queued for the reader. The end
// counts only after this many checks, a millisecond apart, found nothing more.
constexpr int endChecks = 3;
constexpr int endCheckIntervalMs = 1;

Clock::time_point timePoint(std::uint64_t nanoseconds)
{
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return Clock::time_point(std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(nanoseconds, limit))));
}

// Worker threads carry their worker's marker so requests can tell whether a caller is one
// of them (and must not wait for itself).
thread_local std::uint64_t currentWorkerMarker = 0;
std::atomic<std::uint64_t> nextWorkerMarker{1};

bool addFlags(int fd, int getCommand, int setCommand, int flags)
{
    const int current = fcntl(fd, getCommand);
    return current >= 0 && fcntl(fd, setCommand, current | flags) == 0;
}

bool makePipe(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    for (int fd : fds) {
        addFlags(fd, F_GETFD, F_SETFD, FD_CLOEXEC);
        addFlags(fd, F_GETFL, F_SETFL, O_NONBLOCK);
    }
    return true;
}

void emptyWakePipe(int fd)
{
    char scratch[16];
    for (;;) {
        const ssize_t n = read(fd, scratch, sizeof scratch);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < static_cast<ssize_t>(sizeof scratch))
            return;
    }
}

void writeWakeByte(int fd)
{
    if (fd < 0)
        return;
    const char one = 1;
    while (write(fd, &one, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

class TerminalIOPipelineWorker : public std::enable_shared_from_this<TerminalIOPipelineWorker> {
public:
    struct RunPhase {
        enum class Kind { draining, streaming, quitting };
        Kind kind = Kind::streaming;
        std::uint64_t deadline = 0;
        bool operator==(const RunPhase&) const = default;
    };

    TerminalIOPipelineWorker(int fd, std::shared_ptr<TerminalIOPipelineSink> sink);
    ~TerminalIOPipelineWorker();

    void start();
    bool requestStop();
    bool requestDrain(std::uint64_t deadline);
    bool waitForThreads(std::optional<std::uint64_t> deadline);
    void closeDescriptors();
    [[nodiscard]] bool isWorkerThread() const { return currentWorkerMarker == workerMarker; }

private:
    enum class Outcome { deliver, finish, idle };

    // What the gather thread remembers across batches.
    struct BatchHistory {
        std::optional<std::uint64_t> gap;
        int heavyNaps = 0;
        std::uint64_t burstStart = 0;
        std::uint64_t napHoldoffUntil = 0;
        bool lastBulkWithoutNap = false;
    };

    void gatherLoop();
    void readerLoop();
    Outcome fillSlot(std::size_t slot, std::size_t& filled, std::uint64_t t0, BatchHistory& history, bool& napped);
    bool waitBeforeEndCheck();
    void endThread(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] bool deadlinePassed() const
    {
        return runPhase.kind == RunPhase::Kind::draining && uptime() >= runPhase.deadline;
    }
    static std::uint64_t uptime() { return TerminalIOPipeline::uptimeNanoseconds(); }
    // Broadcast rather than signal: besides the two threads, callers of waitForThreads may
    // wait on the same condition, and a signal could wake one of them instead of a thread.
    void notifyChange() { condition.notify_all(); }

    std::shared_ptr<TerminalIOPipelineSink> sink;
    int fd;
    int controlReadFd = -1, controlWriteFd = -1;
    int idleReadFd = -1, idleWriteFd = -1;
    std::unique_ptr<std::uint8_t[]> storage;
    std::mutex mutex;
    std::condition_variable condition;
    std::array<std::size_t, TerminalIOPipeline::slotCount> lens{};
    std::size_t head = 0;
    std::size_t tail = 0;
    std::size_t count = 0;
    bool bridging = false;
    bool done = false;
    RunPhase runPhase;
    int remainingThreads = 0;
    bool descriptorsClosed = false;
    bool started = false;
    bool wakePipesReady = false;
    std::uint64_t workerMarker;
};

TerminalIOPipelineWorker::TerminalIOPipelineWorker(int fd, std::shared_ptr<TerminalIOPipelineSink> sink)
    : sink(std::move(sink)), fd(fd), storage(std::make_unique_for_overwrite<std::uint8_t[]>(
                                         TerminalIOPipeline::slotCount * TerminalIOPipeline::slotSize)),
      workerMarker(nextWorkerMarker.fetch_add(1))
{
    const bool control = makePipe(controlReadFd, controlWriteFd);
    const bool idle = makePipe(idleReadFd, idleWriteFd);
    wakePipesReady = control && idle;
}

TerminalIOPipelineWorker::~TerminalIOPipelineWorker() { closeDescriptors(); }

void TerminalIOPipelineWorker::closeDescriptors()
{
    std::array<int, 5> collected{-1, -1, -1, -1, -1};
    {
        std::lock_guard guard(mutex);
        if (descriptorsClosed)
            return;
        descriptorsClosed = true;
        collected = {fd, controlReadFd, controlWriteFd, idleReadFd, idleWriteFd};
        fd = controlReadFd = controlWriteFd = idleReadFd = idleWriteFd = -1;
    }
    for (int d : collected)
        if (d >= 0)
            close(d);
}

void TerminalIOPipelineWorker::start()
{
    std::unique_lock lock(mutex);
    if (started)
        return;
    started = true;
    remainingThreads = 2;
    if (wakePipesReady && fd >= 0 && addFlags(fd, F_GETFL, F_SETFL, O_NONBLOCK)) {
        auto self = shared_from_this();
        try {
            std::thread([self] {
                currentWorkerMarker = self->workerMarker;
                self->gatherLoop();
                currentWorkerMarker = 0;
            }).detach();
        } catch (const std::system_error&) {
            remainingThreads = 0;
        }
        if (remainingThreads == 2) {
            try {
                std::thread([self] {
                    markProfilingOwner(ProfilingOwner::parse); // its terminal-lock waits and holds
                    currentWorkerMarker = self->workerMarker;
                    self->readerLoop();
                    currentWorkerMarker = 0;
                }).detach();
                return;
            } catch (const std::system_error&) {
                // The gather thread alone: make it finish, then report the end.
                remainingThreads = 1;
                runPhase = {RunPhase::Kind::quitting, 0};
                writeWakeByte(controlWriteFd);
                condition.notify_all();
                lock.unlock();
                sink->ended();
                return;
            }
        }
    }
    done = true;
    remainingThreads = 0;
    condition.notify_all();
    lock.unlock();
    closeDescriptors();
    sink->ended();
}

bool TerminalIOPipelineWorker::requestStop()
{
    bool neverStarted;
    {
        std::lock_guard guard(mutex);
        runPhase = {RunPhase::Kind::quitting, 0};
        writeWakeByte(controlWriteFd);
        condition.notify_all();
        neverStarted = !started;
    }
    if (neverStarted)
        closeDescriptors();
    return !isWorkerThread();
}

bool TerminalIOPipelineWorker::requestDrain(std::uint64_t deadline)
{
    bool neverStarted;
    {
        std::lock_guard guard(mutex);
        if (runPhase.kind == RunPhase::Kind::streaming)
            runPhase = {RunPhase::Kind::draining, deadline};
        writeWakeByte(controlWriteFd);
        condition.notify_all();
        neverStarted = !started;
        if (neverStarted)
            done = true;
    }
    if (neverStarted)
        closeDescriptors();
    return !isWorkerThread();
}

bool TerminalIOPipelineWorker::waitForThreads(std::optional<std::uint64_t> deadline)
{
    std::unique_lock lock(mutex);
    if (!deadline) {
        condition.wait(lock, [&] { return remainingThreads == 0; });
        return true;
    }
    return condition.wait_until(lock, timePoint(*deadline), [&] { return remainingThreads == 0; });
}

void TerminalIOPipelineWorker::endThread(std::unique_lock<std::mutex>& lock)
{
    --remainingThreads;
    condition.notify_all();
    const bool last = remainingThreads == 0;
    lock.unlock();
    if (last)
        closeDescriptors();
}

void TerminalIOPipelineWorker::gatherLoop()
{
    corvane::nameCurrentThread("vorlith-io-gather");
    BatchHistory history;
    bool hangUpSeen = false;
    using Kind = RunPhase::Kind;

    for (;;) {
        std::size_t slot;
        {
            std::unique_lock lock(mutex);
            bool end = false;
            while (count == TerminalIOPipeline::slotCount && !end) {
                if (runPhase.kind == Kind::streaming)
                    condition.wait(lock);
                else if (runPhase.kind == Kind::quitting || deadlinePassed())
                    end = true;
                else
                    condition.wait_until(lock, timePoint(runPhase.deadline));
            }
            if (end || runPhase.kind == Kind::quitting || deadlinePassed())
                break;
            slot = head;
        }

        const std::uint64_t t0 = uptime();
        if (!history.gap || *history.gap >= burstGap) {
            history.heavyNaps = 0;
            history.burstStart = t0;
            history.napHoldoffUntil = 0;
        }

        std::size_t filled = 0;
        bool napped = false;
        const Outcome outcome = fillSlot(slot, filled, t0, history, napped);
        if (outcome == Outcome::finish && filled == 0)
            break;

        if (filled > 0) {
            hangUpSeen = false;
            std::lock_guard guard(mutex);
            lens[head] = filled;
            head = (head + 1) % TerminalIOPipeline::slotCount;
            ++count;
            notifyChange();
        }
        if (outcome == Outcome::finish)
            break;
        history.lastBulkWithoutNap = filled >= bulkThreshold && !napped;

        if (filled == TerminalIOPipeline::slotSize) {
            history.gap = 0;
            continue;
        }

        // Idle wait for the master or a request.
        const std::uint64_t idleStart = uptime();
        bool end = false;
        for (;;) {
            {
                std::lock_guard guard(mutex);
                if (runPhase.kind == Kind::quitting) {
                    end = true;
                    break;
                }
                if (runPhase.kind == Kind::draining)
                    break;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {controlReadFd, POLLIN, 0}};
            const int ready = poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                end = true;
                break;
            }
            if (fds[1].revents & POLLIN) {
                emptyWakePipe(controlReadFd);
                continue; // the phase check above decides
            }
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
                // A bare hang-up can come before the last output is readable: the read
                // decides, and a second bare hang-up with nothing read in between ends.
                if (hangUpSeen) {
                    end = true;
                    break;
                }
                hangUpSeen = true;
            }
            break;
        }
        if (end)
            break;
        history.gap = uptime() - idleStart;
    }

    std::unique_lock lock(mutex);
    done = true;
    condition.notify_all();
    endThread(lock);
}

TerminalIOPipelineWorker::Outcome TerminalIOPipelineWorker::fillSlot(std::size_t slot, std::size_t& filled,
                                                                     std::uint64_t t0, BatchHistory& history,
                                                                     bool& napped)
{
    using Kind = RunPhase::Kind;
    std::uint8_t* base = storage.get() + slot * TerminalIOPipeline::slotSize;
    int retries = 0;
    int endChecksDone = 0;
    std::size_t napMark = 0;
    bool previousHadData = false;
    std::optional<std::uint64_t> shortWaitStart;

    auto phase = [&] {
        std::lock_guard guard(mutex);
        return runPhase;
    };

    for (;;) {
        const ssize_t n = read(fd, base + filled, TerminalIOPipeline::slotSize - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            previousHadData = true;
            endChecksDone = 0;
            const RunPhase current = phase();
            if (current.kind == Kind::draining && uptime() >= current.deadline)
                return Outcome::finish;
            if (filled == TerminalIOPipeline::slotSize)
                return Outcome::deliver;
            continue;
        }
        const int error = n < 0 ? errno : 0;
        if (previousHadData) {
            retries = 0;
            previousHadData = false;
        }
        if (n == 0)
            return Outcome::finish;
        if (error == EINTR)
            continue;
        if (error == EIO && endChecksDone < endChecks) {
            ++endChecksDone;
            if (!waitBeforeEndCheck())
                return Outcome::finish;
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK)
            return Outcome::finish;
        if (phase().kind != Kind::streaming)
            return Outcome::finish;

        const std::uint64_t now = uptime();
        if (filled >= bulkThreshold) {
            if (napped) {
                if (filled - napMark >= bulkThreshold && ++history.heavyNaps >= 2) {
                    history.heavyNaps = 0;
                    history.napHoldoffUntil = now + napHoldoff;
                }
                return Outcome::deliver;
            }
            if (retries <= immediateRetries) {
                ++retries;
                continue;
            }
            // Short wait while the reader is busy: at most 3 ms in 1 ms polls.
            if (!shortWaitStart)
                shortWaitStart = now;
            else if (now - *shortWaitStart > shortWaitLimit)
                return Outcome::deliver;
            {
                std::lock_guard guard(mutex);
                if (count == 0)
                    return Outcome::deliver;
                bridging = true;
            }
            pollfd fds[3] = {{fd, POLLIN, 0}, {controlReadFd, POLLIN, 0}, {idleReadFd, POLLIN, 0}};
            const int ready = poll(fds, 3, 1);
            const int pollError = ready < 0 ? errno : 0;
            {
                std::lock_guard guard(mutex);
                bridging = false;
            }
            if (ready < 0) {
                if (pollError == EINTR)
                    continue;
                return Outcome::deliver;
            }
            if (ready == 0)
                return Outcome::deliver;
            if (fds[1].revents & POLLIN) {
                emptyWakePipe(controlReadFd);
                if (phase().kind == Kind::streaming)
                    continue;
                return Outcome::finish;
            }
            if (fds[2].revents & POLLIN) {
                emptyWakePipe(idleReadFd);
                return Outcome::deliver;
            }
            if (fds[0].revents & POLLIN)
                continue;
            return Outcome::deliver;
        }

        bool nap = false;
        if (napped) {
            history.heavyNaps = 0;
            if (filled == napMark || history.lastBulkWithoutNap || now < history.napHoldoffUntil
                || now - t0 > batchNapLimit)
                return Outcome::deliver;
            nap = now - history.burstStart > burstNapAfter;
        } else {
            if (filled == 0)
                return Outcome::idle;
            if (history.lastBulkWithoutNap || now < history.napHoldoffUntil || now - t0 > batchNapLimit)
                return Outcome::deliver;
            nap = now - history.burstStart > burstNapAfter;
        }
        if (!nap)
            return Outcome::deliver;
        std::this_thread::sleep_for(napLength);
        napMark = filled;
        napped = true;
    }
}

// Sleeps until the next end check, waking early for a request; false when the threads
// must stop now instead.
bool TerminalIOPipelineWorker::waitBeforeEndCheck()
{
    pollfd control{controlReadFd, POLLIN, 0};
    if (poll(&control, 1, endCheckIntervalMs) > 0 && (control.revents & POLLIN))
        emptyWakePipe(controlReadFd);
    std::lock_guard guard(mutex);
    return runPhase.kind != RunPhase::Kind::quitting && !deadlinePassed();
}

void TerminalIOPipelineWorker::readerLoop()
{
    corvane::nameCurrentThread("vorlith-io-reader");
    using Kind = RunPhase::Kind;
    std::unique_lock lock(mutex);
    for (;;) {
        bool end = false;
        while (count == 0 && !end) {
            if (done) {
                const bool reportEnd = runPhase.kind == Kind::streaming;
                lock.unlock();
                if (reportEnd)
                    sink->ended();
                lock.lock();
                end = true;
            } else if (runPhase.kind == Kind::draining) {
                if (deadlinePassed())
                    end = true;
                else
                    condition.wait_until(lock, timePoint(runPhase.deadline));
            } else {
                condition.wait(lock);
            }
        }
        if (end || deadlinePassed())
            break;
        const std::size_t slot = tail;
        const std::size_t length = lens[slot];
        lock.unlock();

        const ProfilingInterval batch = TerminalProfiling::isEnabled() ? ProfilingInterval::begin(
                                            ProfilingEvent::ioBatch, std::nullopt, "bytes=" + std::to_string(length))
                                                                       : ProfilingInterval{};
        sink->deliver(storage.get() + slot * TerminalIOPipeline::slotSize, length);
        batch.end();

        lock.lock();
        lens[slot] = 0;
        tail = (tail + 1) % TerminalIOPipeline::slotCount;
        --count;
        const int wake = count == 0 && bridging ? idleWriteFd : -1;
        notifyChange();
        if (wake >= 0) {
            lock.unlock();
            writeWakeByte(wake);
            lock.lock();
        }
    }
    endThread(lock);
}

TerminalIOPipelineSink::TerminalIOPipelineSink(std::weak_ptr<TerminalIOPipelineDelegate> delegate)
    : state(TerminalIOPipelineSinkState{std::move(delegate), {}})
{}

void TerminalIOPipelineSink::deliver(const std::uint8_t* bytes, std::size_t count)
{
    auto [delegate, pipeline] = state.withLock(
        [](TerminalIOPipelineSinkState& s) { return std::make_pair(s.delegate.lock(), s.pipeline.lock()); });
    if (delegate && pipeline)
        delegate->pipelineOutput(*pipeline, bytes, count);
}

void TerminalIOPipelineSink::ended()
{
    auto [delegate, pipeline] = state.withLock(
        [](TerminalIOPipelineSinkState& s) { return std::make_pair(s.delegate.lock(), s.pipeline.lock()); });
    if (delegate && pipeline)
        delegate->pipelineEnded(*pipeline);
}

void TerminalIOPipelineSink::detach()
{
    state.withLock([](TerminalIOPipelineSinkState& s) {
        s.delegate.reset();
        s.pipeline.reset();
    });
}

std::shared_ptr<TerminalIOPipeline> TerminalIOPipeline::create(int fd,
                                                               std::weak_ptr<TerminalIOPipelineDelegate> delegate)
{
    auto pipeline = std::make_shared<TerminalIOPipeline>(Token{}, fd, std::move(delegate));
    pipeline->sink_->state.withLock([&](TerminalIOPipelineSinkState& s) { s.pipeline = pipeline; });
    return pipeline;
}

TerminalIOPipeline::TerminalIOPipeline(Token, int fd, std::weak_ptr<TerminalIOPipelineDelegate> delegate)
    : sink_(std::make_shared<TerminalIOPipelineSink>(std::move(delegate))),
      worker_(std::make_shared<TerminalIOPipelineWorker>(fd, sink_))
{}

TerminalIOPipeline::~TerminalIOPipeline() { stop(); }

void TerminalIOPipeline::start() { worker_->start(); }

bool TerminalIOPipeline::requestStop() { return worker_->requestStop(); }

bool TerminalIOPipeline::requestDrain(std::uint64_t deadlineNanoseconds)
{
    return worker_->requestDrain(deadlineNanoseconds);
}

void TerminalIOPipeline::stop()
{
    if (worker_->requestStop())
        worker_->waitForThreads(std::nullopt);
    sink_->detach();
}

bool TerminalIOPipeline::waitForThreads(std::optional<std::uint64_t> deadlineNanoseconds)
{
    return worker_->waitForThreads(deadlineNanoseconds);
}

std::uint64_t TerminalIOPipeline::uptimeNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

} // namespace vorlith
