/*
 * Runs a local tool as a child process and joins its pipes to a remote stream: remote bytes go to
 * its standard input, its standard output goes to the owner, and its standard error is parsed into
 * progress reports. State lives in a block shared by the bridge, two reader threads, an exit
 * thread and two serial queues, so that work can finish after the bridge is gone. The exit thread
 * leads the shutdown: it reaps the tool, wakes and joins the readers, then queues the last output
 * and the exit callback. The owner must report delivered output, or the reader stops at its limit.
 */
#include "app/features/zmodem/ZModemBridgeProcess.h"

#include "app/features/zmodem/ZModemProgressParser.h"
#include "common/BrokenPipe.h"
#include "common/Date.h"
#include "common/SerialQueue.h"
#include "common/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane {

namespace {

constexpr std::size_t readChunk = 65536;

// Resetting to -1 makes a second close do nothing. Without it, a repeated close could hit an
// unrelated descriptor that had since been given the same number.
void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// Held by shared pointer from the threads and queued items, so it outlives the bridge. Three locks
// split it: stateLock for the outcome and activity clock, childLock for the pid and its end,
// creditLock for the output limit. The reader threads are joined by the exit thread before it lets
// go of this block.
struct ZModemBridgeProcess::Shared {
    Shared() : writeQueue(std::string(writeQueueLabel)), outputQueue(std::string(outputQueueLabel)) {}
    ~Shared()
    {
        closeDescriptor(stdinFd);
        closeDescriptor(stdoutFd);
        closeDescriptor(stderrFd);
        closeDescriptor(endingFd);
    }

    // Terminates the tool unless it has already exited (and may have been reaped).
    void terminateTool()
    {
        // The exit thread reaps under the same lock, so the pid cannot be freed between the test
        // of `exited` and the kill.
        std::lock_guard guard(childLock);
        if (!exited && pid > 0)
            ::kill(pid, SIGTERM);
    }
    [[nodiscard]] bool toolRunning()
    {
        std::lock_guard guard(childLock);
        return !exited;
    }
    void noteActivity()
    {
        std::lock_guard guard(stateLock);
        lastActivity = monotonicSeconds();
    }
    // Readers and a blocked write stop waiting once the tool has ended.
    void signalEnding() const
    {
        // Nothing reads this counter back, so the descriptor stays readable and wakes each present
        // and later poll on it, not just the first.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(endingFd, &one, sizeof one);
    }

    // writeQueue and outputQueue are declared first: they go last, after work that uses the rest.
    SerialQueue writeQueue;
    SerialQueue outputQueue;
    ZModemProgressParser progressParser; // the standard-error reader's

    std::mutex stateLock;
    ZModemBridgeEndReason endReason = ZModemBridgeEndReason::none;
    // The idle clock starts here, so a tool that never says anything still times out.
    double lastActivity = monotonicSeconds();
    bool didFinish = false;
    bool acceptingRemoteBytes = true;
    // Raised when the tool ends; a watchdog check carrying an older number stops there.
    std::uint64_t watchdogGeneration = 0;
    double idleTimeout = 0;

    std::mutex childLock;
    pid_t pid = -1;
    bool exited = false;

    // Output read ahead of what the owner has passed on: the reader waits past the limit, so
    // the tool writes no faster than the remote side takes its bytes.
    std::mutex creditLock;
    std::condition_variable creditChanged;
    // Bytes read from the tool and not yet reported through outputDelivered.
    std::size_t outputInFlight = 0;
    bool ending = false;

    int stdinFd = -1; // the write end; touched on writeQueue only once started
    int stdoutFd = -1;
    int stderrFd = -1;
    int endingFd = -1;
    std::thread stdoutReader;
    std::thread stderrReader;
};

namespace {

// Reads until the end of the pipe or until the tool has ended; before each read, `mayRead`
// waits its turn (false: the tool has ended).
template <class MayRead, class Chunk>
void readUntilEnding(int fd, int endingFd, const MayRead& mayRead, const Chunk& chunk)
{
    std::string buffer(readChunk, '\0');
    for (;;) {
        if (!mayRead())
            return;
        // Waiting on both descriptors matters because a child of the tool may keep the pipe open,
        // and then the end of the pipe would not come when the tool ends.
        pollfd fds[2] = {{fd, POLLIN, 0}, {endingFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The end wins even when output is waiting too; for standard output, the exit step drains
        // what stays in the pipe.
        if (fds[1].revents)
            return;
        const auto n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            chunk(std::string(buffer.data(), static_cast<std::size_t>(n)));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return;
    }
}

// What is left in the pipe, read until its end or until the drain time is over.
std::string drain(int fd)
{
    std::string out;
    if (fd < 0)
        return out;
    std::string buffer(readChunk, '\0');
    // The deadline bounds the wait when another process still holds the write end and no end of
    // file comes.
    const double deadline = monotonicSeconds() + ZModemBridgeProcess::exitDrainSeconds;
    for (;;) {
        const double left = deadline - monotonicSeconds();
        if (left <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        // Rounded up to 1 ms: with 0.0004 s left the product truncates to 0, which would make poll
        // return at once instead of waiting.
        const int ready = ::poll(&pfd, 1, std::max(1, static_cast<int>(left * 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const auto n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            out.append(buffer.data(), static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return out;
}

// All of `bytes` to the tool's input; false when the tool closed it, or when the tool ended
// while the pipe was full.
bool writeToTool(int fd, int endingFd, std::string_view bytes)
{
    // Writing to a pipe whose reader is gone raises SIGPIPE, whose default action ends the whole
    // process. With it blocked, the write just fails with EPIPE, and the pending signal is
    // discarded below.
    blockBrokenPipeOnThisThread();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe is full. The wait also watches for the tool's end, so a write cannot hang on a
        // pipe that nobody will empty.
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {endingFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents)
                return false;
            continue;
        }
        if (errno == EPIPE)
            discardPendingBrokenPipe();
        return false;
    }
    return true;
}

// Follows the shell's convention: an exit with code 2 gives 2, and a death by SIGTERM (15) gives
// 128 + 15 = 143.
std::int32_t exitStatus(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return info.si_status;
    return 128 + info.si_status;
}

} // namespace

// Eight CAN bytes, then eight backspaces. ZModem takes a run of five CANs as an abort, so eight
// leave some to spare.
const std::string& ZModemBridgeProcess::cancelSequence()
{
    static const std::string sequence = std::string(8, '\x18') + std::string(8, '\x08');
    return sequence;
}

// The callbacks belong to the bridge and not to the shared state. Threads and queues reach them
// through a weak pointer, so no further callback starts once the last owner lets go.
ZModemBridgeProcess::ZModemBridgeProcess(Output onOutput, Progress onProgress, Exit onExit)
    : shared_(std::make_shared<Shared>()), onOutput_(std::move(onOutput)), onProgress_(std::move(onProgress)),
      onExit_(std::move(onExit))
{}

// Joins nothing, so it can run on any thread, including a reader that held the last reference
// during a callback. The exit thread still reaps the tool, but the exit callback is not called.
ZModemBridgeProcess::~ZModemBridgeProcess() { shared_->terminateTool(); }

std::shared_ptr<ZModemBridgeProcess> ZModemBridgeProcess::make(const std::string& executable,
                                                               const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& workingFolder,
                                                               Output onOutput, Progress onProgress, double idleTimeout,
                                                               Exit onExit)
{
    std::shared_ptr<ZModemBridgeProcess> bridge(
        new ZModemBridgeProcess(std::move(onOutput), std::move(onProgress), std::move(onExit)));
    // Must be set before start, which copies it into the threads. If start throws, no thread is
    // running yet, and the bridge is destroyed with its pid still -1, so nothing is signalled.
    bridge->weakSelf_ = bridge;
    bridge->start(executable, arguments, workingFolder, idleTimeout);
    return bridge;
}

void ZModemBridgeProcess::start(const std::string& executable, const std::vector<std::string>& arguments,
                                const std::optional<std::string>& workingFolder, double idleTimeout)
{
    auto& s = *shared_;
    s.idleTimeout = idleTimeout;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Works at any stage: ends not yet opened or already closed are -1 and are skipped.
    auto closeAll = [&] {
        for (int* pair : {in, out, err}) {
            closeDescriptor(pair[0]);
            closeDescriptor(pair[1]);
        }
    };
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        // Saved first, since the closes may overwrite errno.
        const int saved = errno;
        closeAll();
        throw std::system_error(saved, std::generic_category(), "cannot make the pipes of " + executable);
    }
    s.endingFd = ::eventfd(0, EFD_CLOEXEC);
    if (s.endingFd < 0) {
        const int saved = errno;
        closeAll();
        throw std::system_error(saved, std::generic_category(), "cannot start " + executable);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added. The pipe ends must be copied to 0, 1 and 2 before
    // everything from 3 up is closed; the copies do not inherit close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (workingFolder)
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder->c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The signal mask and ignored signals survive an exec. With an empty mask and default actions,
    // the tool can be ended by SIGTERM whatever this process has blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The raw pointers point into these strings, so `argv` must be complete before they are
    // collected and must live until the spawn returns.
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int spawnError = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The tool's ends must be closed here too: while this process held them, the readers would see
    // no end of file and a write would not fail after the tool closed its input.
    closeDescriptor(in[0]);
    closeDescriptor(out[1]);
    closeDescriptor(err[1]);
    if (spawnError != 0) {
        closeAll();
        throw std::system_error(spawnError, std::generic_category(), "cannot start " + executable);
    }
    // Only this side of the input waits without blocking; the tool's side stays as it is.
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    // Filled in before any thread starts, so the threads can read these fields without a lock.
    s.pid = pid;
    s.stdinFd = in[1];
    s.stdoutFd = out[0];
    s.stderrFd = err[0];

    const std::weak_ptr<ZModemBridgeProcess> weak = weakSelf_;
    const auto shared = shared_;
    s.stdoutReader = std::thread([shared, weak] {
        nameCurrentThread("zmodem-stdout");
        auto mayRead = [&shared] {
            std::unique_lock guard(shared->creditLock);
            // The limit is tested before the read, not after, so the total can pass it by almost
            // one chunk: one byte under the limit still allows a read of 65536 more.
            shared->creditChanged.wait(guard,
                                       [&] { return shared->ending || shared->outputInFlight < maxOutputInFlight; });
            return !shared->ending;
        };
        readUntilEnding(shared->stdoutFd, shared->endingFd, mayRead, [&](std::string bytes) {
            {
                // Counted before the chunk is queued. Otherwise the owner could report it
                // delivered first, the clamp in outputDelivered would drop that report, and the
                // credit would be lost for good.
                std::lock_guard guard(shared->creditLock);
                shared->outputInFlight += bytes.size();
            }
            shared->outputQueue.async([shared, weak, bytes = std::move(bytes)]() mutable {
                shared->noteActivity();
                if (auto self = weak.lock(); self && self->onOutput_)
                    self->onOutput_(std::move(bytes));
            });
        });
    });
    s.stderrReader = std::thread([shared, weak] {
        nameCurrentThread("zmodem-stderr");
        // Progress takes no credit and is reported straight from this thread, not through the
        // output queue, so its order relative to output is not fixed. This thread is joined before
        // the exit callback is queued, so no report follows it.
        readUntilEnding(
            shared->stderrFd, shared->endingFd, [] { return true; },
            [&](std::string bytes) {
                shared->noteActivity();
                auto report = shared->progressParser.consume(bytes);
                if (!report)
                    return;
                if (auto self = weak.lock(); self && self->onProgress_)
                    self->onProgress_(std::move(*report));
            });
    });

    // The watchdog's checks, on the output queue, until the tool has ended.
    if (idleTimeout > 0) {
        // A quarter of the timeout, but at least 0.25 s. A timeout of 30 s is checked every 7.5 s,
        // so a stall is noticed roughly 30 to 37.5 s after the last activity.
        const double period = std::max(0.25, idleTimeout / 4);
        auto check = std::make_shared<std::function<void(std::uint64_t)>>();
        *check = [weakShared = std::weak_ptr<Shared>(shared_), weak, period,
                  weakCheck = std::weak_ptr<std::function<void(std::uint64_t)>>(check)](std::uint64_t generation) {
            auto shared = weakShared.lock();
            auto again = weakCheck.lock();
            if (!shared || !again)
                return;
            bool stalled = false;
            {
                std::lock_guard guard(shared->stateLock);
                if (generation != shared->watchdogGeneration)
                    return;
                // Acts once: setting the reason makes this test fail in later checks. A transfer
                // already cancelled is left alone.
                if (!shared->didFinish && shared->endReason == ZModemBridgeEndReason::none
                    && monotonicSeconds() - shared->lastActivity >= shared->idleTimeout) {
                    shared->endReason = ZModemBridgeEndReason::timedOut;
                    shared->acceptingRemoteBytes = false;
                    stalled = true;
                }
            }
            // Done outside the lock, because the owner's callback may call back into write or
            // cancel, which take stateLock.
            if (stalled) {
                if (auto self = weak.lock(); self && self->onOutput_)
                    self->onOutput_(cancelSequence());
                shared->terminateTool();
            }
            // Queued again even after a stall; the chain ends when the tool's exit raises the
            // generation.
            shared->outputQueue.asyncAfter(period, [again, generation] { (*again)(generation); });
        };
        const auto generation = s.watchdogGeneration;
        // The check holds itself through the queued item only, so it goes with the queue.
        s.outputQueue.asyncAfter(period, [check, generation] { (*check)(generation); });
    }

    // The tool's end: seen without reaping first, so a terminate never reaches a reused pid.
    std::thread([shared, weak] {
        nameCurrentThread("zmodem-exit");
        siginfo_t info{};
        int waited = -1;
        // WNOWAIT leaves the ended tool as a zombie, which keeps its pid taken until the waitpid
        // below, under childLock.
        while ((waited = ::waitid(P_PID, static_cast<id_t>(shared->pid), &info, WEXITED | WNOWAIT)) != 0
               && errno == EINTR) {
        }
        {
            std::lock_guard guard(shared->childLock);
            shared->exited = true;
            while (::waitpid(shared->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        // A child reaped elsewhere has no status to report: never taken for success.
        const std::int32_t status = waited == 0 ? exitStatus(info) : -1;
        {
            std::lock_guard guard(shared->stateLock);
            shared->acceptingRemoteBytes = false;
            ++shared->watchdogGeneration;
        }
        // The readers can be waiting in two places, in poll or for credit, and each needs its own
        // wake-up. Both must come before the joins, or a join could wait forever.
        shared->signalEnding();
        {
            std::lock_guard guard(shared->creditLock);
            shared->ending = true;
        }
        shared->creditChanged.notify_all();
        shared->stdoutReader.join();
        shared->stderrReader.join();
        // Closed on the write queue, behind writes already queued, so the descriptor is not closed
        // under a running write.
        shared->writeQueue.async([shared] { closeDescriptor(shared->stdinFd); });
        // Queued after the reader is joined, so the drained rest follows every chunk the reader
        // queued, and the exit callback comes after all of the tool's output.
        shared->outputQueue.async([shared, weak, status] {
            auto rest = drain(shared->stdoutFd);
            auto self = weak.lock();
            if (!rest.empty() && self && self->onOutput_)
                self->onOutput_(std::move(rest));
            ZModemBridgeEndReason reason;
            {
                std::lock_guard guard(shared->stateLock);
                if (shared->didFinish)
                    return;
                shared->didFinish = true;
                // Stays `none` when the tool ended without a cancel or timeout, so the owner must
                // then judge by the status.
                reason = shared->endReason;
            }
            if (self && self->onExit_)
                self->onExit_(status, reason);
        });
    }).detach();
}

// Returns without waiting for the tool; the queue keeps the bytes in call order. Bytes given after
// the tool ended, a cancel, a timeout or a failed write are dropped.
void ZModemBridgeProcess::write(std::string bytes)
{
    if (bytes.empty() || !isAcceptingRemoteBytes())
        return;
    shared_->writeQueue.async([shared = shared_, bytes = std::move(bytes)] {
        // A completed write counts as activity, so an upload or download that only takes input
        // does not time out.
        if (shared->stdinFd >= 0 && writeToTool(shared->stdinFd, shared->endingFd, bytes)) {
            shared->noteActivity();
            return;
        }
        {
            // After a failed write the stream has a gap, so the transfer cannot go on: input is
            // closed and the tool is told to end. Writes still queued find -1 and come here too.
            std::lock_guard guard(shared->stateLock);
            shared->acceptingRemoteBytes = false;
        }
        closeDescriptor(shared->stdinFd);
        shared->terminateTool();
    });
}

void ZModemBridgeProcess::cancel(ZModemBridgeEndReason reason)
{
    {
        std::lock_guard guard(shared_->stateLock);
        // The first reason stays: a cancel after a timeout is still reported as timed out.
        if (shared_->endReason == ZModemBridgeEndReason::none)
            shared_->endReason = reason;
        shared_->acceptingRemoteBytes = false;
    }
    // Sent on the caller's thread and not through the output queue, so it may reach the owner
    // before chunks still queued. The exit callback comes later, once the tool has really ended.
    if (onOutput_)
        onOutput_(cancelSequence());
    shared_->terminateTool();
}

void ZModemBridgeProcess::outputDelivered(std::size_t bytes)
{
    {
        std::lock_guard guard(shared_->creditLock);
        // Clamped because the owner also receives bytes that were never counted, such as the
        // cancel sequence and the drained rest. With 100 in flight, a report of 116 gives 0
        // instead of wrapping the unsigned count to a huge value that would block the reader.
        shared_->outputInFlight -= std::min(bytes, shared_->outputInFlight);
    }
    shared_->creditChanged.notify_all();
}

bool ZModemBridgeProcess::isAcceptingRemoteBytes() const
{
    std::lock_guard guard(shared_->stateLock);
    return shared_->acceptingRemoteBytes;
}

} // namespace corvane
