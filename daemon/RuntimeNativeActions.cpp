// The native-tools actions: one handler per action name.
#include "daemon/RuntimeNativeBridge.h"

#include "common/Log.h"
#include "runtime-core/protocol/AppVersion.h"

namespace corvane {
namespace {

// A refusal with its wire code; handling stops and nothing set before it is kept.
struct NativeRefusal {
    std::string code;
};

[[noreturn]] void refuse(std::string code) { throw NativeRefusal{std::move(code)}; }

RuntimeSession& sessionNamed(const std::optional<std::string>& tab, RuntimeSessionMap& sessions, bool mustRun)
{
    const auto id = tab ? Uuid::parse(*tab) : std::nullopt;
    if (!id)
        refuse("unavailable");
    const auto found = sessions.find(*id);
    if (found == sessions.end() || (mustRun && !found->second->running()))
        refuse("unavailable");
    return *found->second;
}

} // namespace

RuntimeNativeResponse RuntimeNativeBridge::prepared(const std::string& id, const std::string& action) const
{
    RuntimeNativeResponse response;
    response.id = id;
    response.action = action;
    response.version = std::string(AppVersion::value);
    response.snapshotSequence = events_.sequence();
    return response;
}

std::optional<RuntimeNativeResponse> RuntimeNativeBridge::perform(const RuntimeNativeRequest& request,
                                                                  RuntimeSessionMap& sessions)
{
    const auto base = prepared(request.id, request.action);
    RuntimeNativeResponse response = base;
    try {
        const std::string& action = request.action;
        if (action == "list_attention") {
            if (!attentionStore_)
                refuse("unavailable");
            std::vector<TerminalAttentionItem> items = attentionStore_->activeItems();
            if (request.tab) {
                const Uuid tab = sessionNamed(request.tab, sessions, false).id();
                std::erase_if(items, [&](const TerminalAttentionItem& item) { return item.tabID != tab; });
            }
            response.attention = std::move(items);
        } else if (action == "get_agent_state") {
            response.agent = sessionNamed(request.tab, sessions, false).agentMonitor().snapshot;
        } else if (action == "read_session_events") {
            response.eventBatch = events_.read(request.eventCursor.value_or(events_.cursor()),
                                               request.eventLimit.value_or(100));
        } else if (action == "wait_session") {
            if (!waits_ || !request.controlID || !request.waitSpec)
                refuse("invalidSpec");
            waits_->begin(request.id, *request.controlID, *request.waitSpec);
            return std::nullopt;
        } else if (action == "cancel_wait" || action == "cancel_all_waits") {
            if (!waits_ || !request.controlID || !Uuid::parse(*request.controlID))
                refuse("invalidSpec");
            if (action == "cancel_all_waits") {
                waits_->cancelAll(*request.controlID);
            } else {
                if (!request.waitID)
                    refuse("invalidSpec");
                (void)waits_->cancel(*request.waitID, *request.controlID);
            }
        } else {
            RuntimeSession& session = sessionNamed(request.tab, sessions, true);
            if (action == "bind_native_agent") {
                if (request.agentKind != TerminalAgentKind::fenmoor
                    || !session.nativeAgentContext().authorizes(
                        request.nativeAgentToken ? std::optional<std::string_view>(*request.nativeAgentToken)
                                                 : std::nullopt))
                    refuse("invalidCapability");
                response.agentGrant = session.updateAgent([](TerminalAgentMonitor& monitor) {
                    return monitor.bind(TerminalAgentKind::fenmoor, std::nullopt, Date::now());
                });
                response.agent = session.agentMonitor().snapshot;
                response.snapshotSequence = events_.sequence();
            } else if (action == "report_agent_state") {
                if (!request.agentReport)
                    refuse("invalidState");
                session.updateAgent(
                    [&](TerminalAgentMonitor& monitor) { monitor.report(*request.agentReport, Date::now()); });
                response.agent = session.agentMonitor().snapshot;
                response.snapshotSequence = events_.sequence();
            } else {
                refuse("invalidCapability");
            }
        }
    } catch (const NativeRefusal& refusal) {
        response = base;
        response.ok = false;
        response.error = refusal.code;
    } catch (const Failure<TerminalAgentReportError>& error) {
        response = base;
        response.ok = false;
        response.error = std::string(toString(error.error));
    } catch (const Failure<TerminalWaitError>& error) {
        response = base;
        response.ok = false;
        response.error = std::string(toString(error.error));
    } catch (const Failure<TerminalEventReadError>& error) {
        response = base;
        response.ok = false;
        response.error = std::string(wireCode(error.error));
    } catch (...) {
        systemLog("Corvane runtime answered the native-tools request " + request.id
                  + " with invalid_request: " + failureText(std::current_exception()));
        response = base;
        response.ok = false;
        response.error = "invalid_request";
    }
    return response;
}

} // namespace corvane
