#pragma once

#include "app/features/tools/TerminalToolBridge.h"

#include <memory>

namespace corvane {

class TerminalWorkspace;

// Plugs the agent and attention services into a tool bridge, over the registry of the given
// window's workspace (held weakly: once it is gone they answer that nothing is available).
void installAgentToolServices(TerminalToolServices& services, const std::weak_ptr<TerminalWorkspace>& workspace);

} // namespace corvane
