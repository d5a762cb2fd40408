#include "app/features/agents/TerminalAgentToolService.h"

#include "app/model/session/TerminalSession.h"
#include "app/model/session/TerminalSessionRegistry.h"
#include "runtime-core/codec/Failure.h"

namespace corvane::TerminalAgentToolService {

namespace {

using E = TerminalAgentReportError;

constexpr std::int64_t defaultEventLimit = 100;

TerminalToolResponse failure(TerminalToolResponse response, std::string code)
{
    response.ok = false;
    response.agentGrant.reset();
    response.agent.reset();
    response.eventBatch.reset();
    response.error = std::move(code);
    return response;
}

} // namespace

const std::set<std::string, std::less<>>& actions()
{
    static const std::set<std::string, std::less<>> names{"bind_agent", "bind_native_agent", "report_agent_state",
                                                          "get_agent_state", "read_session_events"};
    return names;
}

TerminalToolResponse handle(const TerminalToolRequest& request, TerminalSessionRegistry& registry,
                            std::int64_t snapshotSequence, const std::function<bool()>& authorize)
{
    auto response = TerminalToolResponse::answering(request, snapshotSequence, true);
    try {
        const auto& events = *registry.events();
        if (request.action == "read_session_events") {
            response.eventBatch = events.read(request.eventCursor.value_or(events.cursor()),
                                              request.eventLimit.value_or(defaultEventLimit));
            return response;
        }
        const auto id = request.tab ? Uuid::parse(*request.tab) : std::nullopt;
        const auto found = id ? registry.sessions().find(*id) : registry.sessions().end();
        if (found == registry.sessions().end())
            return failure(response, std::string(toString(E::unavailable)));
        auto& session = *found->second;
        // A tab in the daemon: its agent state is the daemon's.
        if (session.runtimeRequiresExisting || session.runtimeInfo())
            return failure(response, std::string(toString(E::unavailable)));
        const Date now = Date::now();
        if (request.action == "bind_native_agent") {
            if (!registry.agentMonitoringEnabled() || request.agentKind != TerminalAgentKind::fenmoor
                || !session.nativeAgentContext.authorizes(request.nativeAgentToken))
                return failure(response, std::string(toString(E::invalidCapability)));
            response.agentGrant = session.bindAgent(TerminalAgentKind::fenmoor, now);
        } else if (request.action == "bind_agent") {
            if (!registry.agentMonitoringEnabled())
                return failure(response, std::string(toString(E::unavailable)));
            if (!(authorize && authorize()) || !request.agentKind)
                return failure(response, std::string(toString(E::invalidCapability)));
            response.agentGrant = session.bindAgent(*request.agentKind, now);
        } else if (request.action == "report_agent_state") {
            if (!registry.agentMonitoringEnabled())
                return failure(response, std::string(toString(E::unavailable)));
            if (!request.agentReport)
                return failure(response, std::string(toString(E::invalidState)));
            session.reportAgent(*request.agentReport, now);
        }
        session.expireAgent(Date::now());
        response.agent = session.agentStatus();
        return response;
    } catch (const Failure<TerminalAgentReportError>& e) {
        return failure(response, std::string(toString(e.error)));
    } catch (const Failure<TerminalEventReadError>& e) {
        return failure(response, std::string(wireCode(e.error)));
    } catch (const std::exception&) {
        return failure(response, "invalid_request");
    }
}

} // namespace corvane::TerminalAgentToolService
