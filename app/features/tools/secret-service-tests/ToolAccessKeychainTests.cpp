/*
 * Tests tool access from the token store up to the bridge: pairing and revoking, the write gate
 * with its audit log, requests handed over as files, and the shortcut actions. Pairing stores
 * tokens outside the test's own folder, so each test revokes the client it paired. The bridge
 * tests work in a fresh temporary folder and drive the bridge by hand, either with a request file
 * and a tick or by calling handle. Answers that have to wait for a confirmation turn up later as
 * files, so those tests run the main queue until the file exists.
 */
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/platform/CorvaneKeychain.h"

#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace corvane;

// Follows one client through pairing, pairing again and revoking, and checks after each step which
// tokens still work.
TEST(ToolAccessKeychain, PairedTokensAuthorizeUntilRevoked)
{
    const std::string client = "agent-7";
    const std::string token = TerminalToolAccess::pair(client);
    ASSERT_EQ(token.size(), 64U);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(TerminalToolAccess::hasToken(client));
    // The id is padded with a space and a newline on purpose: surrounding white space must not
    // make it a different client.
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(" agent-7\n", token));
    // One character short and one too many: a matching beginning is not enough, the whole token
    // has to agree.
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token.substr(0, 63)));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token + "0"));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("agent-8", token));

    const std::string again = TerminalToolAccess::pair(client);
    EXPECT_NE(again, token);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token)) << "pairing again replaces the token";
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(client, again));
    TerminalToolAccess::revoke(client);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, again));
    EXPECT_FALSE(TerminalToolAccess::hasToken(client));
}

// Covers the move from the former account to the current one: the old token works only as long as
// the command line client has not been paired.
TEST(ToolAccessKeychain, TheCommandLineClientFallsBackToItsFormerAccountUntilPaired)
{
    const std::string cli(TerminalToolAccess::cliClientID);
    const std::string legacy(TerminalToolAccess::legacyCLIAccount);
    // Has the length of a real token and uses a hex digit, so its form gives no reason to refuse
    // it.
    const std::string old(64, 'a');
    (void)CorvaneKeychain::save(old, TerminalToolAccess::keychainService(), legacy);
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(cli, old));
    const std::string fresh = TerminalToolAccess::pair(cli);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(cli, old));
    // Pairing has to remove the former entry and not merely outrank it; otherwise the fallback
    // could bring the old token back once the new one is revoked.
    EXPECT_EQ(CorvaneKeychain::read(TerminalToolAccess::keychainService(), legacy), "");
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(cli, fresh));
    TerminalToolAccess::revoke(cli);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(cli, fresh));
}

// Tries the gate with both conditions met, then with the switch off, then with a wrong token, and
// expects one audit line for each try.
TEST(ToolAccessKeychain, TheWriteGateNeedsBothTheSwitchAndThePairedToken)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvane-gate-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const TerminalToolLocation location(dir);
    const std::string token = TerminalToolAccess::pair("gate-client");
    EXPECT_TRUE(TerminalToolAccess::authorizeWrite("gate-client", token, "input", true, location));
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite("gate-client", token, "input", false, location));
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite("gate-client", std::string(64, '0'), "input", true, location));
    // Revoked before the log is read; the three results expected below show that revoking adds no
    // line of its own.
    TerminalToolAccess::revoke("gate-client");
    std::ifstream audit(dir + "/access-audit.jsonl");
    std::string line;
    std::vector<std::string> results;
    // The log holds one JSON object per line, so each line is parsed by itself.
    while (std::getline(audit, line))
        results.push_back(Json::parse(line)["result"]);
    EXPECT_EQ(results, (std::vector<std::string>{"authorized", "denied", "denied"}));
    std::filesystem::remove_all(dir);
}

namespace {

// Gives these tests their own suite name, since TEST_F takes the suite from the fixture class.
class ToolBridgeKeychain : public corvane::testing::WorkspaceTest {};

} // namespace

// Sends the same request with a wrong and then the right token through the request folder, and
// checks the effect on the workspace as well as the answers and the log.
TEST_F(ToolBridgeKeychain, WritesNeedTheSwitchAndThePairedToken)
{
    char pattern[] = "/tmp/corvane-bridge-XXXXXX";
    // A folder below the temporary one, which does not exist yet. The requests are written without
    // creating any folder, so the bridge must have made its own by then.
    const std::string root = std::string(::mkdtemp(pattern)) + "/Tools";
    auto workspace = makeWorkspace();
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    preferences->toolBridgeWritesEnabled.set(true);
    auto bridge = std::make_shared<TerminalToolBridge>(main, TerminalToolLocation(root));
    bridge->attach(workspace, preferences);
    const std::string token = TerminalToolAccess::pair("agent-9");
    // Token and switch are checked up front, so a refusal further down can only come from what the
    // request presents.
    ASSERT_TRUE(TerminalToolAccess::isAuthorized("agent-9", token));
    ASSERT_TRUE(preferences->toolBridgeWritesEnabled());

    const auto ask = [&](const std::string& id, const std::string& presented) {
        const Json request = {{"id", id}, {"action", "create_tab"}, {"clientID", "agent-9"}, {"authToken", presented}};
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the tick looks for it.
        std::ofstream(root + "/requests/" + id + ".json") << request.dump();
        bridge->tick();
        // Read straight after a single tick: the request has to be picked up and answered within
        // it.
        std::ifstream in(root + "/responses/" + id + ".json");
        return Json::parse(in);
    };

    const auto refused = ask("wrong", std::string(64, '0'));
    EXPECT_EQ(refused["ok"], false);
    // The refusal must also have had no effect, so the workspace is checked and not just the
    // answer.
    EXPECT_TRUE(workspace->tabs().empty());

    const auto opened = ask("right", token);
    EXPECT_EQ(opened["ok"], true) << opened.dump();
    ASSERT_EQ(workspace->tabs().size(), 1U);
    EXPECT_EQ(opened["tabID"], workspace->tabs()[0]->id.toString());

    std::ifstream audit(root + "/access-audit.jsonl");
    std::vector<std::string> decisions;
    for (std::string line; std::getline(audit, line);)
        decisions.push_back(Json::parse(line)["result"].get<std::string>());
    EXPECT_EQ(decisions, (std::vector<std::string>{"denied", "authorized"}));
    // Opened a second time, as the first stream has been read to its end. The whole text is
    // searched, so a token in any field would be found.
    std::ifstream whole(root + "/access-audit.jsonl");
    const std::string text((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(token), std::string::npos);
    TerminalToolAccess::revoke("agent-9");
    bridge->stop();
    // Follows stop and comes before the folder is removed, so that no write is still pending for a
    // deleted path.
    bridge->flushWrites();
    std::filesystem::remove_all(std::filesystem::path(root).parent_path());
}

namespace {

// The shortcut actions through the dispatcher, for a paired client with writes on.
class ToolBridgeShortcuts : public corvane::testing::WorkspaceTest {
protected:
    // The members below are ready when this body runs. They are initialised in the order of their
    // declaration, so root has to stay above bridge, which is built from it.
    ToolBridgeShortcuts()
    {
        preferences->toolBridgeWritesEnabled.set(true);
        bridge->attach(workspace, preferences);
        token = TerminalToolAccess::pair("shortcut-agent");
    }
    ~ToolBridgeShortcuts() override
    {
        TerminalToolAccess::revoke("shortcut-agent");
        bridge->stop();
        bridge->flushWrites();
        // Removes the temporary folder itself, one level above root, not only the Tools folder in
        // it.
        std::filesystem::remove_all(std::filesystem::path(root).parent_path());
    }

    // The answer written now; none when it comes later under the request's id.
    std::optional<TerminalToolResponse> answer(TerminalToolRequest request, bool signedIn = true)
    {
        // Numbers the requests r1, r2 and so on, signed in or not. Tests that wait for a late
        // answer work out its file name from count, so they must do so before sending another
        // request.
        request.id = "r" + std::to_string(++count);
        if (signedIn) {
            request.clientID = "shortcut-agent";
            request.authToken = token;
        }
        // Calls the dispatcher directly, without a request file or a tick, so an immediate answer
        // comes back as a value.
        return bridge->handle(request);
    }

    // For requests that must be answered at once. If the answer is missing the check fails, and
    // the default response keeps the caller from dereferencing nothing.
    TerminalToolResponse ask(TerminalToolRequest request, bool signedIn = true)
    {
        auto response = answer(std::move(request), signedIn);
        EXPECT_TRUE(response.has_value());
        return response.value_or(TerminalToolResponse{});
    }

    TerminalToolResponse save(std::string title, std::vector<TerminalShortcutStep> steps,
                              std::optional<std::string> replace = std::nullopt)
    {
        TerminalToolRequest request;
        request.action = "save_shortcut";
        request.shortcut = std::move(title);
        request.steps = std::move(steps);
        request.replace = std::move(replace);
        return ask(request);
    }

    // Kept apart from play because a guarded shortcut gives no immediate answer, and ask would
    // report that as a failure.
    TerminalToolRequest playRequest(std::string title) const
    {
        TerminalToolRequest request;
        request.action = "play_shortcut";
        request.shortcut = std::move(title);
        return request;
    }

    TerminalToolResponse play(std::string title) { return ask(playRequest(std::move(title))); }

    // Runs once for each test, so no two tests share a folder.
    std::string root = [] {
        char pattern[] = "/tmp/corvane-bridge-XXXXXX";
        return std::string(::mkdtemp(pattern)) + "/Tools";
    }();
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    std::shared_ptr<TerminalPreferences> preferences = std::make_shared<TerminalPreferences>(defaults);
    std::shared_ptr<TerminalToolBridge> bridge = std::make_shared<TerminalToolBridge>(main, TerminalToolLocation(root));
    std::string token;
    int count = 0;
};

} // namespace

// Saves, replaces and fails in turn on one growing list of shortcuts, so the order of the steps
// matters: later cases rely on the titles stored by earlier ones.
TEST_F(ToolBridgeShortcuts, SaveBuildsReplacesAndRefusesWithTheDraftsTexts)
{
    const TerminalShortcutStep ls{.text = "ls"};
    // The title is saved without its surrounding spaces. The first step sets no delay and the
    // second 500 milliseconds, which gives the two events and the duration of 500 expected below.
    auto saved = save("  Deploy ", {ls, {.text = "make", .delayMilliseconds = 500}});
    ASSERT_TRUE(saved.ok) << saved.error.value_or("");
    ASSERT_TRUE(saved.shortcuts && saved.shortcuts->size() == 1);
    const auto summary = saved.shortcuts->front();
    EXPECT_EQ(summary.title, "Deploy");
    EXPECT_EQ(summary.eventCount, 2);
    EXPECT_EQ(summary.durationMilliseconds, 500);
    EXPECT_TRUE(summary.canPlay);
    EXPECT_EQ(saved.message, L10n::format("tools.response.shortcut_saved", {std::string("Deploy")}));
    EXPECT_FALSE(saved.tabID.has_value());
    ASSERT_EQ(workspace->shortcuts().size(), 1u);

    // Replacing keeps the identity, and the old title is no duplicate of itself.
    auto replaced = save("deploy", {ls}, "DEPLOY");
    ASSERT_TRUE(replaced.ok) << replaced.error.value_or("");
    EXPECT_EQ(replaced.shortcuts->front().id, summary.id);
    ASSERT_EQ(workspace->shortcuts().size(), 1u);
    EXPECT_EQ(workspace->shortcuts()[0].title, "deploy");

    // Leaves "deploy" and "Deploy2" stored, which the cases below collide with or miss.
    ASSERT_TRUE(save("Deploy2", {ls}).ok);
    struct Case {
        const char* name;
        TerminalToolResponse answer;
        std::string error;
    };
    // The saves run while this array is being filled, one after the other. All of them must fail,
    // so none changes the list for the next.
    const Case cases[] = {
        {"duplicate", save("DEPLOY", {ls}),
         L10n::format("tools.error.shortcut_duplicate_title", {std::string("DEPLOY")})},
        {"target missing", save("X", {ls}, " nothing "),
         L10n::format("tools.error.shortcut_target_not_found", {std::string("nothing")})},
        {"empty step", save("Y", {{.text = "", .sendReturn = false}}), L10n::string("tools.error.shortcut_no_steps")},
        {"no steps", save("Z", {}), L10n::string("tools.error.shortcut_no_steps")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.answer.ok) << c.name;
        EXPECT_EQ(c.answer.error, c.error) << c.name;
    }
    // Two titles that differ in letter case make a replacement ambiguous.
    TerminalShortcut twin = workspace->shortcuts()[0];
    // A new id makes the copy a second shortcut and not an update of the first.
    twin.id = Uuid::random();
    twin.title = "DEPLOY";
    // Goes straight to the workspace, since the save action would refuse the title as a duplicate.
    workspace->saveShortcut(twin);
    // "Deploy" now matches both "deploy" and "DEPLOY" when case is ignored, so there is no single
    // shortcut to replace.
    EXPECT_EQ(save("W", {ls}, "Deploy").error,
              L10n::format("tools.error.shortcut_ambiguous_target", {std::string("Deploy")}));

    // A 25th shortcut is refused, not traded for the oldest one.
    while (workspace->shortcuts().size() < TerminalShortcut::maxStoredShortcuts)
        ASSERT_TRUE(save("S" + std::to_string(workspace->shortcuts().size()), {ls}).ok);
    // Three shortcuts were stored before the loop, which added S3 to S23 and so reached 24.
    const auto full = save("One too many", {ls});
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, L10n::format("shortcut.error.limit_reached", {std::int64_t{24}}));
    EXPECT_EQ(workspace->shortcuts().size(), 24u);
}

// Lists the same two shortcuts as a paired client, without credentials, and with writes switched
// off. The list is given each time; only canPlay depends on who asks.
TEST_F(ToolBridgeShortcuts, ListShowsCanPlayOnlyToAnAuthorizedClient)
{
    ASSERT_TRUE(save("Plain", {{.text = "ls"}}).ok);
    TerminalToolRequest quiet;
    quiet.action = "save_shortcut";
    quiet.shortcut = "Quiet";
    quiet.steps = std::vector<TerminalShortcutStep>{{.text = "ls"}};
    // Bars playback for this shortcut alone, so it must show as not playable even to the paired
    // client.
    quiet.allowsAutomationPlayback = false;
    ASSERT_TRUE(ask(quiet).ok);

    TerminalToolRequest list;
    list.action = "list_shortcuts";
    const auto authorized = ask(list);
    ASSERT_TRUE(authorized.ok);
    ASSERT_EQ(authorized.shortcuts->size(), 2u);
    // Relies on the list keeping the order in which the shortcuts were saved: "Plain" first,
    // "Quiet" second.
    EXPECT_TRUE(authorized.shortcuts->at(0).canPlay);
    EXPECT_FALSE(authorized.shortcuts->at(1).canPlay);
    EXPECT_EQ(authorized.message, L10n::format("tools.response.shortcuts_listed", {std::int64_t{2}}));

    const auto anonymous = ask(list, false);
    ASSERT_TRUE(anonymous.ok);
    EXPECT_FALSE(anonymous.shortcuts->at(0).canPlay);
    // The client still signs in with a good token here, so the switch alone must turn canPlay off.
    preferences->toolBridgeWritesEnabled.set(false);
    EXPECT_FALSE(ask(list).shortcuts->at(0).canPlay);
}

// Plays shortcuts that must be refused at once, then one that needs a confirmation and is answered
// only through a response file.
TEST_F(ToolBridgeShortcuts, PlayRefusesAtOnceOrAnswersAgainAfterTheConfirmation)
{
    workspace->openNewTab();
    ASSERT_TRUE(save("Plain", {{.text = "ls"}}).ok);
    TerminalShortcut hidden = workspace->shortcuts()[0];
    hidden.id = Uuid::random();
    hidden.title = "Hidden";
    // Built by hand and stored directly, because the steps of a save request cannot describe such
    // an event.
    hidden.events = {TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::string("ref"), {})};
    workspace->saveShortcut(hidden);
    TerminalToolRequest guarded;
    guarded.action = "save_shortcut";
    guarded.shortcut = "Guarded";
    guarded.steps = std::vector<TerminalShortcutStep>{{.text = "ls"}};
    guarded.requiresUserAuthentication = true;
    ASSERT_TRUE(ask(guarded).ok);

    // Asked for in lower case though stored as "Hidden": the title is found regardless of case,
    // and the refusal is about its protection.
    EXPECT_EQ(play("hidden").error, L10n::string("applescript.error.shortcut_protected"));
    EXPECT_EQ(play(" ").error, L10n::string("applescript.error.empty_input"));
    EXPECT_EQ(play("Nope").error, L10n::format("applescript.error.shortcut_not_found", {std::string("Nope")}));

    // Confirmation needed: no answer now, only the outcome once the confirmation ends (it
    // fails here: no way of confirming the user is installed), so a client reads the truth.
    EXPECT_FALSE(answer(playRequest("Guarded")).has_value());
    // count still belongs to the play request just sent, so this is the file its answer must
    // appear in.
    const std::string late = root + "/responses/r" + std::to_string(count) + ".json";
    EXPECT_FALSE(std::filesystem::exists(late));
    // The outcome is produced by work on the main queue, so the queue has to be run here; the
    // limit keeps a lost answer from hanging the test.
    ASSERT_TRUE(main.runUntil([&] { return std::filesystem::exists(late); }, 10));
    std::ifstream in(late);
    const auto outcome = Json::parse(in);
    EXPECT_EQ(outcome["ok"], false);
    EXPECT_EQ(outcome["action"], "play_shortcut");
    EXPECT_EQ(outcome["error"], L10n::string("shortcut.auth.error.unavailable"));
    EXPECT_FALSE(workspace->tabs()[0]->isPlayingShortcut());
}

namespace {

// Holds the confirmation open until the test answers it, as a person at the prompt would.
class HeldAuthenticator final : public TerminalUserAuthenticating {
public:
    void authenticate(const std::string&, std::optional<double>, MainQueue&, Completion completion) override
    {
        // Gives held a target, which is how the test notices that a confirmation was asked for.
        held = std::move(completion);
    }
    Completion held;
};

} // namespace

// Closes the tab between the question and the reply, to show that the target is checked again
// after the confirmation and not only before it.
TEST_F(ToolBridgeShortcuts, ATabClosedDuringTheConfirmationMakesTheLateAnswerNotPlayable)
{
    // A reference to the shared slot, so assigning through it changes the authenticator that
    // playback uses. The previous one is copied first and put back at the end, as other tests use
    // the same slot.
    auto& installed = TerminalShortcutPlayback::authenticator();
    const auto previous = installed;
    auto authenticator = std::make_shared<HeldAuthenticator>();
    installed = authenticator;
    auto tab = workspace->openNewTab();
    TerminalToolRequest guarded;
    guarded.action = "save_shortcut";
    guarded.shortcut = "Guarded";
    guarded.steps = std::vector<TerminalShortcutStep>{{.text = "ls"}};
    guarded.requiresUserAuthentication = true;
    ASSERT_TRUE(ask(guarded).ok);

    EXPECT_FALSE(answer(playRequest("Guarded")).has_value());
    const std::string late = root + "/responses/r" + std::to_string(count) + ".json";
    // The tab may be closed only once the completion is held; any earlier, and the test would not
    // reach the moment it is about.
    ASSERT_TRUE(main.runUntil([&] { return static_cast<bool>(authenticator->held); }, 10)) << "no confirmation asked";
    uptime += 1;
    ASSERT_TRUE(workspace->closeTab(tab, true));
    (void)main.runPending();
    // Closing the tab alone must not produce an answer, even after the pending work on the main
    // queue has run.
    EXPECT_FALSE(std::filesystem::exists(late)) << "answered before the confirmation ended";

    // The person confirms; the tab is gone, so nothing plays and the answer says why.
    authenticator->held(std::nullopt);
    // The reply is handled through the main queue, so the file is awaited here and not expected
    // straight after the call.
    ASSERT_TRUE(main.runUntil([&] { return std::filesystem::exists(late); }, 10));
    std::ifstream in(late);
    const auto outcome = Json::parse(in);
    EXPECT_EQ(outcome["ok"], false) << outcome.dump();
    EXPECT_EQ(outcome["action"], "play_shortcut");
    EXPECT_EQ(outcome["error"], L10n::string("shortcut.auth.error.not_playable"));
    // The error text alone would not prove that nothing was sent, so the inputs recorded by the
    // controller log are checked too.
    EXPECT_TRUE(controllerLog->inputs.empty()) << "the shortcut was typed";
    installed = previous;
}
