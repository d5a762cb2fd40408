/*
 * Adapts two request handlers to the service slots of a tool bridge. Each installed closure finds
 * the workspace when a request arrives, hands its session registry to the handler, and answers
 * with a localized error itself when there is none.
 */
#include "app/features/agents/TerminalAgentToolServices.h"

#include "app/features/agents/TerminalAgentToolService.h"
#include "app/features/agents/TerminalAttentionToolService.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane {

namespace {

using Handler = TerminalToolResponse (*)(const TerminalToolRequest&, TerminalSessionRegistry&, std::int64_t,
                                         const std::function<bool()>&);

TerminalToolServices::Service over(TerminalToolBridge& bridge, Handler handler)
{
    // The bridge is captured by reference and asked again on each request, so services can be
    // installed before a workspace is attached and follow a later change.
    return [&bridge, handler](const TerminalToolRequest& request, std::int64_t sequence,
                              const TerminalToolServices::Authorize& authorize) {
        if (auto workspace = bridge.workspace())
            return handler(request, workspace->sessionRegistry, sequence, authorize);
        auto response = TerminalToolResponse::answering(request, sequence, false);
        response.error = L10n::string("tools.error.no_workspace");
        return response;
    };
}

} // namespace

void installAgentToolServices(TerminalToolBridge& bridge)
{
    bridge.services.agents = over(bridge, &TerminalAgentToolService::handle);
    bridge.services.attention = over(bridge, &TerminalAttentionToolService::handle);
}

} // namespace corvane
