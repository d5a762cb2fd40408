// The foreground-agent sample of a tab whose agent state the daemon does not follow, and what
// the tool bridge reads of the tab.

#include "app/ui/host/TerminalHostController.h"

#include "app/model/session/ProcessJobs.h"

#include "app/features/agents/TerminalAgentScreenReader.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/text/UnicodeText.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace corvane::ui {

namespace {

// The process's name as the kernel keeps it; empty when it cannot be read.
std::string processName(std::int32_t pid)
{
    // Without a readable comm entry, as for a process that has ended or pid 0, getline stores
    // nothing and the name stays empty. Linux keeps at most 15 bytes here, so a longer program
    // name arrives cut short.
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
    std::string name;
    std::getline(in, name, '\n');
    if (const auto zero = name.find('\0'); zero != std::string::npos)
        name.resize(zero);
    return name;
}

// The foreground process group of the process's controlling terminal, 0 when it cannot be read.
std::int32_t foregroundGroupOf(std::int32_t pid)
{
    const auto ids = processStatIds(pid);
    // The kernel gives -1 for a process without a controlling terminal. The range check comes
    // before the cast, so callers need only test for a value of at least 1.
    if (!ids || ids->foregroundGroup < 1 || ids->foregroundGroup > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(ids->foregroundGroup);
}

} // namespace

std::optional<TerminalAgentKind> TerminalHostController::agentKindForProcessName(std::string_view name)
{
    // "/opt/bin/foo" is looked up as "foo"; a name without a slash is looked up whole.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return fromString<TerminalAgentKind>(name);
}

void TerminalHostController::refreshAgentState(Date now)
{
    // The name is refreshed on every call, while the agent sample after it limits its own rate.
    refreshForegroundProcessName();
    sampleForegroundAgent(now);
}

void TerminalHostController::refreshForegroundProcessName()
{
    auto session = session_.lock();
    if (!session)
        return;
    // Stays none for an SSH tab or one with no running process, so the comparison at the end also
    // clears a name left from earlier.
    std::optional<std::string> name;
    // The group's program is read here: the daemon's processes run on this machine.
    if (!session->launchConfiguration.isSSH() && started_ && isProcessRunning()) {
        const auto& info = session->runtimeInfo();
        // The terminal's own answer is current; the daemon's report comes only with output.
        std::int32_t group = info && info->pid >= 1 ? foregroundGroupOf(info->pid) : 0;
        if (group < 1)
            group = runtime_ ? runtime_->foregroundPID().value_or(0) : 0;
        // A group equal to the session's own pid means that no other program holds the terminal.
        // With session pid 500, group 500 gives no name, while group 620 gives the name of process
        // 620.
        if (info && info->pid >= 1 && group >= 1 && group != info->pid)
            if (auto found = processName(group); !found.empty())
                name = std::move(found);
    }
    if (session->foregroundProcessName() != name)
        session->foregroundProcessName.set(std::move(name));
}

void TerminalHostController::sampleForegroundAgent(Date now)
{
    auto session = session_.lock();
    if (!session || session->runtimeOwnsAgent || session->launchConfiguration.isSSH())
        return;
    const double uptime = monotonicSeconds();
    // The initial value of minus infinity lets the first sample through. After a sample at 10.0 s,
    // a call at 10.4 s returns here and one at 11.0 s goes on. The monotonic clock keeps changes
    // of the wall clock out of this.
    if (uptime - lastAgentSampleUptime_ < agentSampleInterval)
        return;
    lastAgentSampleUptime_ = uptime;
    if (!started_ || !isProcessRunning())
        return;

    const std::int32_t pid = runtime_ ? runtime_->foregroundPID().value_or(0) : 0;
    // The empty optional differs from 0 too, so the first sample always draws a run id. Later
    // samples keep it while the pid stays the same; going from one pid to another and back gives a
    // new id each time.
    if (agentForegroundPID_ != pid) {
        agentForegroundPID_ = pid;
        agentForegroundRunID_ = Uuid::random();
    }
    const auto kind = pid >= 1 ? agentKindForProcessName(processName(pid)) : std::nullopt;
    // An agent started through shell integration keeps the run of its command.
    const auto commandRun = kind ? session->runningAgentCommandID(*kind) : std::nullopt;
    // The command's own id wins over the one drawn here, so one run is not reported under two ids.
    const Uuid runID = commandRun.value_or(agentForegroundRunID_);
    std::optional<std::string> excerpt;
    // The screen is read only once an agent was recognised, which spares other tabs the snapshot.
    if (kind && view_)
        excerpt = TerminalAgentScreenReader::recentText(view_->contentSnapshot(
            TerminalAgentScreenReader::scrollbackRows, false, vorlith::Terminal::BufferKind::active));
    (void)now;
    // Also called with no kind, which is how the session learns that the agent left the
    // foreground.
    session->observeForegroundAgent(kind, runID, std::move(excerpt));
}

TerminalHostToolStatus TerminalHostController::toolStatus() const
{
    TerminalHostToolStatus status;
    if (!runtime_)
        return status;
    status.contentRevision = runtime_->contentRevision();
    // Without a handle the connection fields keep their defaults, but the content revision is
    // already set.
    if (const auto& handle = runtime_->handle()) {
        status.runtimeConnected = handle->connected();
        if (const auto& error = handle->lastError())
            status.runtimeErrorCode = std::string(toString(error->kind()));
        status.runtimeErrorStage = handle->lastErrorStage();
        status.runtimeEventCursor = handle->eventCursor();
        status.runtimeBackend = handle->toolBackendRuntime();
    }
    return status;
}

TerminalHostToolScreen TerminalHostController::toolScreen(std::size_t historyLimit)
{
    TerminalHostToolScreen out;
    if (view_) {
        const auto grid = view_->dimensions();
        out.columns = grid.cols;
        out.rows = grid.rows;
        if (grid.rows >= 1) {
            bool first = true;
            for (const auto& line : view_->lineTexts(0, grid.rows)) {
                // The flag, not an empty result, decides on the separator: a blank first row
                // followed by "a" must give "\na", or the rows would shift up.
                if (!first)
                    out.screen += '\n';
                out.screen += line;
                first = false;
            }
        }
    }
    // History comes from the runtime, not the view, so it is filled even when no view exists.
    if (runtime_)
        out.history = std::string(text::graphemeSuffix(runtime_->historyTextForTools(), historyLimit));
    return out;
}

} // namespace corvane::ui
