/*
 * Drives the tool bridge end to end through its folder: a test drops request files, lets the
 * bridge tick, then reads the response, state, runtime and audit files it leaves behind. Some
 * tests call tick() themselves for exact control, while others run the main loop until the
 * bridge's own timer has done the work. The snapshot sequence ties the parts together: it is 0
 * until a state is published, grows with each new one, and is stamped on responses. One test skips
 * the files and calls handle() to compare the dispatcher's errors action by action.
 */
#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolLocation.h"
#include "app/features/tools/tests/ToolTestSupport.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "common/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using namespace corvane::testing;
using namespace corvane::tooltest;
namespace fs = std::filesystem;

// Adds the tool folder and the client's side of the file exchange to the workspace fixture. Each
// test gets a folder of its own, so sequence numbers and audit records start afresh.
class ToolBridge : public WorkspaceTest {
protected:
    // Nothing creates the "Tools" subfolder here; preparing it is the bridge's job. The tests
    // therefore call attach() or start() before they drop a request.
    std::shared_ptr<TerminalToolBridge> makeBridge()
    {
        return std::make_shared<TerminalToolBridge>(main, TerminalToolLocation(folder.path + "/Tools"));
    }

    // A client's request: written under a temporary name, then renamed into place.
    void drop(const TerminalToolBridge& bridge, const std::string& name, const std::string& text)
    {
        // The leading dot and the ".tmp" ending keep a half-written file from being taken for a
        // request. The temporary file sits in the requests directory itself because a rename
        // within one directory is atomic, so a tick sees either no request or a complete one.
        const auto temporary = bridge.location().requestsDirectory() + "/." + name + ".tmp";
        writeText(temporary, text);
        fs::rename(temporary, bridge.location().requestsDirectory() + "/" + name);
    }
    // The json must hold a string "id". It becomes the file name, and response() later looks for
    // an answer under the same name.
    void request(const TerminalToolBridge& bridge, const Json& json)
    {
        drop(bridge, json["id"].get<std::string>() + ".json", json.dump());
    }

    // A missing file gives nullopt, which lets a test assert that no answer was written. A file
    // that exists but does not parse throws and fails the test.
    static std::optional<Json> file(const std::string& path)
    {
        if (!fs::exists(path))
            return std::nullopt;
        return Json::parse(readText(path));
    }
    // Needs no flush, unlike state(): the tests read a response as soon as the tick that wrote it
    // returns.
    static std::optional<Json> response(const TerminalToolBridge& bridge, const std::string& id)
    {
        return file(bridge.location().responsesDirectory() + "/" + id + ".json");
    }
    static Json state(TerminalToolBridge& bridge)
    {
        // State writes may still be pending when attach() or tick() returns, so reading without
        // this flush could find an older file or none.
        bridge.flushWrites();
        return Json::parse(readText(bridge.location().stateURL()));
    }

    TempDir folder;
};

TEST_F(ToolBridge, StartPublishesStateAndATickAnswersRequestsAndRepublishes)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto bridge = makeBridge();
    // Attaching is enough to publish the first state; there is no separate start() call here, and
    // the sequence is already 1 below.
    bridge->attach(workspace);

    const auto first = state(*bridge);
    EXPECT_EQ(first["snapshotSequence"], 1);
    EXPECT_EQ(first["app"], "Corvane");
    EXPECT_EQ(first["capabilities"], Json::array({"agent-state-v1", "session-events-v1", "attention-v1", "wait-v1"}));
    ASSERT_EQ(first["tabs"].size(), 1U);
    EXPECT_EQ(first["tabs"][0]["id"], tab->id.toString());
    EXPECT_EQ(modeOf(bridge->location().stateURL()), 0600U);
    EXPECT_FALSE(fs::exists(bridge->location().runtimeURL())); // built by the first tick

    // One tick gets five files: a valid request, an unknown action, an object with no fields, an
    // extension in the wrong case and a file that is not JSON. One bad request must not stop the
    // others from being answered.
    request(*bridge, {{"id", "tunnels"}, {"action", "list_session_tunnels"}});
    request(*bridge, {{"id", "mystery"}, {"action", "fly"}});
    drop(*bridge, "empty.json", "{}");
    drop(*bridge, "later.JSON", R"({"id":"later","action":"list_session_tunnels"})");
    drop(*bridge, "notes.txt", "hello");
    bridge->tick();

    const auto tunnels = response(*bridge, "tunnels");
    ASSERT_TRUE(tunnels);
    EXPECT_EQ((*tunnels)["ok"], true);
    EXPECT_EQ((*tunnels)["action"], "list_session_tunnels");
    EXPECT_EQ((*tunnels)["sessionTunnels"], Json::array());
    EXPECT_EQ((*tunnels)["message"], L10n::format("tools.response.session_tunnels_listed", {std::int64_t{0}}));
    // Requests are answered before the tick publishes its new state, so responses carry 1, the
    // snapshot the client could see when asking, although the state file reads 2 after this tick.
    EXPECT_EQ((*tunnels)["snapshotSequence"], 1);
    EXPECT_EQ((*tunnels)["schemaVersion"], 1);
    EXPECT_EQ((*tunnels)["app"], "Corvane");
    EXPECT_FALSE(tunnels->contains("tabID"));

    const auto mystery = response(*bridge, "mystery");
    ASSERT_TRUE(mystery);
    EXPECT_EQ((*mystery)["ok"], false);
    EXPECT_EQ((*mystery)["error"], L10n::format("tools.error.unknown_action", {std::string("fly")}));

    // The request was "{}" and gave no id, so the answer can only be matched through the file's
    // name: "empty.json" in, "empty.json" out.
    const auto empty = response(*bridge, "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)["ok"], false);
    EXPECT_FALSE(empty->contains("action"));
    EXPECT_TRUE((*empty)["error"].is_string());
    EXPECT_EQ((*empty)["snapshotSequence"], 1);

    // Only complete .json files are requests; everything else stays untouched.
    const auto requests = bridge->location().requestsDirectory();
    EXPECT_FALSE(fs::exists(requests + "/tunnels.json"));
    EXPECT_FALSE(fs::exists(requests + "/empty.json"));
    EXPECT_TRUE(fs::exists(requests + "/later.JSON"));
    EXPECT_TRUE(fs::exists(requests + "/notes.txt"));
    EXPECT_FALSE(response(*bridge, "later"));

    // Serving requests forces a fresh state even within the write interval.
    EXPECT_EQ(state(*bridge)["snapshotSequence"], 2);
    const auto runtime = file(bridge->location().runtimeURL());
    ASSERT_TRUE(runtime);
    // The epoch comes from the registry's event log and appears both at the top level and inside
    // the cursor. A client can compare it with a cursor it saved, so the two copies must agree.
    EXPECT_EQ((*runtime)["appEpoch"], workspace->sessionRegistry.events()->cursor().appEpoch.toString());
    EXPECT_EQ((*runtime)["cursor"]["appEpoch"], (*runtime)["appEpoch"]);
    EXPECT_EQ((*runtime)["pid"], ::getpid());
    EXPECT_FALSE(runtime->contains("backend"));
    EXPECT_EQ(modeOf(bridge->location().runtimeURL()), 0600U);

    // Nothing changed and nothing was served: no new state.
    bridge->tick();
    EXPECT_EQ(state(*bridge)["snapshotSequence"], 2);
}

TEST_F(ToolBridge, WithoutAWorkspaceRequestsAreStillAnsweredButNothingIsPublished)
{
    auto bridge = makeBridge();
    bridge->start();
    request(*bridge, {{"id", "tunnels"}, {"action", "list_session_tunnels"}});
    // This wait has no waitSpec. It is refused with "invalidSpec" and not with the
    // missing-workspace message, so waits take a different path from the tunnel request even when
    // nothing is bound.
    request(*bridge, {{"id", "wait"}, {"action", "wait_session"}, {"controlID", "agent"}});
    bridge->tick();

    const auto tunnels = response(*bridge, "tunnels");
    ASSERT_TRUE(tunnels);
    EXPECT_EQ((*tunnels)["ok"], false);
    EXPECT_EQ((*tunnels)["error"], L10n::string("tools.error.no_workspace"));
    const auto wait = response(*bridge, "wait");
    ASSERT_TRUE(wait);
    EXPECT_EQ((*wait)["error"], "invalidSpec");
    bridge->flushWrites();
    EXPECT_FALSE(fs::exists(bridge->location().stateURL()));
    EXPECT_FALSE(fs::exists(bridge->location().runtimeURL()));
    // Zero means that no state has been published yet, which agrees with the missing state file.
    EXPECT_EQ(bridge->snapshotSequence(), 0);

    // Once a workspace is bound the same requests are served.
    auto workspace = makeWorkspace();
    bridge->attach(workspace);
    // The id "tunnels" is used again, and its earlier response said ok was false. Reading true
    // below shows that the new answer replaced the old one.
    request(*bridge, {{"id", "tunnels"}, {"action", "list_session_tunnels"}});
    bridge->tick();
    EXPECT_EQ((*response(*bridge, "tunnels"))["ok"], true);
}

TEST_F(ToolBridge, AFolderThatCannotBePreparedIsLoggedOnceAndTheTickStillRuns)
{
    // A regular file at this path makes creating the directories fail.
    writeText(folder.path + "/Tools", "a file where the tool folder belongs");
    auto workspace = makeWorkspace();
    auto bridge = makeBridge();
    captureLog();
    bridge->attach(workspace);
    EXPECT_EQ(bridge->snapshotSequence(), 0);                                       // no state without a folder
    ASSERT_TRUE(main.runUntil([&] { return bridge->snapshotSequence() > 0; }, 10)); // the timer ticks
    const auto log = capturedLog();
    const std::string line = "Corvane tool bridge failed to prepare directories: ";
    EXPECT_EQ(log.find(line), 0U) << log;
    // The first match is at position 0, so searching from 1 finds a second copy if there is one.
    // The bridge has ticked on its timer by now, which means that later ticks must not repeat the
    // message.
    EXPECT_EQ(log.find(line, 1), std::string::npos) << log;
}

TEST_F(ToolBridge, WritesAreRefusedAndAuditedWhileToolWritesAreOff)
{
    auto workspace = makeWorkspace();
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    auto bridge = makeBridge();
    bridge->attach(workspace, preferences);
    // The client ID and the token are both well formed, so the refusal comes from the switch for
    // tool writes and not from malformed credentials.
    request(
        *bridge,
        {{"id", "open"}, {"action", "create_tab"}, {"clientID", "corvane-cli"}, {"authToken", std::string(64, 'a')}});
    bridge->tick();

    const auto open = response(*bridge, "open");
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)["ok"], false);
    EXPECT_EQ((*open)["error"], L10n::string("tools.error.access_denied"));
    // The error text alone would not prove that nothing happened; the workspace must also still be
    // without tabs.
    EXPECT_TRUE(workspace->tabs().empty());
    const auto audit = readText(bridge->location().auditURL());
    EXPECT_NE(audit.find("create_tab"), std::string::npos);
    // The audit record names the action, but the token sent with the request must not appear in
    // it.
    EXPECT_EQ(audit.find(std::string(64, 'a')), std::string::npos);
}

TEST_F(ToolBridge, EachActionReachesItsServiceOrTheWriteGateInTheDispatchersOrder)
{
    auto workspace = makeWorkspace();
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    auto bridge = makeBridge();
    bridge->attach(workspace, preferences);

    const auto notAvailable = [](const char* action) {
        return L10n::format("tools.error.not_available", {std::string(action)});
    };
    const auto denied = L10n::string("tools.error.access_denied");
    // The expected error shows how far a request got. "Not available" means it passed to a service
    // that is not installed, "access denied" means the write gate stopped it first, and "unknown
    // action" means no name matched. Names match by exact case, so "List_Session_Tunnels" is
    // unknown although its lower-case form is served.
    struct Case {
        const char* action;
        std::string error;
    };
    // Tool writes are off and no service is installed.
    const Case cases[] = {
        {"get_agent_state", notAvailable("get_agent_state")},
        {"read_session_events", notAvailable("read_session_events")},
        {"list_attention", notAvailable("list_attention")},
        {"project_layout", notAvailable("project_layout")},
        {"preview", denied},
        {"play_shortcut", denied},
        {"start_session_tunnel", denied},
        {"open_ssh_profile", denied},
        {"", L10n::format("tools.error.unknown_action", {std::string()})},
        {"List_Session_Tunnels", L10n::format("tools.error.unknown_action", {std::string("List_Session_Tunnels")})},
    };
    for (const auto& c : cases) {
        TerminalToolRequest request;
        request.id = "r";
        request.action = c.action;
        // Calling handle() directly leaves out the files and the tick. Its result can be empty, as
        // for a request that gets no immediate answer, so value() throws if one of these cases is
        // left unanswered.
        const auto answer = bridge->handle(request).value();
        EXPECT_FALSE(answer.ok) << c.action;
        EXPECT_EQ(answer.error, c.error) << c.action;
        EXPECT_EQ(answer.action, c.action);
    }
    // Only the four gated requests left an audit record.
    std::ifstream audit(bridge->location().auditURL());
    std::vector<std::string> actions;
    // Each line is parsed by itself because the log is a series of JSON objects, not one document.
    // The comparison below also fixes the order, which follows the order of the cases.
    for (std::string line; std::getline(audit, line);)
        actions.push_back(Json::parse(line)["action"].get<std::string>());
    EXPECT_EQ(actions,
              (std::vector<std::string>{"preview", "play_shortcut", "start_session_tunnel", "open_ssh_profile"}));

    // An installed service answers, and its write check audits under the request's action.
    bridge->services.agents = [](const TerminalToolRequest& request, std::int64_t sequence,
                                 const TerminalToolServices::Authorize& authorize) {
        TerminalToolResponse response;
        response.id = request.id;
        response.action = request.action;
        response.snapshotSequence = sequence;
        response.ok = true;
        // The service decides when to ask for write access. A refusal does not fail the request by
        // itself: authorize() returns false here, so the message is "read only" while ok stays
        // true.
        response.message = authorize() ? "written" : "read only";
        return response;
    };
    TerminalToolRequest report;
    report.id = "agent";
    report.action = "report_agent_state";
    const auto answer = bridge->handle(report).value();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.message, "read only");
    EXPECT_EQ(answer.snapshotSequence, bridge->snapshotSequence());
    const auto text = readText(bridge->location().auditURL());
    // The service passed no action name to authorize(), so the bridge must have tied the check to
    // the request beforehand.
    EXPECT_NE(text.find(R"("action":"report_agent_state")"), std::string::npos) << text;

    // Without a workspace every action, the services' included, is refused the same way.
    workspace.reset();
    // The test has just let go of its workspace, and the bridge reports none, so attaching does
    // not keep a workspace alive.
    EXPECT_EQ(bridge->handle(report).value().error, L10n::string("tools.error.no_workspace"));
}

TEST_F(ToolBridge, WaitsAreAnsweredWhenTheyEndAndCancellationsMayGoUnanswered)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto bridge = makeBridge();
    bridge->attach(workspace);

    // The owner is sent as controlID with the wait and again with the cancellations, which is how
    // a client refers to all its waits at once.
    const auto owner = Uuid::random().toString();
    const auto waitID = Uuid::random().toString();
    Json wait = {{"id", waitID}, {"action", "wait_session"}, {"controlID", owner}};
    // The wait starts from the current event cursor and from output revision 0, so it has nothing
    // to match yet. It ends once the tab's revision passes 0 or after 30 seconds.
    wait["waitSpec"] = {{"condition", "outputChanged"},
                        {"after", workspace->sessionRegistry.events()->cursor().toJson()},
                        {"tabID", tab->id.toString()},
                        {"revision", 0},
                        {"timeoutSeconds", 30}};
    request(*bridge, wait);
    bridge->tick();
    // The tick has taken the request in, but a wait that is still open gets no response file.
    EXPECT_FALSE(response(*bridge, waitID));

    // Revision 3 is past the 0 in the spec, so the next tick can end the wait as "matched".
    // Without that tick no answer would be written here.
    tab->noteOutputRevision(3);
    bridge->tick();
    const auto answer = response(*bridge, waitID);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ok"], true) << answer->dump();
    EXPECT_EQ((*answer)["action"], "wait_session");
    EXPECT_EQ((*answer)["waitResult"]["outcome"], "matched");

    // Both cancellations name the same owner and are served in one tick. "quiet" is carried out
    // and its file removed without a response, while "loud" is answered even though the owner's
    // wait has already ended.
    request(*bridge, {{"id", "quiet"}, {"action", "cancel_all_waits"}, {"controlID", owner}, {"noResponse", true}});
    request(*bridge, {{"id", "loud"}, {"action", "cancel_all_waits"}, {"controlID", owner}});
    bridge->tick();
    EXPECT_FALSE(response(*bridge, "quiet"));
    EXPECT_FALSE(fs::exists(bridge->location().requestsDirectory() + "/quiet.json"));
    EXPECT_TRUE(response(*bridge, "loud"));
}

TEST_F(ToolBridge, WithAgentMonitoringOffWaitsStillExpireAndAreAnsweredByTheTimer)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    // Set before attaching, so the bridge finds monitoring off from its first tick.
    preferences->agentMonitoringEnabled.set(false);
    auto bridge = makeBridge();
    bridge->attach(workspace, preferences);

    const auto waitID = Uuid::random().toString();
    Json wait = {{"id", waitID}, {"action", "wait_session"}, {"controlID", Uuid::random().toString()}};
    // The output never changes in this test, so the wait can end only by its half-second timeout.
    // There is no manual tick either, which leaves the answer to the timer.
    wait["waitSpec"] = {{"condition", "outputChanged"},
                        {"after", workspace->sessionRegistry.events()->cursor().toJson()},
                        {"tabID", tab->id.toString()},
                        {"revision", 0},
                        {"timeoutSeconds", 0.5}};
    request(*bridge, wait);
    ASSERT_TRUE(main.runUntil([&] { return response(*bridge, waitID).has_value(); }, 10));
    EXPECT_FALSE(workspace->sessionRegistry.agentMonitoringEnabled());
    // Makes the next check meaningful: the tab has a controller that could have been sampled, so a
    // count of 0 is due to the setting.
    EXPECT_TRUE(tab->didCreateController());
    EXPECT_EQ(controllerLog->agentRefreshes, 0) << "no tab is sampled while monitoring is off";
    const auto answer = *response(*bridge, waitID);
    // Running out of time is a normal end to a wait, reported as ok with the outcome "timeout" and
    // not as an error.
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["waitResult"]["outcome"], "timeout") << answer.dump();

    preferences->agentMonitoringEnabled.set(true);
    // The changed preference takes effect without attaching again, and with one tab open the tick
    // samples once.
    bridge->tick();
    EXPECT_TRUE(workspace->sessionRegistry.agentMonitoringEnabled());
    EXPECT_EQ(controllerLog->agentRefreshes, 1);
}

TEST_F(ToolBridge, TheTimerServesRequestsAndAttachingAgainRebinds)
{
    auto first = makeWorkspace();
    (void)first->openNewTab();
    auto bridge = makeBridge();
    bridge->attach(first);
    request(*bridge, {{"id", "one"}, {"action", "list_session_tunnels"}});
    ASSERT_TRUE(main.runUntil([&] { return response(*bridge, "one").has_value(); }, 10));

    auto second = makeWorkspace();
    auto tab = second->openNewTab();
    // Attaches while the bridge is still bound to the first workspace and running, without stop()
    // in between. The state must switch to the new workspace's tab at once.
    bridge->attach(second);
    const auto rebound = state(*bridge);
    EXPECT_EQ(rebound["selectedTabID"], tab->id.toString());
    const auto sequence = rebound["snapshotSequence"].get<std::int64_t>();

    // One timer: each request is served by exactly one tick, which then writes one state.
    request(*bridge, {{"id", "two"}, {"action", "list_session_tunnels"}});
    ASSERT_TRUE(main.runUntil([&] { return response(*bridge, "two").has_value(); }, 10));
    // The sequence was read before the request was dropped. The response must carry that same
    // number and the state must then be one higher; a second timer left over from the first attach
    // could upset this count.
    EXPECT_EQ((*response(*bridge, "two"))["snapshotSequence"], sequence);
    EXPECT_EQ(state(*bridge)["snapshotSequence"], sequence + 1);

    bridge->stop();
    EXPECT_FALSE(bridge->isRunning());
}

} // namespace
} // namespace corvane
