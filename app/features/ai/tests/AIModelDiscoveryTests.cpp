/*
 * Tests how the list of available models is fetched from a provider: cleaning and sorting the ids,
 * decoding the list formats, the checks made before sending, and the requests themselves. The pure
 * functions are called directly; the rest goes through fetch(), which starts fetchModels() and
 * waits for its callback. A FakeProviderServer answers by path and headers and records what it was
 * asked, so a test can check both the returned ids and the request behind them.
 */
#include "app/features/ai/AIModelDiscovery.h"
#include "app/features/ai/tests/FakeProviderServer.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using A = AIProviderKind;
using Ids = std::vector<std::string>;

namespace {

// Turns the callback into a return value. The callback writes to a local variable by reference, so
// the wait must succeed before the function returns; after a failed wait the optional is empty.
std::optional<AIResult<Ids>> fetch(const AIModelDiscovery& discovery)
{
    std::optional<AIResult<Ids>> out;
    discovery.fetchModels(AITask::make(), [&](AIResult<Ids> result) { out = std::move(result); });
    EXPECT_TRUE(waitFor([&] { return out.has_value(); }));
    return out;
}

FakeResponse json(int status, std::string body)
{
    FakeResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.parts = {std::move(body)};
    return response;
}

} // namespace

TEST(AIModelDiscovery, normalizesIdsTrimmedUniqueAndSortedByScalarValue)
{
    // The last two ids are both é, once as e with a combining accent and once as a single
    // character. They stay two entries because their bytes differ, but they sort by the composed
    // form: by raw bytes the first would start with "e" and land before "gpt-4o".
    EXPECT_EQ(AIModelDiscovery::normalizedModelIDs(
                  {"gpt-4o", " gpt-4o\n", "", "  ", "Zeta", "alpha", "e\xCC\x81", "\xC3\xA9"}),
              (Ids{"Zeta", "alpha", "gpt-4o", "e\xCC\x81", "\xC3\xA9"}))
        << "capitals before small letters; canonically equal ids sort together";
}

TEST(AIModelDiscovery, decodesTheThreeListShapes)
{
    using K = AIModelDiscovery::ListKind;
    EXPECT_EQ(
        AIModelDiscovery::decodeList(K::openAI, R"({"object":"list","data":[{"id":"a","owned_by":"x"},{"id":"b"}]})"),
        (Ids{"a", "b"}));
    // One entry without an id makes the whole list fail to decode; it is not skipped.
    EXPECT_FALSE(AIModelDiscovery::decodeList(K::openAI, R"({"data":[{"name":"a"}]})"));
    EXPECT_FALSE(AIModelDiscovery::decodeList(K::openAI, R"({"models":[]})"));
    EXPECT_FALSE(AIModelDiscovery::decodeList(K::openAI, "not json"));
    EXPECT_EQ(AIModelDiscovery::decodeList(K::ollama, R"({"models":[{"name":"llama3.1:8b","size":1}]})"),
              (Ids{"llama3.1:8b"}));
    // The "models/" prefix is removed, and a model stays if it can generate content, streamed or
    // not. Missing or empty methods count as usable, so just the embedding model and the last
    // entry drop out, the latter because "GenerateContent" differs in case.
    EXPECT_EQ(AIModelDiscovery::decodeList(K::google, R"({"models":[
        {"name":"models/gemini-2.5-pro","supportedGenerationMethods":["generateContent","countTokens"]},
        {"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},
        {"name":"models/gemini-stream","supportedGenerationMethods":["streamGenerateContent"]},
        {"name":"models/no-methods"},
        {"name":"models/empty-methods","supportedGenerationMethods":[]},
        {"name":"models/Models/x","supportedGenerationMethods":["GenerateContent"]}]})"),
              (Ids{"gemini-2.5-pro", "gemini-stream", "no-methods", "empty-methods"}));
}

TEST(AIModelDiscovery, checksBaseAndKeyBeforeAnyRequest)
{
    // Azure has no list to ask for, yet its base and key are checked first, so a blank one is
    // still reported. A key of white space counts as missing.
    const struct {
        A provider;
        const char* base;
        const char* key;
        std::optional<AIExplainError> error;
    } rows[] = {
        {A::azureOpenAI, "https://r.example", "k", std::nullopt},
        {A::azureOpenAI, " ", "k", AIExplainError::missingBaseURL},
        {A::azureOpenAI, "https://r.example", "  ", AIExplainError::missingKey(A(A::azureOpenAI).displayName())},
        {A::openAI, "https://api.openai.com/v1", " \n", AIExplainError::missingKey(A(A::openAI).displayName())},
        {A::openAI, "https://exa mple.com", "k", AIExplainError::invalidURL},
        {A::openAI, "http://models.example.net/v1", "k", AIExplainError::insecureURL},
    };
    for (const auto& row : rows) {
        const auto result = fetch({row.provider, row.base, row.key});
        ASSERT_TRUE(result);
        if (!row.error) {
            ASSERT_TRUE(result->ok());
            EXPECT_TRUE(result->value().empty()) << "Azure lists nothing and sends nothing";
        } else {
            ASSERT_FALSE(result->ok()) << row.base;
            EXPECT_EQ(result->error(), AIClientError(*row.error)) << row.base;
        }
    }
}

TEST(AIModelDiscovery, asksEachFamilyAsItExpects)
{
    // The branch with x-api-key has to come before the plain one for the same path, or the
    // Anthropic request would get the other list.
    FakeProviderServer server([](const RecordedRequest& request) {
        if (request.path() == "/v1/models" && request.hasHeader("x-api-key"))
            return json(200, R"({"data":[{"id":"claude-b"},{"id":"claude-a"}]})");
        if (request.path() == "/v1beta/models")
            return json(200, R"({"models":[{"name":"models/gemini-2.5-pro"}]})");
        if (request.path() == "/v1/models")
            return json(200, R"({"data":[{"id":"m2"},{"id":" m1 "},{"id":"m2"}]})");
        return json(404, "{}");
    });
    ASSERT_TRUE(server.listening());

    auto anthropic = fetch({A::anthropic, server.baseURL(), "sk-ant"});
    ASSERT_TRUE(anthropic->ok());
    EXPECT_EQ(anthropic->value(), (Ids{"claude-a", "claude-b"}));
    const auto a = server.requests().back();
    EXPECT_EQ(a.method, "GET");
    EXPECT_EQ(a.header("x-api-key"), "sk-ant");
    EXPECT_EQ(a.header("anthropic-version"), "2023-06-01");

    // The query of the base, alt=json, is dropped and replaced by the key, which travels in the
    // URL and not in a header.
    auto google = fetch({A::google, server.baseURL("/v1beta?alt=json"), "gk"});
    ASSERT_TRUE(google->ok());
    EXPECT_EQ(google->value(), Ids{"gemini-2.5-pro"});
    EXPECT_EQ(server.requests().back().target, "/v1beta/models?key=gk");
    EXPECT_FALSE(server.requests().back().hasHeader("authorization"));

    auto openAI = fetch({A::openRouter, server.baseURL("/v1"), "sk-or"});
    ASSERT_TRUE(openAI->ok());
    // The server sent m2, " m1 " and m2 again, so this also shows that fetched ids are trimmed,
    // made unique and sorted.
    EXPECT_EQ(openAI->value(), (Ids{"m1", "m2"}));
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer sk-or");

    // An empty key is accepted for this kind, whereas openAI above stops with missingKey before
    // sending.
    auto local = fetch({A::llamaServer, server.baseURL("/v1"), ""});
    ASSERT_TRUE(local->ok());
    EXPECT_FALSE(server.requests().back().hasHeader("authorization")) << "a local kind without key sends none";
}

TEST(AIModelDiscovery, refusalsCarryTheBodyMessageAndBadBodiesFailDecoding)
{
    FakeProviderServer server([](const RecordedRequest& request) {
        if (request.path() == "/denied/models")
            return json(401, R"({"error":{"message":"Incorrect API key provided"}})");
        return json(200, R"({"data":"nope"})");
    });
    auto denied = fetch({A::openAI, server.baseURL("/denied"), "k"});
    ASSERT_FALSE(denied->ok());
    // The message is taken out of the JSON body, unlike in the streaming client, whose error keeps
    // the body as a whole.
    EXPECT_EQ(denied->error(), AIClientError(AIExplainError::failedRequest(401, "Incorrect API key provided")));
    // The body is valid JSON, but data is a string and not a list, so decoding fails despite the
    // status 200.
    auto garbled = fetch({A::openAI, server.baseURL("/v1"), "k"});
    ASSERT_FALSE(garbled->ok());
    EXPECT_EQ(garbled->error(), AIClientError(AIExplainError::decodeFailed));
}

TEST(AIModelDiscovery, ollamaFallsBackToItsTagsAfterAnyFailure)
{
    // The first address accepts the request and never answers, so the Ollama case has to run into
    // its time limit before it turns to the tags list.
    FakeProviderServer server([](const RecordedRequest& request) {
        if (request.path() == "/v1/models") {
            FakeResponse silent;
            silent.silent = true; // beyond the 2 s of the OpenAI-compatible list
            return silent;
        }
        if (request.path() == "/api/tags")
            return json(200, R"({"models":[{"name":"qwen2.5"},{"name":"llama3.1"}]})");
        return json(404, "");
    });
    auto result = fetch({A::ollama, server.baseURL("/v1"), ""});
    ASSERT_TRUE(result->ok()) << result->error().localizedDescription();
    // The tags address sits beside /v1 and not below it, so the base loses that ending before
    // /api/tags is added.
    EXPECT_EQ(result->value(), (Ids{"llama3.1", "qwen2.5"}));
    // The network layer may send a GET again on a fresh connection when the aborted one goes down
    // under it; what counts is that only the tags list followed.
    ASSERT_GE(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, "/v1/models");
    for (std::size_t i = 1; i < server.requests().size(); ++i)
        EXPECT_EQ(server.requests()[i].target, "/api/tags");

    // Another kind passes the time-out on.
    auto timedOut = fetch({A::llamaServer, server.baseURL("/v1"), ""});
    ASSERT_FALSE(timedOut->ok());
    EXPECT_EQ(timedOut->error().transportFailure(), AIClientError::Transport::timedOut);

    // Only a lower-case /v1 is taken off the Ollama base.
    const AIModelDiscovery capital{A::ollama, server.baseURL("/V1"), ""};
    // The request is only built here, not sent. The capital /V1 is treated as an ordinary part of
    // the path and stays in front of /api/tags.
    EXPECT_EQ(Url::parse(capital.ollamaRequest().value().url)->path, "/V1/api/tags");
}
