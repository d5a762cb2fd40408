/*
 * Runs one child program at a time on a pseudo-terminal and reports its output and exit to a
 * delegate. A launch spawns the child, then hands the master to a reading pipeline, a duplicate of
 * it to a write channel, and the pid to a reaper on its own thread. All of them meet in one locked
 * session state, whose phase and generation decide whether a late event still counts. When the
 * reaper sees the exit, remaining output is drained first, then the write side closes, and only
 * then is the exit queued for the delegate. Blocking work and delegate calls are kept outside the
 * session lock.
 */
#include "Vorlith/io/LocalProcess.h"
#include "common/BrokenPipe.h"

#include "common/Log.h"
#include "common/PrivateFiles.h"

#include "Vorlith/base/ChildEnvironment.h"
#include "Vorlith/io/PseudoTerminalHelpers.h"
#include "common/ThreadName.h"
#include "common/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlith {

namespace {

// Writes one output dump as every private file is written: the directory must be a real
// directory of this user that nobody else may write to; the bytes go into an exclusively
// created 0600 file beside the dump, which is then renamed over it. 0 or the errno.
int writeOutputDump(const std::string& directory, const std::string& name, const std::uint8_t* bytes, std::size_t count)
{
    // The open descriptor pins the directory: the check, create, rename and unlink below all act
    // on this same folder even if its path is renamed meanwhile. O_NOFOLLOW refuses a symbolic
    // link as the last path component.
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno;
    struct stat info {};
    int error = ::fstat(folder, &info) != 0 ? errno : 0;
    // Mode 0755 passes; 0775 or 0777 gives EPERM, since group or others could then swap files in
    // the folder.
    if (error == 0 && (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        error = EPERM;
    // Unique within the process too: two processes may dump into one folder at once.
    static std::atomic<std::uint64_t> written{0};
    // For dump log-3, pid 812 and a first write this gives .log-3.tmp-812-1. It lies in the same
    // folder as the target, so the rename stays within one file system.
    const std::string temporary = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++written);
    const int fd = error != 0 ? -1
                              : ::openat(folder, temporary.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (error == 0 && fd < 0)
        error = errno;
    if (fd >= 0) {
        // The errno is saved before close, which could overwrite it.
        if (!corvane::writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes), count)))
            error = errno;
        ::close(fd);
        // Renaming only after every byte is written means a reader of the final name sees either
        // the old dump or the whole new one.
        if (error == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
            error = errno;
        // A failed write or rename leaves no temporary file behind; a dump that already existed
        // stays as it was.
        if (error != 0)
            ::unlinkat(folder, temporary.c_str(), 0);
    }
    ::close(folder);
    return error;
}

// Converts a delay in seconds to nanoseconds, clamped at both ends: 0.5 becomes 500,000,000.
std::chrono::nanoseconds secondsToDuration(double seconds)
{
    // Written as a negated comparison so that NaN also ends up as zero, along with zero and
    // negative values.
    if (!(seconds > 0))
        return std::chrono::nanoseconds(0);
    const double ns = seconds * 1e9;
    // Checked before the cast, because converting a double outside the int64 range is undefined.
    // Half the maximum leaves room to add the result to a clock's current time without overflow.
    if (ns >= 9.0e18)
        return std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max() / 2);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

// The phases in which the pid is still unreaped as far as the session knows. The exited phase is
// left out because the pid and master are cleared on entering it.
bool runsChild(LocalProcessPhase phase)
{
    return phase == LocalProcessPhase::running || phase == LocalProcessPhase::terminating;
}

} // namespace

// Owns one child's pid. Signals go out only while signalAllowed, under the lock; reaping
// clears it under the same lock, so no signal can reach a later process with the same id.
class LocalProcessChildReaper {
public:
    explicit LocalProcessChildReaper(pid_t pid) : pid(pid) {}

    // False when the child has already been reaped, in which case nothing is sent, or when kill
    // itself fails.
    bool signal(int sig)
    {
        std::lock_guard guard(lock);
        return signalAllowed && kill(pid, sig) == 0;
    }

    // Waits for the exit without reaping, then reaps under the lock. The raw wait status, or
    // none when it could not be collected.
    std::optional<int> waitForExit()
    {
        siginfo_t info{};
        int result;
        // WNOWAIT leaves the exited child as a zombie, so its pid cannot be reused yet. That
        // allows this long wait to run without the lock, and signal() keeps working meanwhile.
        while ((result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
        }
        std::optional<int> status;
        {
            // The child has already exited, so waitpid returns at once and the lock is held only
            // briefly.
            std::lock_guard guard(lock);
            if (result == 0) {
                int raw = 0;
                // Inside this block the name means the pid returned by waitpid and hides the
                // condition variable of the same name, which is notified further down.
                pid_t reaped;
                while ((reaped = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
                }
                if (reaped == pid)
                    status = raw;
            }
            // Cleared even when no status could be collected; otherwise waitUntilReaped without a
            // limit would never return.
            signalAllowed = false;
        }
        reaped.notify_all();
        return status;
    }

    // True once the child has been reaped, waiting at most `limit` (forever without one).
    bool waitUntilReaped(std::optional<std::chrono::nanoseconds> limit)
    {
        std::unique_lock guard(lock);
        if (!limit) {
            reaped.wait(guard, [&] { return !signalAllowed; });
            return true;
        }
        // On a timeout this returns the state of the condition at that moment, so a child reaped
        // just at the limit still counts as reaped.
        return reaped.wait_for(guard, *limit, [&] { return !signalAllowed; });
    }

    const pid_t pid;
    std::mutex lock;
    std::condition_variable reaped;
    bool signalAllowed = true;
};

// The write side to the child: writes run in issue order on the writer queue, each until all
// of its bytes are written (waiting for the non-blocking descriptor to accept more) or an
// error ends it. Closing abandons pending writes with ECANCELED. The descriptor is closed
// when the last pending write has finished.
class LocalProcessWriteChannel : public std::enable_shared_from_this<LocalProcessWriteChannel> {
public:
    using Done = std::function<void(int error, std::size_t written)>;

    // Takes ownership of the descriptor; the destructor closes it.
    LocalProcessWriteChannel(int fd, std::shared_ptr<corvane::SerialQueue> queue) : fd_(fd), queue_(std::move(queue))
    {
        // The pipe lets close() interrupt a writer blocked in poll. If it cannot be created, both
        // ends stay -1 and the writer polls the master alone.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead_ = fds[0];
            wakeWrite_ = fds[1];
        }
        // Shares the master's file status: the pipeline makes it non-blocking too.
        const int flags = fcntl(fd_, F_GETFL);
        if (flags >= 0)
            fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }

    // Each queued write holds a shared pointer to the channel, so this cannot run, and the
    // descriptor number cannot be reused, while a write is pending.
    ~LocalProcessWriteChannel()
    {
        for (int d : {fd_, wakeRead_, wakeWrite_})
            if (d >= 0)
                ::close(d);
    }

    // Returns at once; done is called on the writer queue with the errno, or 0, and the number of
    // bytes that went out, which may be more than zero on failure.
    void write(std::vector<std::uint8_t> data, Done done)
    {
        queue_->async([self = shared_from_this(), data = std::move(data), done = std::move(done)] {
            std::size_t written = 0;
            const int error = self->writeAll(data, written);
            done(error, written);
        });
    }

    // Only marks the channel closed and wakes the writer; the descriptor itself stays open until
    // the destructor. Further calls do nothing.
    void close()
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return;
        closed_ = true;
        if (wakeWrite_ >= 0) {
            const char one = 1;
            // The byte is never read back, so the read end stays readable and later polls return
            // at once too.
            [[maybe_unused]] auto n = ::write(wakeWrite_, &one, 1);
        }
    }

private:
    bool isClosed()
    {
        std::lock_guard guard(lock_);
        return closed_;
    }

    // Adds to the caller's count as it goes, so a partial result survives an error: if 4 of 10
    // bytes are out when the channel closes, it returns ECANCELED with written at 4.
    int writeAll(const std::vector<std::uint8_t>& data, std::size_t& written)
    {
        // A write failing with EPIPE also raises SIGPIPE, whose default action ends the whole
        // process, so this comes before the first write.
        corvane::blockBrokenPipeOnThisThread();
        while (written < data.size()) {
            if (isClosed())
                return ECANCELED;
            const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            // A return of zero sets no errno, so it is turned into EIO; retrying it could loop
            // without progress.
            const int error = n < 0 ? errno : EIO;
            if (error == EINTR)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
                // Waits without a timeout until the master accepts bytes or the wake pipe is
                // written. Without a wake pipe only the first entry is passed.
                if (poll(fds, wakeRead_ >= 0 ? 2 : 1, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    return errno;
                }
                // A master whose terminal side is closed reports a hang-up, never writability.
                if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT))
                    return EIO;
                // Goes back to the top of the loop, where a wake-up caused by close() is
                // recognised by isClosed().
                continue;
            }
            if (error == EPIPE)
                corvane::discardPendingBrokenPipe();
            return error;
        }
        return 0;
    }

    int fd_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::shared_ptr<corvane::SerialQueue> queue_;
    std::mutex lock_;
    bool closed_ = false;
};

std::string LocalProcessError::description() const
{
    switch (kind) {
    case Case::forkFailed: return "forkFailed(" + std::to_string(code) + ")";
    case Case::writeChannelFailed: return "writeChannelFailed(" + std::to_string(code) + ")";
    case Case::writeFailed:
        return "writeFailed(code: " + std::to_string(code) + ", bytesWritten: " + std::to_string(bytesWritten) + ")";
    case Case::alreadyRunning: return "alreadyRunning";
    case Case::notRunning: return "notRunning";
    }
    return "unknown";
}

void LocalProcessDelegate::launchFailed(LocalProcess&, const LocalProcessError& error)
{
    const std::string text = "\r\nProcess launch failed: " + error.description() + "\r\n";
    outputReceived(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::shared_ptr<LocalProcess> LocalProcess::create(std::weak_ptr<LocalProcessDelegate> delegate,
                                                   std::shared_ptr<corvane::SerialQueue> dispatchQueue,
                                                   bool directDelivery, DuplicateDescriptor duplicateDescriptor)
{
    auto process = std::make_shared<LocalProcess>(Token{}, std::move(delegate), std::move(dispatchQueue),
                                                  directDelivery, std::move(duplicateDescriptor));
    // The constructor cannot do this, because no shared pointer owns the object yet. The threads
    // and queued work started later use this weak reference so that they do not keep the process
    // alive.
    process->lifecycleReference.withLock([&](std::weak_ptr<LocalProcess>& ref) { ref = process; });
    return process;
}

std::shared_ptr<corvane::SerialQueue> LocalProcess::makeDeliveryQueue(std::shared_ptr<corvane::SerialQueue> queue)
{
    if (queue)
        return queue;
    return std::make_shared<corvane::SerialQueue>("org.corvane.Vorlith.local-process.delivery");
}

// Sets close-on-exec in the same step as duplicating, so a child forked by another thread in
// between cannot inherit the descriptor. The 0 is the lowest descriptor number allowed for the
// copy.
int LocalProcess::duplicateWithCloseOnExec(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// An empty duplicate function selects the default. The writer queue belongs to the process rather
// than to a channel, so writes of successive sessions run on the same queue.
LocalProcess::LocalProcess(Token, std::weak_ptr<LocalProcessDelegate> delegate,
                           std::shared_ptr<corvane::SerialQueue> queue, bool directDelivery,
                           DuplicateDescriptor duplicate)
    : duplicateDescriptor(duplicate ? std::move(duplicate) : DuplicateDescriptor(&duplicateWithCloseOnExec)),
      delegateReference(std::move(delegate)), dispatchQueue(makeDeliveryQueue(std::move(queue))),
      directDelivery(directDelivery), writeQueue(std::make_shared<corvane::SerialQueue>("vorlith-writer"))
{}

LocalProcess::~LocalProcess()
{
    // Takes the session out under the lock and works on the local copy, leaving an idle state
    // behind.
    auto old = session.withLock(
        [](LocalProcessSessionState& s) { return std::exchange(s, LocalProcessSessionState{}); });
    if (old.pipeline) {
        // Never wait here: this may run on the pipeline's own reader thread.
        std::thread([pipeline = std::move(old.pipeline)] { pipeline->stop(); }).detach();
    }
    if (old.reaper) {
        // Sent here rather than on the new thread, so the child is asked to end even before that
        // thread gets to run.
        old.reaper->signal(SIGTERM);
        // The child's reaper thread collects it; escalate when SIGTERM is not enough.
        std::thread([reaper = old.reaper, channel = old.writeChannel,
                     delay = secondsToDuration(old.killEscalationDelay)] {
            corvane::nameCurrentThread("vorlith-child-reaper");
            if (!reaper->waitUntilReaped(delay))
                reaper->signal(SIGKILL);
            reaper->waitUntilReaped(std::nullopt);
            if (channel)
                channel->close();
        }).detach();
    } else if (old.writeChannel) {
        old.writeChannel->close();
    }
}

int LocalProcess::childfd()
{
    return session.withLock([](LocalProcessSessionState& s) { return s.childfd; });
}

pid_t LocalProcess::shellPid()
{
    return session.withLock([](LocalProcessSessionState& s) { return s.shellPid; });
}

double LocalProcess::drainTimeout()
{
    return session.withLock([](LocalProcessSessionState& s) { return s.drainTimeout; });
}

void LocalProcess::setDrainTimeout(double seconds)
{
    // Read when the child exits, so a change also applies to a child that is already running.
    session.withLock([&](LocalProcessSessionState& s) { s.drainTimeout = seconds; });
}

double LocalProcess::killEscalationDelay()
{
    return session.withLock([](LocalProcessSessionState& s) { return s.killEscalationDelay; });
}

void LocalProcess::setKillEscalationDelay(double seconds)
{
    // Used only when the process object is destroyed; requestTermination does not escalate.
    session.withLock([&](LocalProcessSessionState& s) { s.killEscalationDelay = seconds; });
}

std::optional<std::set<std::uint8_t>> LocalProcess::activeControlCharacters()
{
    return session.withLock([](LocalProcessSessionState& s) -> std::optional<std::set<std::uint8_t>> {
        // The phase alone is not enough: pipelineEnded clears the master while the child may still
        // count as running.
        if (!runsChild(s.phase) || s.childfd < 0)
            return std::nullopt;
        return PseudoTerminalHelpers::activeControlCharacters(s.childfd);
    });
}

// Includes the exited phase, in which the child is gone but its last output is still being
// drained; childfd() and shellPid() are already cleared by then.
bool LocalProcess::isChildActive()
{
    return session.withLock(
        [](LocalProcessSessionState& s) { return runsChild(s.phase) || s.phase == LocalProcessPhase::exited; });
}

// True from the moment an exit or launch failure is ready to be reported until its turn on the
// delivery queue. A launch is refused during that time.
bool LocalProcess::isReportPending()
{
    return session.withLock([](LocalProcessSessionState& s) { return s.phase == LocalProcessPhase::windingDown; });
}

void LocalProcess::setLoggingDirectory(std::optional<std::string> path)
{
    session.withLock([&](LocalProcessSessionState& s) {
        s.loggingDirectory = std::move(path);
        s.logFileCounter = 0;
    });
}

void LocalProcess::setDebugIO(bool on)
{
    session.withLock([&](LocalProcessSessionState& s) { s.debugIO = on; });
}

bool LocalProcess::resizeWindow(const winsize& size)
{
    // Under the state lock, so the master cannot be closed underneath the call.
    return session.withLock([&](LocalProcessSessionState& s) {
        return runsChild(s.phase) && s.childfd >= 0 && ioctl(s.childfd, TIOCSWINSZ, &size) == 0;
    });
}

// Claims the session, builds the argument list, spawns the child, and then installs the channel,
// reaper and pipeline in an order that loses neither output nor the exit. Each failure after the
// claim goes through recordLaunchFailure, which releases it again.
std::optional<LocalProcessError> LocalProcess::launch(const std::string& executable,
                                                      const std::vector<std::string>& arguments,
                                                      std::optional<std::vector<std::string>> environment,
                                                      std::optional<std::string> programName,
                                                      std::optional<std::string> startDirectory, bool reportFailure)
{
    // Testing and changing the phase under one lock lets only one of several simultaneous launches
    // through. A refused launch is not reported to the delegate, whatever reportFailure says,
    // because the session belongs to the other launch.
    const bool accepted = session.withLock([](LocalProcessSessionState& s) {
        if (s.phase != LocalProcessPhase::idle)
            return false;
        s.phase = LocalProcessPhase::starting;
        return true;
    });
    if (!accepted)
        return LocalProcessError::alreadyRunning();

    // Stays all zero when the delegate is gone.
    winsize size{};
    if (auto delegate = delegateReference.load().lock())
        size = delegate->currentWindowSize();

    std::vector<std::string> argv;
    std::vector<std::string> env;
    try {
        // With programName "-zsh", executable "/bin/zsh" and the argument "-l", the child sees
        // "-zsh", "-l" while the path still selects the program.
        argv.push_back(programName.value_or(executable));
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        env = environment ? std::move(*environment) : childEnvironment("xterm-256color", true);
    } catch (const std::bad_alloc&) {
        return recordLaunchFailure(LocalProcessError::forkFailed(ENOMEM), reportFailure);
    }

    // C strings end at the first NUL: a path or argument holding one would silently run
    // something other than what was asked for.
    const auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (hasNul(executable) || (startDirectory && hasNul(*startDirectory))
        || std::any_of(argv.begin(), argv.end(), hasNul) || std::any_of(env.begin(), env.end(), hasNul))
        return recordLaunchFailure(LocalProcessError::forkFailed(EINVAL), reportFailure);

    int spawnError = 0;
    const auto spawned = PseudoTerminalHelpers::spawnInPseudoTerminal(executable, argv, env, startDirectory, size,
                                                                      spawnError);
    if (!spawned)
        return recordLaunchFailure(LocalProcessError::forkFailed(spawnError), reportFailure);

    const int duplicate = duplicateDescriptor(spawned->master);
    if (duplicate < 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        close(spawned->master);
        auto reaper = std::make_shared<LocalProcessChildReaper>(spawned->pid);
        reaper->signal(SIGKILL);
        // The child was never put into the session, so no exit is reported for it; the thread
        // merely collects it so that no zombie remains.
        startReaperThread(reaper, std::nullopt);
        return recordLaunchFailure(LocalProcessError::writeChannelFailed(error), reportFailure);
    }
    auto channel = std::make_shared<LocalProcessWriteChannel>(duplicate, writeQueue);
    auto reaper = std::make_shared<LocalProcessChildReaper>(spawned->pid);

    std::uint64_t generation = 0;
    bool terminateRequested = false;
    std::shared_ptr<LocalProcessWriteChannel> previousChannel;
    session.withLock([&](LocalProcessSessionState& s) {
        generation = ++s.generation;
        // A termination requested during the start had no pid to signal. It is picked up here and
        // reset, so that it does not carry over to the next launch.
        terminateRequested = std::exchange(s.terminateRequestedDuringStart, false);
        s.phase = terminateRequested ? LocalProcessPhase::terminating : LocalProcessPhase::running;
        s.shellPid = spawned->pid;
        s.childfd = spawned->master;
        previousChannel = std::exchange(s.writeChannel, channel);
        s.reaper = reaper;
    });
    // Released outside the lock, since dropping the last reference closes descriptors.
    previousChannel.reset();

    auto pipeline = TerminalIOPipeline::create(spawned->master, weak_from_this());
    // Must come before start(): pipelineOutput ignores a pipeline that is not the session's, so
    // the first output would be lost.
    session.withLock([&](LocalProcessSessionState& s) { s.pipeline = pipeline; });
    pipeline->start();

    // Started after the pipeline is stored, so handleChildExit finds it and can drain it. A child
    // that has already exited waits as a zombie, so its exit is not missed.
    startReaperThread(reaper, generation);

    // If the child has been reaped by now, the reaper refuses the signal.
    if (terminateRequested)
        reaper->signal(SIGTERM);
    return std::nullopt;
}

void LocalProcess::startReaperThread(std::shared_ptr<LocalProcessChildReaper> reaper,
                                     std::optional<std::uint64_t> generation)
{
    // Waits from the start on: the child's exit wakes it (in place of a process event source).
    auto lifecycle = lifecycleReference.load();
    std::thread([reaper = std::move(reaper), lifecycle = std::move(lifecycle), generation] {
        corvane::nameCurrentThread("vorlith-child-reaper");
        const auto status = reaper->waitForExit();
        // No generation means that the child belongs to no session and only had to be collected.
        if (!generation)
            return;
        if (auto process = lifecycle.lock())
            process->handleChildExit(*generation, status);
    }).detach();
}

// Without a report the session is idle again at once. With one it stays in windingDown until the
// delivery queue gets to it, so no new launch can slip in before the report.
LocalProcessError LocalProcess::recordLaunchFailure(const LocalProcessError& error, bool report)
{
    const auto generation = session.withLock([&](LocalProcessSessionState& s) {
        s.terminateRequestedDuringStart = false;
        s.phase = report ? LocalProcessPhase::windingDown : LocalProcessPhase::idle;
        return ++s.generation;
    });
    if (report) {
        dispatchQueue->async([lifecycle = lifecycleReference.load(), generation, error] {
            auto process = lifecycle.lock();
            if (!process)
                return;
            // The session is idle before the delegate is called, so the delegate may launch again
            // from within the callback.
            if (!process->finishWindingDown(generation))
                return;
            if (auto delegate = process->delegateReference.load().lock())
                delegate->launchFailed(*process, error);
        });
    }
    return error;
}

// Runs on the reaper thread, after the child has been reaped. It moves the session from running or
// terminating through exited to windingDown.
void LocalProcess::handleChildExit(std::uint64_t generation, std::optional<int> status)
{
    std::shared_ptr<TerminalIOPipeline> pipeline;
    double drain = 0;
    const bool current = session.withLock([&](LocalProcessSessionState& s) {
        if (s.generation != generation || !runsChild(s.phase))
            return false;
        s.phase = LocalProcessPhase::exited;
        // The pid may be reused from now on, and clearing the master stops resizes and control
        // character queries.
        s.childfd = -1;
        s.shellPid = 0;
        drain = s.drainTimeout;
        pipeline = s.pipeline;
        return true;
    });
    if (!current)
        return;

    if (pipeline) {
        const std::uint64_t now = TerminalIOPipeline::uptimeNanoseconds();
        const auto span = static_cast<std::uint64_t>(secondsToDuration(drain).count());
        // Saturates instead of wrapping around, as a wrapped deadline would lie in the past. With
        // now at 10 s and a drain of 0.5 s, the deadline is 10.5 s of uptime.
        const std::uint64_t deadline = span > std::numeric_limits<std::uint64_t>::max() - now
                                           ? std::numeric_limits<std::uint64_t>::max()
                                           : now + span;
        // Done without the session lock, because the reader takes that lock in pipelineOutput to
        // deliver the remaining chunks. It also has to precede resetting the session's pipeline,
        // after which those chunks would be dropped.
        if (pipeline->requestDrain(deadline))
            pipeline->waitForThreads(deadline);
        pipeline->detachSink();
    }

    std::optional<std::int32_t> exitCode;
    // A child that calls exit(3) yields 3; one ended by SIGKILL yields none.
    if (status && WIFEXITED(*status))
        exitCode = WEXITSTATUS(*status);

    std::shared_ptr<LocalProcessWriteChannel> channel;
    const bool stillCurrent = session.withLock([&](LocalProcessSessionState& s) {
        // The lock was released during the drain, so the state is checked again before it is taken
        // apart.
        if (s.generation != generation || s.phase != LocalProcessPhase::exited)
            return false;
        s.pipeline.reset();
        s.reaper.reset();
        channel = std::move(s.writeChannel);
        s.writeChannel.reset();
        s.phase = LocalProcessPhase::windingDown;
        return true;
    });
    if (!stillCurrent)
        return;
    // Writes still pending end with ECANCELED, and their completions run on the writer queue.
    if (channel)
        channel->close();
    pipeline.reset();

    // Uses the queue that also carries output without direct delivery, so the exit comes after the
    // chunks already handed over there.
    dispatchQueue->async([lifecycle = lifecycleReference.load(), generation, exitCode] {
        if (auto process = lifecycle.lock())
            process->deliverExit(generation, exitCode);
    });
}

// Back to idle when the session is still the one winding down for this generation.
bool LocalProcess::finishWindingDown(std::uint64_t generation)
{
    return session.withLock([&](LocalProcessSessionState& s) {
        if (s.generation != generation || s.phase != LocalProcessPhase::windingDown)
            return false;
        s.phase = LocalProcessPhase::idle;
        return true;
    });
}

void LocalProcess::deliverExit(std::uint64_t generation, std::optional<std::int32_t> exitCode)
{
    // Becoming idle first lets the delegate start the next child from within childExited.
    if (!finishWindingDown(generation))
        return;
    if (auto delegate = delegateReference.load().lock())
        delegate->childExited(*this, exitCode);
}

void LocalProcess::requestTermination()
{
    // Only picks the reaper under the session lock; the signal goes out after it is released.
    // Repeated calls while terminating send SIGTERM again, and calls when idle, exited or winding
    // down do nothing.
    const auto reaper = session.withLock([](LocalProcessSessionState& s) -> std::shared_ptr<LocalProcessChildReaper> {
        switch (s.phase) {
        case LocalProcessPhase::running: s.phase = LocalProcessPhase::terminating; return s.reaper;
        case LocalProcessPhase::terminating: return s.reaper;
        case LocalProcessPhase::starting: s.terminateRequestedDuringStart = true; return nullptr;
        default: return nullptr;
        }
    });
    if (reaper)
        reaper->signal(SIGTERM);
}

void LocalProcess::send(std::span<const std::uint8_t> bytes)
{
    send(bytes, [](const SendResult& result) {
        // Only failed writes are logged; sending without a child is dropped silently here.
        if (const auto* error = std::get_if<LocalProcessError>(&result);
            error && error->kind == LocalProcessError::Case::writeFailed)
            corvane::systemLogf("Error writing data to the child, errno=%d", error->code);
    });
}

void LocalProcess::send(std::span<const std::uint8_t> bytes, SendCompletion completion)
{
    std::shared_ptr<LocalProcessWriteChannel> channel;
    bool debug = false;
    // The shared pointer keeps the channel usable after the lock is released. If the child exits
    // in between, the write completes with ECANCELED.
    session.withLock([&](LocalProcessSessionState& s) {
        if (runsChild(s.phase) && s.writeChannel) {
            channel = s.writeChannel;
            debug = s.debugIO;
        }
    });
    if (!channel) {
        completion(LocalProcessError::notRunning());
        return;
    }
    // Comes after the channel check, so an empty send without a child still gives notRunning.
    if (bytes.empty()) {
        completion(std::size_t{0});
        return;
    }
    // Numbers start at 0 and are used up only by sends that really reach the queue.
    const std::size_t id = counters.withLock([](LocalProcessCounters& c) { return c.sendCount++; });
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    if (debug) {
        std::string list;
        // The bytes 27, 91, 65 are logged as "27, 91, 65".
        for (auto b : data)
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        corvane::systemLogf("[SEND-%zu] Queuing data to client: [%s]", id, list.c_str());
    }
    const std::size_t requested = data.size();
    channel->write(std::move(data), [lifecycle = lifecycleReference.load(), id, requested,
                                     completion = std::move(completion)](int error, std::size_t written) {
        // The process may be gone by now; then the counters and the log are skipped, but the
        // completion still runs.
        if (auto process = lifecycle.lock()) {
            const auto total = process->counters.withLock([&](LocalProcessCounters& c) {
                // Bytes of a write that failed part-way count as well.
                c.totalWritten += written;
                return c.totalWritten;
            });
            if (process->session.withLock([](LocalProcessSessionState& s) { return s.debugIO; }))
                corvane::systemLogf("[SEND-%zu] completed bytes=%zu", id, total);
        }
        if (error != 0)
            completion(LocalProcessError::writeFailed(error, std::min(written, requested)));
        else
            completion(requested);
    });
}

// Called with a chunk that is valid only during the call. Takes what it needs under the lock, then
// logs, dumps and delivers without it.
void LocalProcess::pipelineOutput(TerminalIOPipeline& pipeline, const std::uint8_t* bytes, std::size_t count)
{
    std::optional<std::string> dumpDirectory;
    std::string dumpName;
    std::optional<std::size_t> debugTotal;
    const bool current = session.withLock([&](LocalProcessSessionState& s) {
        // Drops chunks from a pipeline that is not, or no longer, the session's, so output of an
        // earlier child cannot mix with that of the next.
        if (s.pipeline.get() != &pipeline)
            return false;
        // Chunks read while debugging is off are not added to the total.
        if (s.debugIO) {
            s.totalRead += count;
            debugTotal = s.totalRead;
        }
        if (s.loggingDirectory) {
            dumpDirectory = *s.loggingDirectory;
            // The number is taken under the lock, so two chunks never get the same name unless the
            // logging directory is set again.
            dumpName = "log-" + std::to_string(s.logFileCounter++);
        }
        return true;
    });
    if (!current)
        return;
    if (debugTotal)
        corvane::systemLogf("[READ] count=%zu received from host total=%zu", count, *debugTotal);
    if (dumpDirectory) {
        // A failed dump is only logged; the chunk still reaches the delegate.
        if (const int error = writeOutputDump(*dumpDirectory, dumpName, bytes, count); error != 0)
            corvane::systemLogf("Got error while logging data dump to %s: %s",
                                (*dumpDirectory + "/" + dumpName).c_str(), std::strerror(error));
    }

    auto delegate = delegateReference.load().lock();
    if (delegate && directDelivery) {
        if (auto* borrowed = dynamic_cast<LocalProcessBorrowedDataDelegate*>(delegate.get())) {
            borrowed->borrowedOutputReceived(bytes, count);
            return;
        }
    }
    // From here on the delegate receives a vector of its own, so it may keep the bytes after the
    // reader has moved on.
    std::vector<std::uint8_t> copy(bytes, bytes + count);
    if (directDelivery) {
        if (delegate)
            delegate->outputReceived(std::move(copy));
        return;
    }
    // Dropped before waiting, so a blocked reader does not keep the delegate alive. It is looked
    // up again on the queue, and the chunk is discarded if it is gone.
    delegate.reset();
    // The reader waits for the consumer: a slow consumer slows the child down.
    dispatchQueue->sync([&] {
        if (auto target = delegateReference.load().lock())
            target->outputReceived(std::move(copy));
    });
}

// Only forgets the master; the phase stays as it is, because the exit is reported through the
// reaper thread. The write channel has its own duplicate and is not touched.
void LocalProcess::pipelineEnded(TerminalIOPipeline& pipeline)
{
    session.withLock([&](LocalProcessSessionState& s) {
        if (s.pipeline.get() == &pipeline)
            s.childfd = -1;
    });
}

} // namespace vorlith
