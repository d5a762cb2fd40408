// The session's agent status and its process-exit and agent events.
#include "app/model/session/TerminalSession.h"
#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

// Does nothing while the process runs. Repeated changes after it has stopped mark the agent exited
// again, but processExited is published only on the change from running to stopped.
void TerminalSession::handleStateChange(const State& previous)
{
    const auto& now = state.get();
    if (now.running)
        return;
    if (!runtimeOwnsAgent)
        markAgentExited(false);
    if (previous.running)
        publish(TerminalSessionEventKind::processExited);
}

void TerminalSession::markAgentExited(bool close)
{
    // Taken by value before the monitor changes, since publishAgentStatus overwrites agentStatus
    // and still needs the old snapshot to compare.
    auto previous = agentStatus.get();
    agentMonitor.exit(Date::now(), TerminalAgentReason::processExited, close);
    publishAgentStatus(previous);
}

void TerminalSession::expireAgent(Date now)
{
    if (runtimeOwnsAgent)
        return;
    updateAgentStatus([now](TerminalAgentMonitor& monitor) { monitor.expire(now); });
}

// Stores any difference in the snapshot but announces only a change that sameEvidence reports, so
// previous must date from before the monitor was touched.
void TerminalSession::publishAgentStatus(const std::optional<TerminalAgentSnapshot>& previous)
{
    if (agentStatus.get() != agentMonitor.snapshot)
        agentStatus.set(agentMonitor.snapshot);
    if (!TerminalAgentSnapshot::sameEvidence(previous, agentStatus.get()))
        publish(TerminalSessionEventKind::agentChanged, {.agent = agentStatus.get()});
}

// Looks at the newest command block only. It gives no id when that block has ended, was not
// started through shell integration, or launches another kind of agent.
std::optional<Uuid> TerminalSession::runningAgentCommandID(TerminalAgentKind kind) const
{
    const auto& blocks = commandBlocks();
    if (blocks.empty())
        return std::nullopt;
    const auto& newest = blocks.back();
    if (newest.endedAt || newest.commandStartSource != TerminalCommandStartSource::shellIntegration
        || TerminalAgentScreenRules::launchedKind(newest.command) != kind)
        return std::nullopt;
    return newest.id;
}

void TerminalSession::observeShellCommand(const std::string& command, const Uuid& runID)
{
    if (runtimeOwnsAgent || launchConfiguration.isSSH())
        return;
    const auto kind = TerminalAgentScreenRules::launchedKind(command);
    // A command that launches no known agent leaves the status as it is.
    if (!kind)
        return;
    updateAgentStatus([&](TerminalAgentMonitor& monitor) {
        monitor.observe(*kind, runID, TerminalAgentSource::shellCommand, std::nullopt, Date::now());
    });
}

void TerminalSession::observeForegroundAgent(std::optional<TerminalAgentKind> kind, const Uuid& runID,
                                             std::optional<std::string> screenText)
{
    if (runtimeOwnsAgent || launchConfiguration.isSSH())
        return;
    // A missing kind is news here: it tells the monitor that the foreground agent was lost,
    // whereas observeShellCommand ignores a command without one.
    updateAgentStatus([&](TerminalAgentMonitor& monitor) {
        if (kind)
            monitor.observe(*kind, runID, TerminalAgentSource::foregroundProcess, screenText, Date::now());
        else
            monitor.foregroundLost(Date::now());
    });
}

TerminalAgentGrant TerminalSession::bindAgent(TerminalAgentKind kind, Date now)
{
    // Refused before the monitor is touched. An empty commandID is no refusal: the bind still goes
    // ahead without a command.
    if (!state.get().running)
        throw Failure<TerminalAgentReportError>(TerminalAgentReportError::unavailable);
    const auto commandID = runningAgentCommandID(kind);
    return updateAgentStatus([&](TerminalAgentMonitor& monitor) { return monitor.bind(kind, commandID, now); });
}

void TerminalSession::reportAgent(const TerminalAgentReport& report, Date now)
{
    if (!state.get().running)
        throw Failure<TerminalAgentReportError>(TerminalAgentReportError::unavailable);
    updateAgentStatus([&](TerminalAgentMonitor& monitor) { monitor.report(report, now); });
}

} // namespace corvane
