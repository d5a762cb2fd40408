#include "app/features/tunnel/SessionTunnelWorkspace.h"

#include "app/features/tunnel/SessionTunnelPresetStore.h"
#include "app/features/tools/TerminalToolSnapshots.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalHostControlling.h"
#include "runtime-core/codec/Failure.h"

namespace corvane::SessionTunnelWorkspace {

namespace {

// The tab's tunnel was asked to stop, but there is none.
struct NotActive : std::runtime_error {
    NotActive() : std::runtime_error(L10n::string("tools.error.session_tunnel_not_active")) {}
};

TerminalToolResponse answer(const TerminalToolRequest& request, std::int64_t sequence, bool ok)
{
    TerminalToolResponse response;
    response.id = request.id;
    response.action = request.action;
    response.ok = ok;
    response.snapshotSequence = sequence;
    return response;
}

} // namespace

void loadPresets(TerminalWorkspace& workspace, const UserDefaults& defaults)
{
    workspace.sessionTunnelPresets.set(SessionTunnelPresetStore::load(defaults));
}

void recordPreset(TerminalWorkspace& workspace, const SessionTunnelConfiguration& configuration, UserDefaults& defaults,
                  Date now)
{
    workspace.sessionTunnelPresets.set(SessionTunnelPresetStore::record(configuration, defaults, now));
}

std::shared_ptr<TerminalSession> start(TerminalWorkspace& workspace, const SessionTunnelConfiguration& configuration,
                                       const std::optional<std::string>& tab, UserDefaults& defaults)
{
    auto session = workspace.resolveTab(tab);
    session->requireAIControl(std::nullopt);
    session->startSessionTunnel(configuration);
    recordPreset(workspace, configuration, defaults);
    return session;
}

std::shared_ptr<TerminalSession> stop(TerminalWorkspace& workspace, const std::optional<std::string>& tab)
{
    auto session = workspace.resolveTab(tab);
    if (!session->sessionTunnelStatus())
        throw NotActive();
    session->stopSessionTunnel();
    return session;
}

std::string errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure<SessionTunnelConfigurationError>& failure) {
        return L10n::string(localizationKey(failure.error));
    } catch (const Failure<SessionTunnelStartError>& failure) {
        return L10n::string(localizationKey(failure.error));
    } catch (const Failure<TerminalAIControlError>& failure) {
        return describe(TerminalToolInputError(failure.error));
    } catch (const Failure<TerminalToolError>& failure) {
        return describe(TerminalToolInputError(failure.error));
    } catch (const std::exception& other) {
        return other.what();
    }
}

void install(TerminalToolBridge& bridge, UserDefaults& defaults)
{
    bridge.services.sessionTunnels = toolService([&bridge] { return bridge.workspace(); }, defaults);
}

TerminalToolServices::Service toolService(std::function<std::shared_ptr<TerminalWorkspace>()> workspace,
                                          UserDefaults& defaults)
{
    return [workspace = std::move(workspace), &defaults](const TerminalToolRequest& request, std::int64_t sequence,
                                                         const TerminalToolServices::Authorize&) {
        const auto window = workspace ? workspace() : nullptr;
        if (!window) {
            auto failed = answer(request, sequence, false);
            failed.error = L10n::string("tools.error.no_workspace");
            return failed;
        }
        try {
            auto response = answer(request, sequence, true);
            if (request.action == "start_session_tunnel") {
                const auto configuration = SessionTunnelConfiguration{.name = request.tunnelName.value_or(""),
                                                                      .targetHost = request.targetHost.value_or(""),
                                                                      .targetPort = request.targetPort.value_or(0),
                                                                      .localPort = request.localPort.value_or(0)}
                                               .validated();
                const auto tab = start(*window, configuration, request.tab, defaults);
                const auto status = tab->sessionTunnelStatus().value_or(SessionTunnelStatus::initial(configuration));
                response.tabID = tab->id.toString();
                response.sessionTunnel = TerminalToolSessionTunnelSnapshot::make(status);
                response.message = L10n::format("tools.response.session_tunnel_started",
                                                {response.sessionTunnel->localEndpoint});
            } else {
                const auto tab = stop(*window, request.tab);
                response.tabID = tab->id.toString();
                if (const auto& status = tab->sessionTunnelStatus())
                    response.sessionTunnel = TerminalToolSessionTunnelSnapshot::make(*status);
                response.message = L10n::string("tools.response.session_tunnel_stopping");
            }
            return response;
        } catch (...) {
            auto failed = answer(request, sequence, false);
            failed.error = errorDescription(std::current_exception());
            return failed;
        }
    };
}

} // namespace corvane::SessionTunnelWorkspace
