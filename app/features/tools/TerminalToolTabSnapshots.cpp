/*
 * Turns live sessions into the tab snapshots of the state file. forWorkspace walks the tabs and
 * calls make for each; make reads the session and its controller, and passes the recent command
 * blocks through recentBlocks and diagnostics.
 */
#include "app/features/tools/TerminalToolTabSnapshots.h"

#include "app/features/tools/TerminalToolDiagnosticsConversion.h"
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane::TerminalToolTabSnapshots {

TerminalToolCommandDiagnosticsSnapshot diagnostics(const std::vector<TerminalCommandBlock>& recent)
{
    return toolSnapshot(CommandBlockDiagnostics::make(recent, true), 1);
}

std::vector<TerminalCommandBlock> recentBlocks(const std::vector<TerminalCommandBlock>& blocks)
{
    // Compares before subtracting, because the sizes are unsigned and would wrap: 53 blocks skip
    // 3, while 50 or fewer skip none.
    const std::size_t skip = blocks.size() > recentBlockLimit ? blocks.size() - recentBlockLimit : 0;
    return {blocks.begin() + static_cast<std::ptrdiff_t>(skip), blocks.end()};
}

TerminalToolTabSnapshot make(TerminalSession& session, std::int64_t index, bool isSelected, std::size_t historyLimit)
{
    auto& controller = session.controller();
    // Read once, so that the connection flag, error texts and event cursor below come from the
    // same status.
    const auto status = controller.toolStatus();
    TerminalToolTabSnapshot tab;
    tab.agent = session.agentStatus();
    // Without runtime info the whole runtime part stays absent, even if the status carries an
    // error.
    if (const auto& info = session.runtimeInfo()) {
        tab.runtime = TerminalToolRuntimeSnapshot{
            .pid = info->pid,
            .generation = info->generation,
            .connected = status.runtimeConnected.value_or(false),
            .errorCode = status.runtimeErrorCode,
            .errorStage = status.runtimeErrorStage,
            .attachOnly = session.runtimeAttachOnly ? std::optional<bool>(true) : std::nullopt,
            .eventCursor = status.runtimeEventCursor,
            .outputRevision = info->outputRevision,
            .commands = info->commands,
        };
    }
    const auto& lease = session.aiLease();
    tab.aiControlled = lease.has_value();
    if (lease)
        tab.aiLeaseExpiresAt = lease->expiresAt;
    tab.aiRequiresTakeover = session.aiRequiresTakeover;
    tab.id = session.id;
    tab.index = index;
    tab.title = session.displayTitle();
    tab.subtitle = session.displaySubtitle();
    tab.currentDirectory = session.currentDirectory();
    tab.shellName = session.shellName();
    if (const auto& tunnel = session.sessionTunnelStatus())
        tab.sessionTunnelStatus = TerminalToolSessionTunnelSnapshot::make(*tunnel);
    tab.isSelected = isSelected;
    tab.state = session.stateLabel();
    // Screen, history and size come from one call and so describe the same moment; historyLimit is
    // passed on to it.
    auto screen = controller.toolScreen(historyLimit);
    tab.columns = screen.columns;
    tab.rows = screen.rows;
    tab.screen = std::move(screen.screen);
    tab.history = std::move(screen.history);
    // Diagnostics and blocks are both made from this one list, so they cover the same commands.
    const auto recent = recentBlocks(session.commandBlocks());
    tab.commandDiagnostics = diagnostics(recent);
    tab.commandBlocks.reserve(recent.size());
    for (const auto& block : recent)
        tab.commandBlocks.push_back(TerminalToolCommandBlockSnapshot::make(block));
    tab.updatedAt = Date::now();
    return tab;
}

std::vector<TerminalToolTabSnapshot> forWorkspace(TerminalWorkspace& workspace, std::size_t historyLimit)
{
    const auto selected = workspace.selectedSession();
    const auto tabs = workspace.tabs();
    std::vector<TerminalToolTabSnapshot> out;
    out.reserve(tabs.size());
    std::int64_t index = 0;
    // The increment comes first, so the first tab gets 1. With no selected session, no tab is
    // marked.
    for (const auto& tab : tabs)
        out.push_back(make(*tab, ++index, selected && selected->id == tab->id, historyLimit));
    return out;
}

} // namespace corvane::TerminalToolTabSnapshots
