#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "common/Date.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class TerminalSession;

// What a tab's session asks of its host controller, which runs the terminal view, the shell
// and the runtime daemon binding. The controller keeps only a weak reference to its session.
class TerminalHostControlling {
public:
    virtual ~TerminalHostControlling() = default;

    // Starts or attaches the tab's process; does nothing once started.
    virtual void startWhenReady() = 0;
    // Stops the tab's work; detaches the daemon session when preserving, else closes it.
    virtual void terminate(bool preserveRuntimeSession) = 0;
    [[nodiscard]] virtual bool isProcessRunning() const = 0;
    // A job other than the shell owns the terminal.
    [[nodiscard]] virtual bool hasForegroundProcess() const = 0;
    // How far the bound runtime handle has rendered the daemon's output.
    [[nodiscard]] virtual std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const = 0;
    virtual void reconnectSSH() = 0;
    // Reconnects the tab's runtime session handle after the daemon connection was lost.
    virtual void reconnectRuntime() = 0;
    // Throws Failure<SessionTunnelStartError> or the tunnel's own start error.
    virtual void startSessionTunnel(const SessionTunnelConfiguration& configuration) = 0;
    virtual void stopSessionTunnel() = 0;
    // Evaluates the tab's agent from its screen unless the daemon owns the agent state.
    virtual void refreshAgentState(Date now) = 0;
};

using TerminalHostControllerFactory =
    std::function<std::unique_ptr<TerminalHostControlling>(std::weak_ptr<TerminalSession>)>;

} // namespace corvane
