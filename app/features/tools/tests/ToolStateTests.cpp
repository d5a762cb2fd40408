#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolPublishing.h"
#include "app/features/tools/TerminalToolStateWriteThrottle.h"
#include "app/features/tools/TerminalToolTabSnapshots.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane {
namespace {

using namespace corvane::testing;
using Signature = TerminalToolStateWriteThrottle;

class ToolState : public WorkspaceTest {};

TEST_F(ToolState, SignatureIsStableUntilSomethingItCoversChanges)
{
    auto workspace = makeWorkspace();
    const auto empty = Signature::signature(*workspace);
    EXPECT_EQ(Signature::signature(*workspace), empty);

    auto first = workspace->openNewTab();
    auto second = workspace->openNewTab();
    const auto twoTabs = Signature::signature(*workspace);
    EXPECT_NE(twoTabs, empty);
    EXPECT_EQ(Signature::signature(*workspace), twoTabs);

    first->currentDirectory.set("/srv/renamed"); // the title shows the directory
    const auto renamed = Signature::signature(*workspace);
    EXPECT_NE(renamed, twoTabs);

    workspace->tabs.set({second, first});
    const auto reordered = Signature::signature(*workspace);
    EXPECT_NE(reordered, renamed);

    workspace->sessionTunnelPresets.set({SessionTunnelPreset{.id = Uuid::random(),
                                                             .name = "db",
                                                             .targetHost = "10.0.0.5",
                                                             .targetPort = 5432,
                                                             .localPort = 15432,
                                                             .lastUsedAt = Date::now(),
                                                             .useCount = 1}});
    const auto withPreset = Signature::signature(*workspace);
    EXPECT_NE(withPreset, reordered);

    first->noteOutputRevision(7); // publishes a session event
    EXPECT_NE(Signature::signature(*workspace), withPreset);
}

TEST_F(ToolState, SignatureFollowsATabsTunnel)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto status = SessionTunnelStatus::initial(
        {.name = "web", .targetHost = "127.0.0.1", .targetPort = 8000, .localPort = 18000});
    std::vector<std::int64_t> seen{Signature::signature(*workspace)};
    const auto step = [&](const std::function<void(SessionTunnelStatus&)>& change) {
        change(status);
        tab->sessionTunnelStatus.set(status);
        const auto signature = Signature::signature(*workspace);
        EXPECT_EQ(Signature::signature(*workspace), signature);
        for (const auto earlier : seen)
            EXPECT_NE(signature, earlier) << "after change " << seen.size();
        seen.push_back(signature);
    };
    // Each of what a tool reads of the tunnel moves the signature.
    step([](SessionTunnelStatus&) {});
    step([](SessionTunnelStatus& s) {
        s.phase = SessionTunnelPhase::running;
        s.startedAt = Date::now();
    });
    step([](SessionTunnelStatus& s) { s.uploadedBytes = 100; });
    step([](SessionTunnelStatus& s) { s.downloadedBytes = 1900000; });
    step([](SessionTunnelStatus& s) {
        s.clients.push_back({.id = 1, .endpoint = "127.0.0.1:50000", .connectedAt = Date::now()});
    });
    step([](SessionTunnelStatus& s) { s.errorMessage = "The remote side could not connect to 127.0.0.1:8000."; });
    step([](SessionTunnelStatus& s) { s.phase = SessionTunnelPhase::failed; });
    tab->sessionTunnelStatus.set(std::nullopt);
    EXPECT_EQ(Signature::signature(*workspace), seen.front());
}

TEST_F(ToolState, SignatureReleasesExpiredLeasesOfLocalTabsOnly)
{
    auto workspace = makeWorkspace();
    auto local = workspace->openNewTab();
    auto daemon = workspace->openNewTab();
    TerminalRuntimeSessionInfo info;
    info.generation = Uuid::random();
    daemon->runtimeInfo.set(info);
    const TerminalAILease expired{.owner = "agent", .expiresAt = Date::now().addingSeconds(-1)};
    local->aiLease.set(expired);
    daemon->aiLease.set(expired);
    (void)Signature::signature(*workspace);
    EXPECT_FALSE(local->aiLease());
    EXPECT_TRUE(daemon->aiLease());
}

TEST_F(ToolState, TabSnapshotsFollowTabOrderAndSelection)
{
    auto workspace = makeWorkspace();
    EXPECT_TRUE(TerminalToolTabSnapshots::forWorkspace(*workspace).empty());
    auto first = workspace->openNewTab();
    auto second = workspace->openNewTab();
    workspace->select(first);
    auto tabs = TerminalToolTabSnapshots::forWorkspace(*workspace);
    ASSERT_EQ(tabs.size(), 2U);
    EXPECT_EQ(tabs[0].index, 1);
    EXPECT_EQ(tabs[1].index, 2);
    EXPECT_EQ(tabs[0].id, first->id);
    EXPECT_TRUE(tabs[0].isSelected);
    EXPECT_FALSE(tabs[1].isSelected);
    EXPECT_EQ(tabs[0].aiControlled, false);
    EXPECT_FALSE(tabs[0].runtime);
    EXPECT_EQ(tabs[0].columns, 0);
    EXPECT_EQ(tabs[0].screen, "");
    EXPECT_EQ(tabs[0].title, first->displayTitle());
    EXPECT_EQ(tabs[0].state, first->stateLabel());

    // A selection naming no tab reports the first tab.
    workspace->selectedID.set(Uuid::random());
    tabs = TerminalToolTabSnapshots::forWorkspace(*workspace);
    EXPECT_TRUE(tabs[0].isSelected);
    EXPECT_FALSE(tabs[1].isSelected);

    const auto json = tabs[0].toJson(toolJsonCoding);
    EXPECT_EQ(json["aiControlled"], false);
    EXPECT_FALSE(json.contains("aiLeaseExpiresAt"));
    EXPECT_FALSE(json.contains("runtime"));
}

TEST_F(ToolState, RuntimeSnapshotOfADaemonTab)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    TerminalRuntimeSessionInfo info;
    info.pid = 321;
    info.generation = Uuid::random();
    info.commands = std::vector<TerminalRuntimeCommandInfo>{};
    tab->runtimeInfo.set(info);
    auto snapshot = TerminalToolTabSnapshots::make(*tab, 1, true);
    ASSERT_TRUE(snapshot.runtime);
    EXPECT_EQ(snapshot.runtime->pid, 321);
    EXPECT_FALSE(snapshot.runtime->connected) << "no runtime handle";
    EXPECT_FALSE(snapshot.runtime->eventCursor);
    const auto json = snapshot.runtime->toJson(toolJsonCoding);
    EXPECT_FALSE(json.contains("attachOnly"));
    EXPECT_EQ(json["commands"], Json::array());
    tab->runtimeAttachOnly = true;
    EXPECT_EQ(TerminalToolTabSnapshots::make(*tab, 1, true).runtime->toJson(toolJsonCoding)["attachOnly"], true);
}

TEST_F(ToolState, RecentBlocksAreTheNewestFiftyOldestFirst)
{
    std::vector<TerminalCommandBlock> blocks(60);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].command = "cmd" + std::to_string(i);
    const auto recent = TerminalToolTabSnapshots::recentBlocks(blocks);
    ASSERT_EQ(recent.size(), 50U);
    EXPECT_EQ(recent.front().command, "cmd10");
    EXPECT_EQ(recent.back().command, "cmd59");
    EXPECT_EQ(TerminalToolTabSnapshots::recentBlocks({blocks.begin(), blocks.begin() + 3}).size(), 3U);

    EXPECT_EQ(TerminalToolTabSnapshots::diagnostics(recent).failedCommandCount, 0);
    EXPECT_EQ(TerminalToolTabSnapshots::diagnostics(recent).toJson(toolJsonCoding),
              TerminalToolCommandDiagnosticsSnapshot::none().toJson(toolJsonCoding));
}

TEST_F(ToolState, DiagnosticsCoverTheRecentBlocksRedactedWithEveryEnumerationAsItsWireText)
{
    const Date start = Date::now().addingSeconds(-600);
    std::vector<TerminalCommandBlock> blocks(60);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto& block = blocks[i];
        block.id = Uuid::random();
        block.command = "true";
        block.workingDirectory = "/srv/app";
        block.startedAt = start.addingSeconds(static_cast<double>(i));
        block.endedAt = block.startedAt.addingSeconds(0.5);
        block.exitCode = i < 10 ? 1 : 0; // the old failures lie outside the examined blocks
        block.commandStartSource = TerminalCommandStartSource::shellIntegration;
        block.completionSource = TerminalCommandCompletionSource::shellIntegration;
    }
    auto& failed = blocks[55];
    failed.command = "TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789 npm start";
    failed.exitCode = 1;
    failed.outputTail = "> app@1.0.0 start\nError: listen EADDRINUSE: address already in use :::3000\n";
    failed.outputCharacterCount = static_cast<std::int64_t>(failed.outputTail.size());

    const auto d = TerminalToolTabSnapshots::diagnostics(TerminalToolTabSnapshots::recentBlocks(blocks));
    EXPECT_EQ(d.schemaVersion, 1);
    EXPECT_EQ(d.failedCommandCount, 1);
    EXPECT_EQ(d.latestFailedCommandID, failed.id.toString());
    EXPECT_EQ(d.latestFailedExitCode, 1);
    EXPECT_EQ(d.diagnosticCategory, "port_conflict");
    EXPECT_EQ(d.latestFailedCommandStartSource, "shellIntegration");
    EXPECT_EQ(d.latestFailedCommandLifecycleState, "failed");
    ASSERT_TRUE(d.latestFailedCommand);
    EXPECT_EQ(d.latestFailedCommand->find("ghp_"), std::string::npos) << *d.latestFailedCommand;
    ASSERT_TRUE(d.suggestedNextAction);
    EXPECT_FALSE(d.suggestedNextAction->command.empty());
    EXPECT_EQ(d.suggestedNextCommand, d.suggestedNextAction->command);
    const auto json = d.toJson(toolJsonCoding);
    EXPECT_EQ(TerminalToolCommandDiagnosticsSnapshot::fromJson(json, toolJsonCoding), d);
    EXPECT_TRUE(json["diagnosticPriorityFactors"].is_array());
    EXPECT_FALSE(json.contains("repeatedFailureDiagnostic")) << "one failure does not repeat";
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST_F(ToolState, StateOfAnEmptyWorkspace)
{
    auto workspace = makeWorkspace();
    const auto state = TerminalToolPublishing::state(*workspace, 1);
    const auto json = state.toJson(toolJsonCoding);
    EXPECT_EQ(json["snapshotSequence"], 1);
    EXPECT_EQ(json["tabs"], Json::array());
    EXPECT_FALSE(json.contains("selectedTabID"));
    EXPECT_EQ(json["capabilities"], Json::parse(R"(["agent-state-v1","session-events-v1","attention-v1","wait-v1"])"));
    EXPECT_EQ(json["eventCursor"]["appEpoch"], workspace->sessionRegistry.events()->cursor().appEpoch.toString());
    EXPECT_TRUE(json.contains("projectLayout"));
}

TEST_F(ToolState, StateListsRegisteredSessionsAndTheSelectedTab)
{
    auto workspace = makeWorkspace();
    auto first = workspace->openNewTab();
    auto second = workspace->openNewTab();
    workspace->select(second);
    const auto state = TerminalToolPublishing::state(*workspace, 4);
    EXPECT_EQ(state.selectedTabID, second->id);
    ASSERT_EQ(state.tabs.size(), 2U);
    EXPECT_TRUE(state.tabs[1].isSelected);
    ASSERT_TRUE(state.sessions);
    ASSERT_EQ(state.sessions->size(), 2U);
    EXPECT_EQ((*state.sessions)[0].id, first->id);
}

TEST_F(ToolState, RuntimeRecordNamesTheDaemonBackendOnlyForDaemonTabs)
{
    auto workspace = makeWorkspace();
    auto& registry = workspace->sessionRegistry;
    auto tab = workspace->openNewTab();
    const TerminalToolBackendRuntime backend{.schemaVersion = 1,
                                             .root = "/run/Runtime/native-tools",
                                             .cursor = {.appEpoch = Uuid::random(), .sequence = 9},
                                             .features = std::vector<std::string>{"event_wait_v1"}};
    controllerLog->toolStatus.runtimeBackend = backend;
    auto record = TerminalToolPublishing::runtime(registry);
    EXPECT_FALSE(record.backend) << "a tab without a daemon session";
    EXPECT_EQ(record.cursor.appEpoch, record.appEpoch);
    EXPECT_EQ(record.pid, static_cast<std::int32_t>(::getpid()));

    TerminalRuntimeSessionInfo info;
    info.generation = Uuid::random();
    tab->runtimeInfo.set(info);
    auto other = workspace->openNewTab();
    other->runtimeInfo.set(info);
    record = TerminalToolPublishing::runtime(registry);
    ASSERT_TRUE(record.backend);
    EXPECT_EQ(record.backend->root, backend.root);
    const auto json = record.toJson(toolJsonCoding);
    EXPECT_EQ(json["backend"]["features"], Json::parse(R"(["event_wait_v1"])"));
    EXPECT_FALSE(json.contains("schemaVersion"));
    const auto back = TerminalToolRuntime::fromJson(json, toolJsonCoding);
    EXPECT_EQ(back.backend, record.backend);
}

TEST_F(ToolState, RuntimeRecordNamesNoBackendWhenTheDaemonTabsDisagree)
{
    // A controller log per tab, so that each tab names its own daemon.
    std::vector<std::shared_ptr<ControllerLog>> logs;
    auto workspace = TerminalWorkspace::make({.main = main,
                                              .makeController =
                                                  [&logs](std::weak_ptr<TerminalSession>) {
                                                      logs.push_back(std::make_shared<ControllerLog>());
                                                      return std::make_unique<RecordingHostController>(logs.back());
                                                  },
                                              .uptime = [this] { return uptime; },
                                              .tabCloseConfirmer = confirmer,
                                              .sshProfiles = [this] { return storedSSHProfiles; }},
                                             false, profiles, std::nullopt, true);
    auto& registry = workspace->sessionRegistry;
    TerminalRuntimeSessionInfo info;
    info.generation = Uuid::random();
    const auto epoch = Uuid::random();
    const auto daemon = [&](const std::string& root, Uuid appEpoch) {
        return TerminalToolBackendRuntime{.schemaVersion = 1,
                                          .root = root,
                                          .cursor = {.appEpoch = appEpoch, .sequence = 4},
                                          .features = std::vector<std::string>{"event_wait_v1"}};
    };
    for (int i = 0; i < 3; ++i) {
        auto tab = workspace->openNewTab();
        tab->runtimeInfo.set(info);
        (void)tab->controller(); // made on first use, in tab order
    }
    ASSERT_EQ(logs.size(), 3U);

    struct Case {
        const char* what;
        std::vector<std::optional<TerminalToolBackendRuntime>> backends;
        std::optional<std::string> root;
    };
    const auto other = Uuid::random();
    const std::vector<Case> cases = {
        {"all agree",
         {daemon("/run/a/native-tools", epoch), daemon("/run/a/native-tools", epoch),
          daemon("/run/a/native-tools", epoch)},
         "/run/a/native-tools"},
        {"a tab without a backend is left out",
         {daemon("/run/a/native-tools", epoch), std::nullopt, daemon("/run/a/native-tools", epoch)},
         "/run/a/native-tools"},
        {"different roots",
         {daemon("/run/a/native-tools", epoch), daemon("/run/b/native-tools", epoch),
          daemon("/run/a/native-tools", epoch)},
         std::nullopt},
        {"the last root differs",
         {daemon("/run/a/native-tools", epoch), daemon("/run/a/native-tools", epoch),
          daemon("/run/b/native-tools", epoch)},
         std::nullopt},
        {"one root, different daemon runs",
         {daemon("/run/a/native-tools", epoch), daemon("/run/a/native-tools", other), std::nullopt},
         std::nullopt},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < logs.size(); ++i)
            logs[i]->toolStatus.runtimeBackend = c.backends[i];
        const auto record = TerminalToolPublishing::runtime(registry);
        EXPECT_EQ(record.backend ? std::optional(record.backend->root) : std::nullopt, c.root) << c.what;
        EXPECT_EQ(record.toJson(toolJsonCoding).contains("backend"), c.root.has_value()) << c.what;
    }
}

} // namespace
} // namespace corvane
