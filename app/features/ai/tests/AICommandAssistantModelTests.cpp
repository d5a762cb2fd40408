/*
 * Drives the command assistant's model through its phases, from composing and generating to
 * review, filling, failure and hidden. Requests go to a fake provider server over the Qt event
 * loop, while notices run on the fixture's own main loop, so tests wait with waitFor for the first
 * and with main.runUntil for the second. Commands leave through a recording road instead of a real
 * terminal, which lets a test refuse the input or decide when its delivery is reported.
 */
#include "app/features/ai/AICommandAssistantModel.h"
#include "app/features/ai/TarvikLocalGateway.h"
#include "app/features/ai/tests/FakeProviderServer.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using A = AIProviderKind;
using Phase = AICommandAssistantPhase;
using Json = nlohmann::json;

namespace {

// The window's road into its tabs as the assistant sees it: records what is sent and, for a
// tab with a daemon session, reports the delivery when the test says.
class RecordingRoad final : public AICommandInputRoad {
public:
    bool deliversLater(TerminalSession&) override { return later; }
    std::optional<std::string> send(TerminalSession& tab, const std::string& bytes, Outcome outcome) override
    {
        // A refusal is returned before anything is recorded, so sent lists accepted input only and
        // pending keeps its earlier value.
        if (refusal)
            return refusal;
        sent.emplace_back(tab.id, bytes);
        // Kept so that the test can finish the delivery itself: calling it with a text reports a
        // failure, with no value a success.
        pending = std::move(outcome);
        return std::nullopt;
    }

    bool later = false;
    std::optional<std::string> refusal;
    std::vector<std::pair<Uuid, std::string>> sent;
    Outcome pending;
};

// Builds the body of a streamed chat completion: one data event for each piece, each ended by a
// blank line, then the closing DONE marker.
std::string answerStream(const std::string& answer)
{
    // The answer arrives in three pieces, as a model streams it.
    const auto third = answer.size() / 3;
    std::string out;
    // The last piece runs to the end of the text, so the remainder of the division is not lost:
    // ten characters are cut into 3, 3 and 4.
    for (const auto& piece : {answer.substr(0, third), answer.substr(third, third), answer.substr(2 * third)})
        out += "data: " + Json{{"choices", Json::array({{{"delta", {{"content", piece}}}}})}}.dump() + "\n\n";
    return out + "data: [DONE]\n\n";
}

// The JSON sits in a code fence after a line of prose, and the second candidate has no
// explanation; both still have to count as candidates.
const std::string twoCandidates =
    "Here you go:\n```json\n"
    R"({"candidates":[{"command":"ls -la","explanation":"Lists all files."},{"command":"find . -maxdepth 1"}]})"
    "\n```";

class AssistantTest : public WorkspaceTest {
protected:
    AssistantTest()
    {
        ensureQtTestLoop(); // the provider requests run on the Qt event loop
        model.inputRoad = &road;
        model.writePasteboard = [this](const std::string& text) { pasteboard = text; };
    }

    // Settings that send the assistant's requests to `server` as a keyless local provider.
    void useServer(const FakeProviderServer& server)
    {
        preferences.aiProvider.set(A::llamaServer);
        preferences.aiBaseURL.set(server.baseURL("/v1"));
        preferences.aiModel.set("local-model");
    }

    std::shared_ptr<TerminalSession> openTab()
    {
        uptime += 1;
        return workspace->openNewTab("/tmp");
    }

    // Also true before any request, so it only means something after submit, which has already
    // moved the phase to generating when it returns.
    bool settled() { return model.phase() != Phase::generating; }

    TerminalPreferences preferences{defaults};
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    AICommandAssistantModel model{main}; // its notices run on the test's main loop
    RecordingRoad road;
    std::string pasteboard;
};

// The body goes out as a single part; tests that need a delay add their own parts to the response.
FakeResponse stream(std::string body, int status = 200)
{
    FakeResponse response;
    response.status = status;
    response.parts = {std::move(body)};
    return response;
}

} // namespace

TEST_F(AssistantTest, generatesReviewsCopiesAndFillsWithoutRunning)
{
    FakeProviderServer server([](const RecordedRequest&) { return stream(answerStream(twoCandidates)); });
    useServer(server);
    auto tab = openTab();
    model.present(tab, preferences);
    EXPECT_EQ(model.phase(), Phase::composing);
    EXPECT_EQ(model.context(), AICommandContext::make(*tab));
    EXPECT_EQ(model.modelChoice(), (AICommandModelChoice{A::llamaServer, "local-model"}));

    model.query.set("  \n ");
    model.submit(preferences);
    EXPECT_EQ(model.phase(), Phase::composing) << "a blank request does nothing";

    model.query.set(" list all files\n");
    model.submit(preferences);
    EXPECT_EQ(model.phase(), Phase::generating);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    ASSERT_EQ(model.phase(), Phase::review) << model.errorMessage();
    ASSERT_EQ(model.candidates().size(), 2u);
    EXPECT_EQ(model.candidates()[0].command, "ls -la");
    // The first candidate is selected without any action by the user.
    EXPECT_EQ(model.selectedCandidateID(), model.candidates()[0].id);
    EXPECT_EQ(model.query(), " list all files\n") << "the query keeps what the user typed";

    const auto body = Json::parse(server.requests().back().body);
    EXPECT_EQ(body["model"], "local-model");
    EXPECT_EQ(body["messages"][0]["content"], L10n::string("ai_command.system_prompt"));
    // The prompt carries the trimmed request together with the tab's context, although the query
    // itself keeps its spaces and line break.
    EXPECT_EQ(body["messages"][1]["content"],
              L10n::format("ai_command.user_prompt", {AICommandContext::make(*tab).promptText(), "list all files"}));

    model.select(model.candidates()[1].id);
    model.copySelectedCommand();
    // Copying follows the selection, not the first candidate, and leaves the review open for a
    // later fill.
    EXPECT_EQ(pasteboard, "find . -maxdepth 1");
    EXPECT_EQ(model.phase(), Phase::review);

    model.fill(*workspace);
    ASSERT_EQ(road.sent.size(), 1u);
    // A line ending would make the shell run the command, whereas filling only places it at the
    // prompt for the user to confirm.
    EXPECT_EQ(road.sent[0], std::make_pair(tab->id, std::string("find . -maxdepth 1"))) << "no line ending";
    EXPECT_EQ(model.phase(), Phase::hidden);
    EXPECT_EQ(model.notice(), AICommandAssistantNotice::filled(false));
    // Once the command is delivered the assistant lets go of the tab's context.
    EXPECT_FALSE(model.context());
}

TEST_F(AssistantTest, failuresShowTheirTextAndRetrySendsTheSameRequest)
{
    // Used in order of arrival, one for each request: a refused key, a reply without any command,
    // and a usable reply that is bare JSON without a fence.
    std::vector<FakeResponse> answers = {
        stream(R"({"error":{"message":"Invalid API key"}})", 401),
        stream(answerStream("I cannot help with that.")),
        stream(answerStream(R"({"candidates":[{"command":"uptime"}]})")),
    };
    std::size_t next = 0;
    FakeProviderServer server([&](const RecordedRequest&) { return answers[next++]; });
    useServer(server);
    model.present(openTab(), preferences);
    model.query.set("how long is it up");

    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(model.phase(), Phase::failed);
    EXPECT_EQ(model.errorMessage(),
              AIExplainError::failedRequest(401, R"({"error":{"message":"Invalid API key"}})").errorDescription());

    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(model.phase(), Phase::failed);
    // The server answered with status 200 here, so this failure comes from reading the reply and
    // not from the request.
    EXPECT_EQ(model.errorMessage(), localizedDescription(AICommandAssistantError::invalidSuggestions));

    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(model.phase(), Phase::review);
    ASSERT_EQ(server.requests().size(), 3u);
    // The failed attempts in between leave no trace in the request: neither the errors nor the
    // model's earlier reply are added to its messages.
    EXPECT_EQ(server.requests()[0].body, server.requests()[2].body) << "retry sends the unchanged request";

    // A cloud provider without a key fails before anything is sent.
    model.selectProvider(A::openRouter, preferences);
    model.submit(preferences);
    // There is no wait before this check, because the missing key is found while submit is still
    // running.
    EXPECT_EQ(model.phase(), Phase::failed);
    EXPECT_EQ(model.errorMessage(), AIExplainError::missingKey(A(A::openRouter).displayName()).errorDescription());
    // The count is unchanged from the three requests above, so the local server was not used in
    // place of the chosen provider.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(AssistantTest, superseededRequestsNeverShow)
{
    // Each request takes the next entry, so the candidate shown at the end tells which request it
    // came from.
    std::vector<std::string> commands = {"first", "second"};
    std::size_t next = 0;
    FakeProviderServer server([&](const RecordedRequest&) {
        FakeResponse response = stream(answerStream(R"({"candidates":[{"command":")" + commands[next++] + "\"}]}"));
        // Held until released: the answer is late.
        response.parts.insert(response.parts.begin(), "");
        // The empty part put in front is all that goes out at first; the whole answer stays behind
        // until release, which keeps the request open while the test acts.
        response.holdAfterFirst = true;
        return response;
    });
    useServer(server);
    model.present(openTab(), preferences);
    model.query.set("a");
    model.submit(preferences);
    // The first request has to reach the server before the second is made; otherwise the second
    // could be the one answered with the first command.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));
    // Both answers may go out from here, but only that of the latest request may become
    // candidates.
    server.release();
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    ASSERT_EQ(model.candidates().size(), 1u);
    EXPECT_EQ(model.candidates()[0].command, "second");

    // Ask again while generating: the late answer does not leave the composer.
    commands.push_back("third");
    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 3; }));
    // The request is still held at this point, so its answer can only come after the user has gone
    // back.
    model.returnToComposer();
    server.release();
    // Something that must not happen cannot be waited for, so the loop gets some time in which a
    // late answer would have shown itself.
    processQtTestLoop(20);
    EXPECT_EQ(model.phase(), Phase::composing);
    EXPECT_TRUE(model.candidates().empty());
    EXPECT_EQ(model.query(), "a");
}

TEST_F(AssistantTest, fillChecksTheTargetAndReportsLateDelivery)
{
    FakeProviderServer server([](const RecordedRequest&) { return stream(answerStream(twoCandidates)); });
    useServer(server);
    // Takes a tab from opening to review. An ASSERT inside returns from the lambda only, so the
    // test goes on after a failure here.
    auto generate = [&](const std::shared_ptr<TerminalSession>& tab) {
        model.present(tab, preferences);
        model.query.set("files");
        model.submit(preferences);
        ASSERT_TRUE(waitFor([&] { return settled(); }));
        ASSERT_EQ(model.phase(), Phase::review);
    };
    auto first = openTab();
    generate(first);
    // Opening a second tab selects it, while the suggestions still belong to the first. The model
    // is not told of the change, so fill has to compare the tabs itself.
    auto second = openTab();
    ASSERT_EQ(workspace->selectedSession(), second);
    model.fill(*workspace);
    EXPECT_EQ(model.phase(), Phase::failed);
    EXPECT_EQ(model.errorMessage(), localizedDescription(AICommandAssistantError::targetChanged));
    EXPECT_TRUE(road.sent.empty()) << "nothing is sent to another tab";

    // A production SSH tab whose daemon session reports a failed delivery, then a good one.
    SSHConnectionProfile profile;
    profile.host = "db.example";
    profile.user = "deploy";
    profile.environment = TerminalEnvironmentKind::production;
    uptime += 1;
    auto production = workspace->openSSHTab(profile);
    ASSERT_EQ(workspace->selectedSession(), production);
    generate(production);
    // From here the road reports its delivery later, so fill has to stop in the filling phase and
    // wait for the outcome.
    road.later = true;
    model.fill(*workspace);
    EXPECT_EQ(model.phase(), Phase::filling);
    road.pending("The session is gone.");
    EXPECT_EQ(model.phase(), Phase::failed);
    EXPECT_EQ(model.errorMessage(), "The session is gone.");

    // After a failed delivery the same query can be submitted again without presenting the tab
    // anew.
    model.submit(preferences);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    model.fill(*workspace);
    road.pending(std::nullopt);
    EXPECT_EQ(model.phase(), Phase::hidden);
    // The flag is true for this tab of a production profile; the plain local tab in the first test
    // gave false.
    EXPECT_EQ(model.notice(), AICommandAssistantNotice::filled(true));

    // The workspace refusing the input.
    generate(production);
    // Delivery is immediate again, so the refusal has to show as a failure before fill returns,
    // without passing through an outcome callback.
    road.later = false;
    road.refusal = "Another agent holds this tab.";
    model.fill(*workspace);
    EXPECT_EQ(model.phase(), Phase::failed);
    EXPECT_EQ(model.errorMessage(), "Another agent holds this tab.");
}

TEST_F(AssistantTest, closingNoticesAndTabChanges)
{
    auto tab = openTab();
    model.present(tab, preferences);
    model.dismiss(true);
    EXPECT_EQ(model.phase(), Phase::hidden);
    EXPECT_EQ(model.notice(), AICommandAssistantNotice::ended());
    ASSERT_TRUE(main.runUntil([&] { return !model.notice(); }, 30)) << "the notice goes by itself";

    model.present(tab, preferences);
    // Leaves a notice standing, so that the next present has one to remove.
    model.dismiss(true);
    model.present(tab, preferences);
    EXPECT_FALSE(model.notice()) << "opening again removes the notice at once";

    // A report of the tab the assistant was opened for changes nothing; any other tab closes it,
    // and without the notice that dismiss leaves.
    model.selectedTabDidChange(tab->id);
    EXPECT_EQ(model.phase(), Phase::composing);
    model.selectedTabDidChange(Uuid::random());
    EXPECT_EQ(model.phase(), Phase::hidden);
    EXPECT_FALSE(model.notice());
    model.selectedTabDidChange(tab->id);
    EXPECT_EQ(model.phase(), Phase::hidden) << "switching back does not reopen it";
}

TEST_F(AssistantTest, providerAndModelChoiceFollowTheRules)
{
    preferences.aiProvider.set(A::openAI);
    // A blank model in the settings counts as none, so the provider's default model is offered.
    preferences.aiModel.set("  ");
    auto tab = openTab();
    model.present(tab, preferences);
    EXPECT_EQ(model.modelChoice(), (AICommandModelChoice{A::openAI, std::string(A(A::openAI).defaultModel())}));
    EXPECT_FALSE(model.isLoadingModels()) << "a cloud provider without a key is not asked";

    // The trailing space shows that the choice is remembered exactly as given when the provider is
    // switched away and back.
    model.selectModel("gpt-custom ");
    model.selectProvider(A::anthropic, preferences);
    EXPECT_EQ(model.modelChoice(), (AICommandModelChoice{A::anthropic, std::string(A(A::anthropic).defaultModel())}));
    model.selectProvider(A::openAI, preferences);
    EXPECT_EQ(model.modelChoice().model, "gpt-custom ") << "the model chosen before the switch, untrimmed";
    // For these two kinds no listing is started, so the list is empty at once and there is nothing
    // to wait for.
    for (const A kind : {A::azureOpenAI, A::custom}) {
        model.selectProvider(kind, preferences);
        EXPECT_TRUE(model.discoveredModels().empty());
        EXPECT_FALSE(model.isLoadingModels());
    }

    // The gateway is listed on its built-in address with the public key.
    ::setenv("CORVANE_TARVIK_CLIENT_KEY", "abcdefg-hijklmn", 1);
    // Read by the handler on each request, so the same server can list models first and fail
    // later.
    bool fail = false;
    FakeProviderServer gateway(
        [&](const RecordedRequest&) {
            FakeResponse response;
            response.contentType = "application/json";
            response.status = fail ? 500 : 200;
            response.parts = {R"({"data":[{"id":"b-model"},{"id":"a-model"}]})"};
            return response;
        },
        TarvikLocalGateway::port);
    ASSERT_TRUE(gateway.listening());
    model.selectProvider(A::tarvik, preferences);
    // Loading is already under way when selectProvider returns, so the wait below cannot end
    // before the listing has begun.
    EXPECT_TRUE(model.isLoadingModels());
    ASSERT_TRUE(waitFor([&] { return !model.isLoadingModels(); }));
    // The server sends b-model first; the list is sorted before it is shown, which also decides
    // the model taken below.
    EXPECT_EQ(model.discoveredModels(), (std::vector<std::string>{"a-model", "b-model"}));
    EXPECT_EQ(model.modelChoice().model, "a-model") << "a model the list lacks gives way to the first";
    EXPECT_EQ(gateway.requests().back().header("authorization"), "Bearer abcdefg-hijklmn");

    // Choosing the second entry makes the check after the failure meaningful, since a fallback to
    // the first would be noticed.
    model.selectModel("b-model");
    fail = true;
    model.refreshModels(preferences);
    ASSERT_TRUE(waitFor([&] { return !model.isLoadingModels(); }));
    // A failed refresh drops the old list instead of showing models that may be out of date.
    EXPECT_TRUE(model.discoveredModels().empty());
    EXPECT_EQ(model.modelChoice().model, "b-model") << "a failed listing keeps the model";
    ::unsetenv("CORVANE_TARVIK_CLIENT_KEY");

    // The gateway is still the chosen provider at this point, so finding the settings' provider
    // after reopening shows that the choice ends with the session.
    model.close(std::nullopt);
    model.present(tab, preferences);
    EXPECT_EQ(model.modelChoice().provider, A::openAI) << "reopening starts again from the settings";
}
