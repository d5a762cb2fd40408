#include "app/features/agents/TerminalAgentToolServices.h"

#include "app/features/agents/TerminalAgentToolService.h"
#include "app/features/agents/TerminalAttentionToolService.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane {

namespace {

using Handler = TerminalToolResponse (*)(const TerminalToolRequest&, TerminalSessionRegistry&, std::int64_t,
                                         const std::function<bool()>&);

TerminalToolServices::Service over(const std::weak_ptr<TerminalWorkspace>& weak, Handler handler)
{
    return [weak, handler](const TerminalToolRequest& request, std::int64_t sequence,
                           const TerminalToolServices::Authorize& authorize) {
        if (auto workspace = weak.lock())
            return handler(request, workspace->sessionRegistry, sequence, authorize);
        auto response = TerminalToolResponse::answering(request, sequence, false);
        response.error = L10n::string("tools.error.no_workspace");
        return response;
    };
}

} // namespace

void installAgentToolServices(TerminalToolServices& services, const std::weak_ptr<TerminalWorkspace>& workspace)
{
    services.agents = over(workspace, &TerminalAgentToolService::handle);
    services.attention = over(workspace, &TerminalAttentionToolService::handle);
}

} // namespace corvane
