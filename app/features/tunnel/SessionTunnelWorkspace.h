#pragma once

#include "app/features/tools/TerminalToolBridge.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "common/Date.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A window's tunnels: its presets, and the start and stop that the tool bridge asks for.
namespace corvane::SessionTunnelWorkspace {

// The workspace's presets as the store holds them.
void loadPresets(TerminalWorkspace& workspace, const UserDefaults& defaults);
// After a tunnel started: records its configuration and publishes the store's new list.
void recordPreset(TerminalWorkspace& workspace, const SessionTunnelConfiguration& configuration, UserDefaults& defaults,
                  Date now = Date::now());

// Starts a tunnel in the tab `tab` names for a tool: refuses a tab under an AI control lease or
// waiting for a takeover, then starts it there and records the preset. Throws what the tab
// lookup, the lease check or the start throws.
std::shared_ptr<TerminalSession> start(TerminalWorkspace& workspace, const SessionTunnelConfiguration& configuration,
                                       const std::optional<std::string>& tab, UserDefaults& defaults);
// Asks the tunnel of the tab `tab` names to stop; throws when the tab has no tunnel status.
std::shared_ptr<TerminalSession> stop(TerminalWorkspace& workspace, const std::optional<std::string>& tab);

// The localized description of what a tunnel start or stop threw.
[[nodiscard]] std::string errorDescription(const std::exception_ptr& error);

// Answers "start_session_tunnel" and "stop_session_tunnel" for the workspace it is given at each
// request (none: the window is gone).
[[nodiscard]] TerminalToolServices::Service toolService(std::function<std::shared_ptr<TerminalWorkspace>()> workspace,
                                                        UserDefaults& defaults);
// The service on the bridge, for the workspace the bridge is attached to; the bridge holds it.
void install(TerminalToolBridge& bridge, UserDefaults& defaults);

} // namespace corvane::SessionTunnelWorkspace
