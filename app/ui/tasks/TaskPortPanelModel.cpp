/*
 * Gathers command blocks and listening ports for the panel, and puts shell commands into the
 * selected tab as text for the user to run. Staging ends in stageInto, which asks stagingRefusal
 * first and only then starts the tab's process and hands the text to the sendInput hook. Results
 * come back through the plain string message, which raises no signal, so whoever shows it has to
 * redraw after the call. The search and process id texts are read when a method runs.
 */
#include "app/ui/tasks/TaskPortPanelModel.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <charconv>

namespace corvane::ui {

TaskPortPanelModel::TaskPortPanelModel(std::shared_ptr<TerminalWorkspace> workspace,
                                       std::shared_ptr<LocalServiceScanner> scanner,
                                       std::shared_ptr<PersistentCommandStatsStore> dailyStats, Hooks hooks)
    : workspace_(std::move(workspace)), scanner_(std::move(scanner)), dailyStats_(std::move(dailyStats)),
      hooks_(std::move(hooks))
{}

std::vector<TerminalCommandBlock> TaskPortPanelModel::allCommandBlocks() const
{
    std::vector<TerminalCommandBlock> blocks;
    for (const auto& tab : workspace_->tabs())
        blocks.insert(blocks.end(), tab->commandBlocks().begin(), tab->commandBlocks().end());
    return blocks;
}

// Each entry holds a shared pointer to its tab and a copy of the block, so the list stays usable
// if the workspace changes afterwards.
std::vector<TaskPortPanelModel::RunningEntry> TaskPortPanelModel::runningCommandEntries() const
{
    std::vector<RunningEntry> out;
    for (const auto& tab : workspace_->tabs())
        for (const auto& block : tab->commandBlocks())
            if (!block.endedAt)
                out.push_back({tab, block});
    return out;
}

std::vector<LocalListeningPort> TaskPortPanelModel::filteredPorts() const
{
    std::vector<LocalListeningPort> out;
    for (const auto& port : scanner_->ports())
        if (port.matches(portSearchText))
            out.push_back(port);
    return out;
}

void TaskPortPanelModel::appear()
{
    scanner_->refresh();
    dailyStats_->record(allCommandBlocks());
}

// Hands over the full list again, not just the blocks added since the last tick.
void TaskPortPanelModel::tick() { dailyStats_->record(allCommandBlocks()); }

// The first match wins, so a leased tab that also runs a command reports ai_lease, not busy.
std::optional<std::string> TaskPortPanelModel::stagingRefusal(const TerminalSession& tab)
{
    // Typed text reaches whatever reads the terminal: only a shell waiting at its prompt may get it.
    if (tab.aiLease())
        return "task_panel.stage_refused.ai_lease";
    if (tab.sessionTunnelStatus() && isActive(tab.sessionTunnelStatus()->phase))
        return "task_panel.stage_refused.tunnel";
    if (tab.fileTransferStatus() && tab.fileTransferStatus()->isActive())
        return "task_panel.stage_refused.file_transfer";
    if (tab.agentStatus() && tab.agentStatus()->activity != TerminalAgentActivity::exited)
        return "task_panel.stage_refused.agent";
    if (tab.isRecordingShortcut() || tab.isPlayingShortcut())
        return "task_panel.stage_refused.shortcut";
    // The index can name a block that has already ended, so endedAt decides. The has_value test
    // must come first because the index is dereferenced after it.
    const bool commandRunning = tab.activeCommandBlockIndex().has_value()
                                && !tab.commandBlocks()[*tab.activeCommandBlockIndex()].endedAt.has_value();
    // The foreground process is asked for only once a controller exists; a tab without one can
    // pass here and is started by stageInto.
    if (commandRunning || (tab.didCreateController() && tab.hasForegroundProcess()))
        return "task_panel.stage_refused.busy";
    return std::nullopt;
}

// from_chars takes a minus but no plus, so one leading plus is removed by hand. " +42 " gives 42;
// "++42", "42x", "0", "-7" and a number too large for 64 bits give none.
std::optional<std::int64_t> TaskPortPanelModel::parsePID(std::string_view raw)
{
    // Invalid UTF-8 is turned into empty text, which is refused below.
    std::string_view value = text::trimmed(text::isValidUtf8(raw) ? raw : std::string_view{});
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty() || value.front() == '+')
        return std::nullopt;
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
    if (error != std::errc{} || end != value.data() + value.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

std::string TaskPortPanelModel::pidCommand(PIDAction action, std::int64_t pid)
{
    const std::string number = std::to_string(pid);
    switch (action) {
    case PIDAction::details: return "ps -p " + number + " -o pid,ppid,stat,%cpu,%mem,etime,command";
    case PIDAction::terminate: return "kill -TERM " + number;
    case PIDAction::kill: return "kill -KILL " + number;
    }
    return {};
}

// Leaves the reason in message on a refusal but writes nothing on success; the callers add their
// own text after a true result.
bool TaskPortPanelModel::stageInto(TerminalSession& tab, const std::string& command)
{
    if (const auto refusal = stagingRefusal(tab)) {
        message = L10n::string(*refusal);
        return false;
    }
    tab.startProcessIfNeeded();
    if (hooks_.sendInput)
        hooks_.sendInput(tab, command);
    return true;
}

bool TaskPortPanelModel::stageCommand(const std::string& command)
{
    const auto tab = workspace_->selectedSession();
    if (!tab)
        return false;
    if (!stageInto(*tab, command))
        return false;
    message = L10n::string("task_panel.command_staged");
    return true;
}

void TaskPortPanelModel::stagePIDCommand(PIDAction action)
{
    const auto pid = parsePID(processPIDText);
    if (!pid) {
        message = L10n::string("task_panel.invalid_pid");
        return;
    }
    // The result can be ignored: a refusal has already put its reason in message.
    stageCommand(pidCommand(action, *pid));
}

void TaskPortPanelModel::openLocalURL(const LocalListeningPort& port)
{
    const auto url = port.localURL();
    if (!url)
        return;
    // A missing hook counts as a failed open.
    const bool opened = hooks_.openURL && hooks_.openURL(*url);
    message = L10n::format(opened ? "task_panel.opened_url" : "task_panel.open_url_failed", {*url});
}

void TaskPortPanelModel::copyEndpoint(const LocalListeningPort& port)
{
    if (hooks_.copyText)
        hooks_.copyText(port.endpoint);
    message = L10n::string("task_panel.copied_endpoint");
}

// The process ids come from a scan of local ports, so a tab that is not a local shell is turned
// away first: there the same number could name another process. Plain kill sends TERM.
void TaskPortPanelModel::stageKill(const LocalListeningPort& port)
{
    const auto tab = workspace_->selectedSession();
    if (!tab || !tab->launchConfiguration.isLocalShell()) {
        message = L10n::string("task_panel.local_kill_requires_local_tab");
        return;
    }
    if (stageInto(*tab, "kill " + std::to_string(port.pid)))
        message = L10n::format("task_panel.kill_staged", {static_cast<std::int64_t>(port.pid)});
}

} // namespace corvane::ui
