// The tool bridge's tunnel actions over a real workspace whose tabs' host controllers only
// record: what is checked first, what is refused, and what a start and a stop answer.

#include "app/features/tunnel/SessionTunnelPresetStore.h"
#include "app/features/tunnel/SessionTunnelWorkspace.h"
#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class TunnelToolService : public WorkspaceTest {
protected:
    TunnelToolService()
    {
        window_ = makeWorkspace();
        tab_ = window_->openNewTab();
        controllerLog->processRunning = true;
        service_ = SessionTunnelWorkspace::toolService([this] { return window_; }, defaults);
    }

    TerminalToolResponse ask(TerminalToolRequest request)
    {
        request.id = "r1";
        return service_(request, 7, {});
    }
    TerminalToolRequest start(std::optional<std::string> tab = std::nullopt) const
    {
        TerminalToolRequest request;
        request.action = "start_session_tunnel";
        request.tab = std::move(tab);
        request.tunnelName = " Orders ";
        request.targetHost = "db.internal";
        request.targetPort = 5432;
        request.localPort = 15432;
        return request;
    }

    std::shared_ptr<TerminalWorkspace> window_;
    std::shared_ptr<TerminalSession> tab_;
    TerminalToolServices::Service service_;
};

TEST_F(TunnelToolService, refusalsCarryTheirOwnTexts)
{
    struct Case {
        TerminalToolRequest request;
        std::string error;
    };
    auto noPorts = start("no such tab");
    noPorts.targetPort.reset();
    noPorts.localPort.reset();
    auto noHost = start();
    noHost.targetHost = "  ";
    const std::vector<Case> cases{
        // The configuration is checked before any tab is looked up.
        {noPorts, L10n::string("session_tunnel.error.invalid_target_port")},
        {noHost, L10n::string("session_tunnel.error.missing_target_host")},
        {start("no such tab"), L10n::format("tools.error.tab_not_found", {std::string("no such tab")})},
    };
    for (const auto& c : cases) {
        const auto answer = ask(c.request);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_FALSE(answer.tabID);
    }
    // A tab under an AI control lease is not taken.
    tab_->aiLease.set(TerminalAILease{.owner = "agent", .expiresAt = Date::now().addingSeconds(60)});
    const auto leased = ask(start());
    EXPECT_FALSE(leased.ok);
    EXPECT_EQ(leased.error, L10n::string("ai_control.error.owned"));
    tab_->aiLease.set(std::nullopt);
    // One tunnel per tab.
    tab_->sessionTunnelStatus.set(SessionTunnelStatus::initial({.targetHost = "x", .targetPort = 1, .localPort = 2}));
    EXPECT_EQ(ask(start()).error, L10n::string("session_tunnel.error.already_active"));
    EXPECT_TRUE(controllerLog->tunnels.empty());
    EXPECT_TRUE(window_->sessionTunnelPresets().empty());
}

TEST_F(TunnelToolService, aStartRecordsThePresetAndAStopAnswersAtOnce)
{
    auto stopping = start();
    stopping.action = "stop_session_tunnel";
    EXPECT_EQ(ask(stopping).error, L10n::string("tools.error.session_tunnel_not_active"));

    const auto answer = ask(start());
    ASSERT_TRUE(answer.ok) << answer.error.value_or("");
    EXPECT_EQ(answer.id, "r1");
    EXPECT_EQ(answer.snapshotSequence, 7);
    EXPECT_EQ(answer.tabID, tab_->id.toString());
    ASSERT_EQ(controllerLog->tunnels.size(), 1u);
    EXPECT_EQ(controllerLog->tunnels[0].name, "Orders");
    ASSERT_TRUE(answer.sessionTunnel);
    EXPECT_EQ(answer.sessionTunnel->phase, "starting");
    EXPECT_EQ(answer.message, L10n::format("tools.response.session_tunnel_started", {std::string("127.0.0.1:15432")}));
    ASSERT_EQ(window_->sessionTunnelPresets().size(), 1u);
    EXPECT_EQ(window_->sessionTunnelPresets()[0].name, "Orders");
    EXPECT_EQ(SessionTunnelPresetStore::load(defaults).size(), 1u);

    tab_->sessionTunnelStatus.set(SessionTunnelStatus::initial(controllerLog->tunnels[0]));
    const auto stopped = ask(stopping);
    ASSERT_TRUE(stopped.ok);
    EXPECT_EQ(controllerLog->tunnelStops, 1);
    EXPECT_EQ(stopped.message, L10n::string("tools.response.session_tunnel_stopping"));
    ASSERT_TRUE(stopped.sessionTunnel);
    EXPECT_EQ(stopped.sessionTunnel->remoteEndpoint, "db.internal:5432");
}

} // namespace
