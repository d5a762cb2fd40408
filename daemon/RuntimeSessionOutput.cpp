// Output, exit, close, agent changes and reminders of a session.
#include "daemon/RuntimeSession.h"

#include "common/Log.h"
#include "daemon/PtyShim.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace corvane {

std::size_t RuntimeSession::outputRoom() const
{
    if (!heldFrom_)
        return maximumReadBytes;
    const std::uint64_t end = journal_.cursor().offset;
    // Output already evicted is lost to the reader anyway; only what the ring still holds counts.
    const std::uint64_t held = std::min<std::uint64_t>(end - std::min(*heldFrom_, end),
                                                       static_cast<std::uint64_t>(journal_.retainedBytes()));
    const auto capacity = static_cast<std::uint64_t>(journalCapacity);
    return held >= capacity ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(capacity - held, maximumReadBytes));
}

std::size_t RuntimeSession::readOutput(std::size_t limit)
{
    char buffer[readChunkBytes];
    std::size_t left = std::min({limit, outputRoom(), maximumReadBytes});
    std::size_t moved = 0;
    while (left > 0 && fd_ >= 0) {
        // A Linux pty hands out at most a few KiB per read, so one chunk is gathered from as
        // many reads as it takes to fill it or to drain the terminal.
        const std::size_t want = std::min(left, sizeof buffer);
        std::size_t filled = 0;
        bool ended = false;
        bool drained = false;
        bool flushed = false;
        while (filled < want) {
            const ssize_t n = ::read(fd_, buffer + filled, want - filled);
            if (n > 0) {
                filled += static_cast<std::size_t>(n);
                flushed = false;
            } else if (n < 0 && (errno == EAGAIN || errno == EIO) && !flushed && pendingInKernel()) {
                // The terminal's queue was moved into its read buffer: read on. EIO too, as the
                // kernel can report the child's side closed before its last output is readable.
                flushed = true;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                drained = true;
                break;
            } else {
                // End of file, or a hard error (EIO once the child side is gone).
                ended = true;
                break;
            }
        }
        if (filled > 0)
            acceptChunk(std::string_view(buffer, filled));
        moved += filled;
        left -= filled;
        if (ended) {
            closeTerminal();
            if (exitStatus_)
                finishRunningCommand(TerminalCommandLifecycleState::completedUnknownStatus);
            return moved;
        }
        if (drained)
            return moved;
    }
    return moved;
}

// The line discipline's read buffer holds only a few KiB and is refilled by a kernel worker;
// a read that races the worker finds it empty while more output is queued. Polling the
// terminal waits for that worker, so a zero-timeout poll tells the two cases apart.
bool RuntimeSession::pendingInKernel() const
{
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

void RuntimeSession::acceptChunk(std::string_view chunk)
{
    const std::uint64_t at = journal_.cursor().offset;
    journal_.append(chunk);
    const auto now = Date::now();
    const auto bells = bellParser_.accept(chunk);
    if (bells > 0 && reminderPolicy_.allowsBell(agentMonitor_.snapshot, hasSemanticItem())) {
        TerminalAttentionTerminalContext context(TerminalAttentionTerminalContext::Kind::bell, journal_.generation(),
                                                 std::nullopt, std::nullopt, false);
        context.occurrences = static_cast<std::int64_t>(bells);
        (void)attention_.recordTerminal(context, id_, now);
    }
    for (const auto& command : commandLedger_.accept(chunk, at, journal_.generation(), now))
        publishCommand(command);
    ++revision_;
    ++outputRevision_;
    events_.publish(id_, TerminalSessionEventKind::outputChanged, now, {.revision = outputRevision_});
}

bool RuntimeSession::hasSemanticItem() const
{
    for (const auto& item : attention_.activeItems())
        if (item.tabID == id_ && item.instanceID && item.source == TerminalAgentSource::integration)
            return true;
    return false;
}

void RuntimeSession::finishRunningCommand(TerminalCommandLifecycleState state)
{
    if (auto finished = commandLedger_.finish(state, std::nullopt, Date::now()))
        publishCommand(*finished);
}

void RuntimeSession::publishCommand(const TerminalRuntimeCommandInfo& command)
{
    ++revision_;
    const auto kind = command.endedAt ? TerminalSessionEventKind::commandFinished
                                      : TerminalSessionEventKind::commandStarted;
    events_.publish(id_, kind, Date::now(), {.commandID = command.id, .commandState = command.state});
    if (!command.endedAt)
        return;
    recordCommandReminder(command);
    updateAgent([&](TerminalAgentMonitor& monitor) { monitor.endObservedRun(command.id, Date::now()); });
}

void RuntimeSession::recordCommandReminder(const TerminalRuntimeCommandInfo& command)
{
    if (!command.endedAt)
        return;
    const auto evidence = commandLedger_.evidence().find(command.id);
    if (evidence == commandLedger_.evidence().end())
        return;
    const double duration = std::max(0.0, command.endedAt->secondsSince(command.startedAt));
    if (!reminderPolicy_.allowsCommand(command.state, duration, evidence->second.isLowInformation,
                                       evidence->second.hasErrorSignal))
        return;
    const TerminalAttentionTerminalContext context(TerminalAttentionTerminalContext::Kind::commandFinished, command.id,
                                                   command.id, command.exitCode,
                                                   command.state == TerminalCommandLifecycleState::failed);
    (void)attention_.recordTerminal(context, id_, Date::now());
}

void RuntimeSession::recordProcessExit(std::optional<int> status)
{
    if (!reminderPolicy_.processExits)
        return;
    const TerminalAttentionTerminalContext context(TerminalAttentionTerminalContext::Kind::processExited,
                                                   journal_.generation(), std::nullopt, status,
                                                   status.has_value() && *status != 0);
    (void)attention_.recordTerminal(context, id_, Date::now());
}

void RuntimeSession::refresh()
{
    updateAgent([](TerminalAgentMonitor& monitor) { monitor.expire(Date::now()); });
    if (owner_ && monotonicSeconds() >= leaseDeadline_)
        releaseControl();
    if (!running())
        return;
    int status = 0;
    const int polled = corvane_pty_poll_exit(pid_, &status);
    if (polled == 1)
        recordExit(status, true);
    else if (polled < 0 && errno == ECHILD)
        recordExit(std::nullopt, false);
}

// The exit is recorded whichever comes second of the terminal's end of file and the child's
// status, so the running command finishes exactly once.
void RuntimeSession::recordExit(std::optional<int> status, bool collected)
{
    if (collected) {
        try {
            readOutput();
        } catch (const std::exception& error) {
            systemLog(std::string("Corvane runtime final output drain failed: ") + error.what());
        }
    }
    exitStatus_ = status.value_or(-1);
    pendingInput_.clear();
    ++revision_;
    if (fd_ < 0)
        finishRunningCommand(TerminalCommandLifecycleState::completedUnknownStatus);
    if (owner_)
        releaseControl();
    if (collected) {
        updateAgent([](TerminalAgentMonitor& monitor) {
            monitor.exit(Date::now(), TerminalAgentReason::processExited, false);
        });
        events_.publish(id_, TerminalSessionEventKind::processExited, Date::now());
    }
    recordProcessExit(status);
    if (collected)
        nativeAgentContext_.invalidate();
}

void RuntimeSession::close()
{
    refresh();
    finishRunningCommand(TerminalCommandLifecycleState::completedUnknownStatus);
    if (running())
        ::kill(pid_, SIGHUP);
    closeTerminal();
    pendingInput_.clear();
    nativeAgentContext_.invalidate();
    updateAgent(
        [](TerminalAgentMonitor& monitor) { monitor.exit(Date::now(), TerminalAgentReason::processExited, true); });
}

void RuntimeSession::continueOutputOf(const RuntimeSession& earlier) { (void)journal_.continueFrom(earlier.journal_); }

void RuntimeSession::configureReminders(const TerminalReminderPolicy& policy)
{
    if (!policy.isValid())
        throw RuntimeError(RuntimeFailure::invalidRequest);
    if (policy == reminderPolicy_)
        return;
    reminderPolicy_ = policy;
    ++revision_;
}

} // namespace corvane
