#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "app/runtime/TerminalToolBackendRuntime.h"
#include "app/runtime/TerminalToolError.h"
#include "common/Date.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalRuntimeSessionHandle;
class TerminalSession;

// The description of a refused tool input, for answers and messages.
[[nodiscard]] std::string describe(const TerminalToolInputError& error);

// A tab's daemon binding as the tool bridge reads it: the runtime handle's state (all absent
// without a handle) and the revision of the controller's cached text of the tab.
struct TerminalHostToolStatus {
    std::optional<bool> runtimeConnected{};
    std::optional<std::string> runtimeErrorCode{};
    std::optional<std::string> runtimeErrorStage{};
    std::optional<TerminalEventCursor> runtimeEventCursor{};
    // Where the daemon's own tool folder is, when the daemon offers event waits.
    std::optional<TerminalToolBackendRuntime> runtimeBackend{};
    std::int64_t contentRevision = 0;
};

// A tab's terminal as the tool bridge reads it: the grid (0 by 0 without a terminal), the
// visible lines joined by line feeds, and the tab's whole text cut to its last characters.
struct TerminalHostToolScreen {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::string screen{};
    std::string history{};
};

// What a tab's session asks of its host controller, which runs the terminal view, the shell
// and the runtime daemon binding. The controller keeps only a weak reference to its session.
class TerminalHostControlling {
public:
    virtual ~TerminalHostControlling() = default;

    // Starts or attaches the tab's process; does nothing once started.
    virtual void startWhenReady() = 0;
    // Bytes for the shell as if typed; held until the tab's session accepts input.
    virtual void sendInput(std::string bytes) = 0;
    // The system's alert sound.
    virtual void beep() {}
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
    // ZModem file transfer through the tab's terminal; every outcome is published as the
    // session's file-transfer status. A controller without transfers does nothing.
    virtual void beginZModemUpload(const std::vector<std::string>& files) { (void)files; }
    virtual void beginZModemDownload(const std::string& remotePath, const std::string& destination)
    {
        (void)remotePath;
        (void)destination;
    }
    virtual void cancelFileTransfer() {}
    // Evaluates the tab's agent from its screen unless the daemon owns the agent state.
    virtual void refreshAgentState(Date now) = 0;
    // A controller without a runtime handle or terminal answers with the empty values.
    [[nodiscard]] virtual TerminalHostToolStatus toolStatus() const { return {}; }
    // The history keeps the last `historyLimit` user-perceived characters; reading it may fill
    // the controller's text cache (and so raise its content revision).
    [[nodiscard]] virtual TerminalHostToolScreen toolScreen(std::size_t historyLimit)
    {
        (void)historyLimit;
        return {};
    }

    // Input of tools and AI agents. The tab's daemon session, when it has one.
    [[nodiscard]] virtual std::shared_ptr<TerminalRuntimeSessionHandle> runtimeHandle() const { return nullptr; }
    // Sends bytes as the input of `owner` under the tab's AI control lease; every outcome
    // reaches `completion` (on the main thread, possibly before the call returns).
    virtual void submitToolInput(std::string bytes, std::optional<std::string> owner,
                                 TerminalToolInputCompletion completion);
    // The report of a click at a 1-based cell in the program's mouse mode. Throws
    // Failure<TerminalToolError> when the program takes no reports or the cell cannot be carried.
    [[nodiscard]] virtual std::string toolMouseReport(TerminalToolMouseButton button, std::int64_t column,
                                                      std::int64_t row);
    // A mouse report made by toolMouseReport, sent under the lease like submitToolInput.
    virtual void submitToolMouseEvent(std::string report, std::string owner, TerminalToolInputCompletion completion);
};

using TerminalHostControllerFactory =
    std::function<std::unique_ptr<TerminalHostControlling>(std::weak_ptr<TerminalSession>)>;

} // namespace corvane
