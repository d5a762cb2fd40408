/*
 * Exercises the client that turns a system text and a user text into a streamed model answer,
 * first through the URLs and requests it builds, then against a FakeProviderServer on the loopback
 * address. Answers come back through callbacks: text pieces as they arrive, then a result holding
 * the whole text or an AIClientError. The network tests start a request, let waitFor() wait for a
 * condition, and compare what the client reported with what the server recorded. Variables
 * captured by the callbacks must outlive the request, so they are declared before it starts and
 * the result is awaited before they go.
 */
#include "app/features/ai/AIExplainClient.h"
#include "app/features/ai/tests/FakeProviderServer.h"
#include "app/model/L10n.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using A = AIProviderKind;
using Json = nlohmann::json;

namespace {

// The default key is not empty, so a test about requests without a key has to pass "" itself.
AIExplainClient client(A provider, std::string baseURL, std::string key = "sk-test", std::string model = "m-1")
{
    return AIExplainClient({provider, provider.displayName(), std::move(model), std::move(baseURL), std::move(key)});
}

// Returns a marker for a missing header, because some tests must tell a header that is not sent
// from one sent with an empty value. Names are compared exactly, including case.
std::string header(const AIHttpRequest& request, const char* name)
{
    for (const auto& [n, v] : request.headers)
        if (n == name)
            return v;
    return "<absent>";
}

std::string urlOf(const AIResult<Url>& url) { return url.ok() ? url.value().toString() : "error"; }

// Collects what one streamed request reports. The result stays empty until the final callback, so
// done() also tells a request still running from one that has failed.
struct Completion {
    std::vector<std::string> pieces;
    std::optional<AIResult<std::string>> result;
    [[nodiscard]] bool done() const { return result.has_value(); }
};

// The callbacks keep a reference to out, which therefore has to live until done() is true. The
// default task is made anew for each call, so separate runs never share a cancellation.
void run(const AIExplainClient& c, Completion& out, const std::shared_ptr<AITask>& task = AITask::make())
{
    c.streamCompletion(
        "SYS", "USER", [&out](const std::string& piece) { out.pieces.push_back(piece); }, task,
        [&out](AIResult<std::string> result) { out.result = std::move(result); });
}

// Builds one event payload in the OpenAI streaming shape; for "ok" it is
// {"choices":[{"delta":{"content":"ok"}}]}.
std::string chatChunk(const std::string& text)
{
    return Json{{"choices", Json::array({{{"delta", {{"content", text}}}}})}}.dump();
}

} // namespace

TEST(AIExplainClient, endpointURLJoinsPathsToTheBaseAddress)
{
    // The base is trimmed and loses its final slash before the path is added. A base that already
    // ends in the path, in any case, stays as it is, but a partial overlap is not noticed: "/v1"
    // plus "/v1/messages" gives "/v1/v1/messages". A query stays behind the joined path.
    const struct {
        const char* base;
        const char* path;
        const char* expected;
    } rows[] = {
        {"https://api.example.com/v1", "/chat/completions", "https://api.example.com/v1/chat/completions"},
        {"  https://api.example.com/v1/ \n", "/chat/completions", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com", "/v1/messages", "https://api.example.com/v1/messages"},
        {"https://api.example.com/v1", "/v1/messages", "https://api.example.com/v1/v1/messages"},
        {"https://x.example/v1/Chat/Completions", "/chat/completions", "https://x.example/v1/Chat/Completions"},
        {"https://x.example/v1/messages", "/v1/messages", "https://x.example/v1/messages"},
        {"https://x.example/openai/deployments/d?api-version=1", "/chat/completions",
         "https://x.example/openai/deployments/d/chat/completions?api-version=1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(urlOf(client(A::openAI, row.base).endpointURL(row.path)), row.expected) << row.base;

    // A base of white space counts as not set and gets its own error, apart from an address that
    // is present but unusable.
    const auto blank = client(A::openAI, " \n\t").endpointURL("/models");
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.error(), AIClientError(AIExplainError::missingBaseURL));
    for (const char* bad : {"https://exa mple.com/v1", "api.example.com/v1", "ftp://x.example", "https://"}) {
        const auto url = client(A::openAI, bad).endpointURL("/models");
        ASSERT_FALSE(url.ok()) << bad;
        EXPECT_EQ(url.error(), AIClientError(AIExplainError::invalidURL)) << bad;
    }
}

TEST(AIExplainClient, requestsOfTheThreeFamilies)
{
    // Anthropic messages: the key header always, also when empty.
    for (const std::string key : {"sk-ant", ""}) {
        const auto r = client(A::anthropic, "https://api.anthropic.com", key).request("SYS", "USER");
        ASSERT_TRUE(r.ok());
        const auto& req = r.value();
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.url, "https://api.anthropic.com/v1/messages");
        EXPECT_EQ(req.timeoutSeconds, 60);
        EXPECT_EQ(header(req, "Content-Type"), "application/json");
        EXPECT_EQ(header(req, "x-api-key"), key);
        EXPECT_EQ(header(req, "anthropic-version"), "2023-06-01");
        EXPECT_EQ(header(req, "Authorization"), "<absent>");
        // Bodies are compared as parsed JSON, so the order of keys and the white space in the raw
        // text do not matter.
        EXPECT_EQ(Json::parse(req.body),
                  Json::parse(R"({"model":"m-1","max_tokens":1000,"temperature":0.2,"stream":true,"system":"SYS",
                                  "messages":[{"role":"user","content":"USER"}]})"));
    }

    // Gemini: the key and alt=sse replace any query; no authorisation header.
    {
        // The key holds & and = to show that it is percent-encoded: "k&y=1" becomes "k%26y%3D1"
        // and cannot add a parameter of its own. In the model name the blank is encoded, but the
        // slash stays.
        const auto r = client(A::google, "https://g.example/v1beta?foo=bar", "k&y=1", "gemini 2/pro").request("S", "U");
        ASSERT_TRUE(r.ok());
        const auto& req = r.value();
        EXPECT_EQ(req.url,
                  "https://g.example/v1beta/models/gemini%202/pro:streamGenerateContent?key=k%26y%3D1&alt=sse");
        EXPECT_EQ(header(req, "x-api-key"), "<absent>");
        EXPECT_EQ(header(req, "Authorization"), "<absent>");
        // There is no separate system field in this request; both texts go into one user message
        // with an empty line between them.
        EXPECT_EQ(Json::parse(req.body), Json::parse(R"({"contents":[{"role":"user","parts":[{"text":"S\n\nU"}]}],
                                  "generationConfig":{"temperature":0.2}})"));
    }

    // OpenAI-compatible: Bearer only with a key, untrimmed.
    {
        // A key of one blank is still a key, so the header value ends in two blanks: the one after
        // Bearer and the key itself.
        const auto r = client(A::openRouter, "https://openrouter.ai/api/v1", " ").request("S", "U");
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value().url, "https://openrouter.ai/api/v1/chat/completions");
        EXPECT_EQ(header(r.value(), "Authorization"), "Bearer  ");
        EXPECT_EQ(Json::parse(r.value().body), Json::parse(R"({"model":"m-1","temperature":0.2,"stream":true,
                                  "messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}]})"));
        const auto keyless = client(A::ollama, "http://127.0.0.1:11434/v1", "").request("S", "U");
        ASSERT_TRUE(keyless.ok());
        EXPECT_EQ(header(keyless.value(), "Authorization"), "<absent>");
    }

    // Azure: api-key header always, api-version appended unless present (exact name).
    {
        const auto plain = client(A::azureOpenAI, "https://r.example/openai/deployments/d", "").request("S", "U");
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(plain.value().url,
                  "https://r.example/openai/deployments/d/chat/completions?api-version=2024-02-15-preview");
        EXPECT_EQ(header(plain.value(), "api-key"), "");
        EXPECT_EQ(header(plain.value(), "Authorization"), "<absent>");
        const auto kept =
            client(A::azureOpenAI, "https://r.example/d?x=1&api-version=2023-05-01").chatCompletionsURL(true);
        EXPECT_EQ(urlOf(kept), "https://r.example/d/chat/completions?x=1&api-version=2023-05-01");
        // "API-Version" is not taken for "api-version", so the default is added behind it and both
        // stand in the query.
        const auto capitals = client(A::azureOpenAI, "https://r.example/d?API-Version=1").chatCompletionsURL(true);
        EXPECT_EQ(urlOf(capitals), "https://r.example/d/chat/completions?API-Version=1&api-version=2024-02-15-preview");
    }
}

TEST(AIExplainClient, keysNeverTravelOverPlainHttpToAnotherHost)
{
    // A request that carries a key needs https unless the host is loopback. request() only builds,
    // so nothing has to listen on port 9, and the refusal comes before a connection could be made.
    for (const A kind : {A::openAI, A::anthropic, A::google, A::azureOpenAI, A::custom}) {
        const auto refused = client(kind, "http://models.example.net/v1", "sk-secret").request("S", "U");
        ASSERT_FALSE(refused.ok()) << kind.rawValue();
        EXPECT_EQ(refused.error(), AIClientError(AIExplainError::insecureURL));
        // The error text can end up in front of the user, so it must not repeat the key.
        EXPECT_EQ(refused.error().localizedDescription().find("sk-secret"), std::string::npos);
        EXPECT_TRUE(client(kind, "http://127.0.0.1:9/v1", "sk-secret").request("S", "U").ok()) << "loopback";
        EXPECT_TRUE(client(kind, "http://localhost:9/v1", "sk-secret").request("S", "U").ok()) << "loopback";
        EXPECT_TRUE(client(kind, "https://models.example.net/v1", "sk-secret").request("S", "U").ok());
    }
    EXPECT_TRUE(client(A::custom, "http://models.example.net/v1", "").request("S", "U").ok())
        << "no key, nothing to leak";
}

TEST(AIExplainClient, streamsAnAnswerFromAnOpenAICompatibleServerPieceByPiece)
{
    // With holdAfterFirst the server sends "git " and keeps the rest back until release(). That
    // makes the check for a first piece without a result independent of timing.
    FakeProviderServer server([](const RecordedRequest&) {
        FakeResponse response;
        response.parts = {sse({chatChunk("git ")}), sse({chatChunk("status"), "[DONE]"})};
        response.holdAfterFirst = true;
        return response;
    });
    ASSERT_TRUE(server.listening());
    Completion out;
    // The client is a temporary that is gone after this statement, while the answer arrives later,
    // so a running request must not depend on the client object.
    run(client(A::custom, server.baseURL("/v1"), "sk-1"), out);
    ASSERT_TRUE(waitFor([&] { return out.pieces.size() == 1; }));
    EXPECT_FALSE(out.done()) << "the first piece arrives before the body is complete";
    server.release();
    ASSERT_TRUE(waitFor([&] { return out.done(); }));
    ASSERT_TRUE(out.result->ok()) << out.result->error().localizedDescription();
    // The final value is the pieces joined in order; the [DONE] marker adds neither text nor a
    // piece.
    EXPECT_EQ(out.result->value(), "git status");
    EXPECT_EQ(out.pieces, (std::vector<std::string>{"git ", "status"}));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(Json::parse(request.body)["messages"][1]["content"], "USER");
}

TEST(AIExplainClient, anthropicAndGeminiServersOverTheWire)
{
    // This stream uses CRLF line ends and named events, unlike the sse() bodies elsewhere, so the
    // reader has to cope with both. The message_stop event carries no text and must not be taken
    // for a broken one.
    FakeProviderServer anthropic([](const RecordedRequest&) {
        FakeResponse response;
        response.parts = {"event: content_block_delta\r\ndata: {\"delta\":{\"text\":\" ls\"}}\r\n\r\n",
                          "event: message_stop\r\ndata: {\"type\":\"message_stop\"}\r\n\r\n"};
        return response;
    });
    Completion a;
    run(client(A::anthropic, anthropic.baseURL(), "sk-ant"), a);
    ASSERT_TRUE(waitFor([&] { return a.done(); }));
    ASSERT_TRUE(a.result->ok());
    EXPECT_EQ(a.result->value(), " ls") << "the answer keeps its own white space";
    EXPECT_EQ(anthropic.requests()[0].target, "/v1/messages");
    EXPECT_EQ(anthropic.requests()[0].header("x-api-key"), "sk-ant");

    // The stream just ends after its one event, without a closing marker, and that still counts as
    // a complete answer.
    FakeProviderServer gemini([](const RecordedRequest&) {
        FakeResponse response;
        response.parts = {sse({R"({"candidates":[{"content":{"parts":[{"text":"pwd"}]}}]})"})};
        return response;
    });
    Completion g;
    run(client(A::google, gemini.baseURL("/v1beta"), "gk", "gemini-2.5-pro"), g);
    ASSERT_TRUE(waitFor([&] { return g.done(); }));
    ASSERT_TRUE(g.result->ok());
    EXPECT_EQ(g.result->value(), "pwd");
    EXPECT_EQ(gemini.requests()[0].target, "/v1beta/models/gemini-2.5-pro:streamGenerateContent?key=gk&alt=sse");
}

TEST(AIExplainClient, refusalsAndBrokenStreamsBecomeErrors)
{
    // Statuses 200 to 299 are read as a stream, and 300 is already a refusal. The body of a
    // refusal goes into the error with its line breaks removed, as the 401 row shows. A stream
    // with an unknown JSON shape is a decoding error, whereas one with nothing but [DONE] is well
    // formed and empty.
    const struct {
        int status;
        std::string body;
        std::optional<AIClientError> expected;
    } rows[] = {
        {401, "{\n\"error\": {\"message\": \"bad key\"}\n}\n",
         AIExplainError::failedRequest(401, "{\"error\": {\"message\": \"bad key\"}}")},
        {429, "", AIExplainError::failedRequest(429, "")},
        {300, "moved", AIExplainError::failedRequest(300, "moved")},
        {199 + 1, sse({chatChunk("ok")}), std::nullopt},
        {299, sse({chatChunk("ok")}), std::nullopt},
        {200, "data: {\"oops\":1}\n", AIClientError::decoding()},
        {200, sse({"[DONE]"}), AIClientError(AIExplainError::emptyResponse)},
    };
    for (const auto& row : rows) {
        FakeProviderServer server([&](const RecordedRequest&) {
            FakeResponse response;
            response.status = row.status;
            response.parts = {row.body};
            return response;
        });
        Completion out;
        run(client(A::openAI, server.baseURL("/v1")), out);
        ASSERT_TRUE(waitFor([&] { return out.done(); })) << row.status;
        // A row without an expected error must deliver "ok"; it skips the error checks below,
        // which would read an error that is not there.
        if (!row.expected) {
            ASSERT_TRUE(out.result->ok()) << row.status;
            EXPECT_EQ(out.result->value(), "ok");
            continue;
        }
        ASSERT_FALSE(out.result->ok()) << row.status;
        EXPECT_EQ(out.result->error(), *row.expected) << out.result->error().localizedDescription();
    }
    // A 401 adds a hint about authentication to the text, on top of what the server said.
    const auto auth = AIClientError(AIExplainError::failedRequest(401, "x")).localizedDescription();
    EXPECT_NE(auth.find(L10n::string("ai_explain.error.hint.auth")), std::string::npos);

    // Nobody listening: a transport failure whose text names no address.
    quint16 closedPort = 0;
    {
        // The server exists only to obtain a port number. It is destroyed at the end of this
        // block, before the request starts, so the connection is refused. The search runs from the
        // right because "http:" contains a colon too.
        FakeProviderServer gone([](const RecordedRequest&) { return FakeResponse{}; });
        closedPort = static_cast<quint16>(std::stoi(gone.baseURL().substr(gone.baseURL().rfind(':') + 1)));
    }
    Completion refused;
    run(client(A::openAI, "http://127.0.0.1:" + std::to_string(closedPort) + "/v1"), refused);
    ASSERT_TRUE(waitFor([&] { return refused.done(); }));
    ASSERT_FALSE(refused.result->ok());
    EXPECT_EQ(refused.result->error().transportFailure(), AIClientError::Transport::connectionRefused);
    EXPECT_EQ(refused.result->error().localizedDescription().find("127.0.0.1"), std::string::npos);
}

TEST(AIExplainClient, cancellingStopsTheReadWithACancellationOnly)
{
    FakeProviderServer server([](const RecordedRequest&) {
        FakeResponse response;
        response.parts = {sse({chatChunk("a")}), sse({chatChunk("b")})};
        response.holdAfterFirst = true;
        return response;
    });
    auto task = AITask::make();
    Completion out;
    AIExplainClient c = client(A::openAI, server.baseURL("/v1"));
    // The task is cancelled from inside the piece callback, while the client is still handling the
    // stream. The client has to bear that and still report a result.
    c.streamCompletion(
        "S", "U",
        [&](const std::string& piece) {
            out.pieces.push_back(piece);
            task->cancel();
        },
        task, [&](AIResult<std::string> result) { out.result = std::move(result); });
    // The server still holds the second part at this point, so the result can only come from the
    // cancellation and not from the end of the body.
    ASSERT_TRUE(waitFor([&] { return out.done(); }));
    server.release();
    EXPECT_EQ(out.pieces, std::vector<std::string>{"a"}) << "the piece before the cancellation stays delivered";
    ASSERT_FALSE(out.result->ok());
    EXPECT_TRUE(out.result->error().isCancellation());

    // Cancelled while waiting for the head.
    FakeProviderServer silent([](const RecordedRequest&) {
        FakeResponse response;
        response.silent = true;
        return response;
    });
    auto waiting = AITask::make();
    Completion quiet;
    run(client(A::openAI, silent.baseURL("/v1")), quiet, waiting);
    // Waiting until the server has recorded the request makes sure that the cancellation hits the
    // wait for a response, not the time before sending.
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 1; }));
    waiting->cancel();
    ASSERT_TRUE(waitFor([&] { return quiet.done(); }));
    EXPECT_TRUE(quiet.result->error().isCancellation());
}

TEST(AIExplainClient, aStreamLongerThanTheCapEndsWithAnError)
{
    // Sixteen pieces of 64 KiB are exactly 1 MiB, and the seventeenth goes over. The limit counts
    // the decoded text: if the JSON around each piece counted too, the sixteenth would already be
    // too much.
    const std::string piece(64 * 1024, 'x');
    FakeProviderServer server([&](const RecordedRequest&) {
        FakeResponse response;
        for (int i = 0; i < 17; ++i)
            response.parts.push_back(sse({chatChunk(piece)}));
        return response;
    });
    Completion out;
    run(client(A::openAI, server.baseURL("/v1")), out);
    ASSERT_TRUE(waitFor([&] { return out.done(); }));
    ASSERT_FALSE(out.result->ok());
    EXPECT_EQ(out.result->error(), AIClientError(AIExplainError::responseTooLarge));
    // Reaching the limit exactly is allowed, and pieces delivered before the error are not taken
    // back.
    EXPECT_EQ(out.pieces.size(), 16u) << "exactly 1 MiB was delivered";
}

TEST(AIExplainClient, explainSendsTheHeaderAnEmptyLineAndTheContext)
{
    FakeProviderServer server([](const RecordedRequest&) {
        FakeResponse response;
        response.parts = {sse({chatChunk("  ")})};
        return response;
    });
    std::optional<AIResult<std::string>> result;
    client(A::openAI, server.baseURL("/v1")).explain("", nullptr, AITask::make(), [&](AIResult<std::string> r) {
        result = std::move(r);
    });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // An answer of blanks alone counts as empty here, although blanks around real text are kept,
    // as with " ls" above.
    EXPECT_EQ(result->error(), AIClientError(AIExplainError::emptyResponse));
    const auto body = Json::parse(server.requests()[0].body);
    EXPECT_EQ(body["messages"][0]["content"], L10n::string("ai_explain.system_prompt"));
    // With an empty text and no context, the header and the empty line are sent all the same.
    EXPECT_EQ(body["messages"][1]["content"], L10n::string("ai_explain.prompt_header") + "\n\n");
}
