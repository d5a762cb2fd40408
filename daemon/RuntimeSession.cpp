/*
 * Starts a child process on a pseudo-terminal and holds the session state around it from launch to
 * destruction. A launch has two halves: the private constructor checks the request, prepares the
 * agent context and forks, then completeLaunch judges the child's report and takes over the
 * terminal. The public constructor runs both halves and waits in between, while beginLaunch
 * returns after the first so that a caller's loop can do the waiting. Until the second half
 * succeeds, spawn_ holds the launch and fd_ stays -1.
 */
#include "daemon/RuntimeSession.h"

#include "daemon/PtyShim.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <map>
#include <memory>
#include <new>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

// Owned zero-terminated copies for the spawn; all freed together.
class StringArray {
public:
    // The pointers stay valid while owned_ grows, because moving a unique_ptr does not move the
    // array it owns.
    void add(const std::string& text)
    {
        auto copy = std::unique_ptr<char[]>(new (std::nothrow) char[text.size() + 1]);
        if (!copy)
            fail(RuntimeFailure::resourceLimit);
        std::copy(text.begin(), text.end(), copy.get());
        copy[text.size()] = '\0';
        pointers_.push_back(copy.get());
        owned_.push_back(std::move(copy));
    }
    char* const* terminated()
    {
        // Call this once, after the last add: a later add would put its pointer behind the null,
        // where the reader of the array has already stopped.
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::unique_ptr<char[]>> owned_;
    std::vector<char*> pointers_;
};

} // namespace

// Leaves the object with a forked child whose launch is still undecided. running() is already true
// here, since exitStatus_ is empty.
RuntimeSession::RuntimeSession(Deferred, const Uuid& id, const TerminalRuntimeLaunch& launch,
                               const std::string& nativeRoot, TerminalSessionEventStore& events,
                               TerminalAttentionStore& attention)
    : id_(id), directory_(launch.directory), journal_(journalCapacity, Uuid::random()), attention_(attention),
      reminderPolicy_(launch.reminderPolicy.value_or(TerminalReminderPolicy())), events_(events)
{
    if (!launch.isAcceptable())
        fail(RuntimeFailure::invalidRequest);
    // A name holding '=' would be split in the wrong place: "A=B" with value "c" becomes "A=B=c",
    // which reads as A with value "B=c".
    for (const auto& [name, value] : launch.environment)
        if (name.empty() || name.find('=') != std::string::npos)
            fail(RuntimeFailure::invalidRequest);

    // Prepared before the fork because its path has to be in the child's environment.
    const std::string contextPath = nativeAgentContext_.prepare(id_, nativeRoot);
    try {
        // Sorted by name; the two context variables replace any given values.
        std::map<std::string, std::string> environment(launch.environment.begin(), launch.environment.end());
        environment["CORVANE_AGENT_CONTEXT"] = contextPath;
        environment["BREVIK_AGENT_CONTEXT"] = contextPath;
        StringArray argv;
        // Only argv[0] takes the given name; the spawn below still gets launch.executable as the
        // program.
        argv.add(launch.executableName.value_or(launch.executable));
        for (const auto& argument : launch.arguments)
            argv.add(argument);
        StringArray envp;
        for (const auto& [name, value] : environment)
            envp.add(name + "=" + value);
        spawn_ = beginPtySpawn(launch.executable.c_str(), argv.terminated(), envp.terminated(),
                               launch.directory.c_str(), static_cast<int>(launch.columns),
                               static_cast<int>(launch.rows));
        if (!spawn_)
            fail(RuntimeFailure::processLaunchFailed);
        // Dividing by 1000.0 keeps the fraction: 1500 ms would give 1.5 seconds.
        launchDeadline_ = monotonicSeconds() + ptySpawnReportMilliseconds / 1000.0;
        pid_ = spawn_->pid;
        columns_ = launch.columns;
        rows_ = launch.rows;
    } catch (...) {
        nativeAgentContext_.invalidate();
        throw;
    }
}

RuntimeSession::RuntimeSession(const Uuid& id, const TerminalRuntimeLaunch& launch, const std::string& nativeRoot,
                               TerminalSessionEventStore& events, TerminalAttentionStore& attention)
    : RuntimeSession(Deferred{}, id, launch, nativeRoot, events, attention)
{
    pollfd entry{spawn_->report, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, ptySpawnReportMilliseconds);
    } while (ready < 0 && errno == EINTR);
    try {
        // Both a timeout (0) and a failed poll (negative) count as timed out.
        completeLaunch(ready <= 0);
    } catch (...) {
        // A throwing constructor leaves the caller no object to ask about unreapedChild, so the
        // child is reaped here, blocking until it ends. The destructor still runs after this, as
        // the delegated constructor had finished.
        while (unreapedChild_ && ::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw;
    }
}

std::unique_ptr<RuntimeSession> RuntimeSession::beginLaunch(const Uuid& id, const TerminalRuntimeLaunch& launch,
                                                            const std::string& nativeRoot,
                                                            TerminalSessionEventStore& events,
                                                            TerminalAttentionStore& attention)
{
    return std::unique_ptr<RuntimeSession>(new RuntimeSession(Deferred{}, id, launch, nativeRoot, events, attention));
}

void RuntimeSession::completeLaunch(bool timedOut)
{
    // A repeated call does nothing. spawn_ is reset before the result is judged, so neither a
    // second call nor the destructor finishes a failed launch again.
    if (!spawn_)
        return;
    const int master = finishPtySpawn(*spawn_, timedOut, &unreapedChild_);
    spawn_.reset();
    if (master < 0) {
        // Any value here makes running() false.
        exitStatus_ = -1; // killed by the shim
        nativeAgentContext_.invalidate();
        fail(RuntimeFailure::processLaunchFailed);
    }
    fd_ = master;
}

RuntimeSession::~RuntimeSession()
{
    // A session dropped between beginLaunch and completeLaunch still has its spawn to settle.
    if (spawn_)
        finishPtySpawn(*spawn_, true);
    closeTerminal();
}

void RuntimeSession::closeTerminal()
{
    if (fd_ >= 0)
        ::close(fd_);
    // -1 is what input, flushInput and resize test for, and it keeps a repeated call from closing
    // a descriptor number that has since been reused.
    fd_ = -1;
}

// A plain copy of the current fields: a child's exit or a lapsed lease shows up only after
// refresh() has noticed it.
TerminalRuntimeSessionInfo RuntimeSession::info() const
{
    TerminalRuntimeSessionInfo info;
    info.id = id_;
    info.revision = revision_;
    info.pid = pid_;
    info.generation = journal_.generation();
    info.controlEpoch = controlEpoch_;
    info.directory = directory_;
    info.running = running();
    info.exitStatus = exitStatus_;
    info.columns = columns_;
    info.rows = rows_;
    info.outputOffset = journal_.cursor().offset;
    info.controlOwner = owner_;
    info.nextInputSequence = nextInputSequence_;
    info.agent = agentMonitor_.snapshot;
    info.controlExpiresAt = leaseExpiresAt_;
    info.outputRevision = outputRevision_;
    const auto& commands = commandLedger_.commands();
    // Keeps the newest commands, in order: with 5 commands and a maximum of 3, the copy would
    // start at index 2.
    const std::size_t keep = std::min<std::size_t>(commands.size(),
                                                   TerminalRuntimeCommandLedger::maximumProjectedCommands);
    info.commands = std::vector<TerminalRuntimeCommandInfo>(commands.end() - static_cast<std::ptrdiff_t>(keep),
                                                            commands.end());
    info.reminderPolicy = reminderPolicy_;
    return info;
}

} // namespace corvane
