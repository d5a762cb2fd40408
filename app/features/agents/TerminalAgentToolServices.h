#pragma once

#include "app/features/tools/TerminalToolBridge.h"

namespace corvane {

// Plugs the agent and attention services into a tool bridge, over the registry of the window's
// workspace the bridge is attached to (none: they answer that there is no workspace). The
// bridge holds them, so they never outlive it.
void installAgentToolServices(TerminalToolBridge& bridge);

} // namespace corvane
