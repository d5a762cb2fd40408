#pragma once

#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace corvane {

class TerminalSessionRegistry;

// The agent actions of the tool bridge for tabs whose session the application keeps: an
// agent binds to its tab and gets a grant, reports under it, reads the tab's agent state, and
// reads the window's event log. Tabs in the runtime daemon are answered by the bridge's
// daemon route before they get here. No state; main thread.
namespace TerminalAgentToolService {

[[nodiscard]] const std::set<std::string, std::less<>>& actions();

// `authorize` checks the request's client pairing and audits it; called only for "bind_agent".
[[nodiscard]] TerminalToolResponse handle(const TerminalToolRequest& request, TerminalSessionRegistry& registry,
                                          std::int64_t snapshotSequence, const std::function<bool()>& authorize);

} // namespace TerminalAgentToolService

} // namespace corvane
