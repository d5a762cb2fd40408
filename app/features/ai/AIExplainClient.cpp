/*
 * Builds one streamed HTTP request for the configured provider and reads the answer back piece by
 * piece. request picks the builder by provider, and each builder joins the address, checks that
 * the key may travel over it and serialises the body. streamCompletion passes the result to
 * readStream, whose handlers share one StreamRead object that feeds the decoder. However the read
 * ends, its result goes through StreamRead::complete, which lets only the first one reach the
 * caller.
 */
#include "app/features/ai/AIExplainClient.h"

#include "app/model/L10n.h"

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;

AIStreamFamily streamFamily(AIProviderKind provider)
{
    // Providers without a case of their own, Azure included, are read as OpenAI chunks.
    switch (provider.value()) {
    case AIProviderKind::anthropic: return AIStreamFamily::anthropic;
    case AIProviderKind::google: return AIStreamFamily::gemini;
    default: return AIStreamFamily::openAI;
    }
}

namespace {

constexpr double requestTimeoutSeconds = 60;

AIHttpRequest postRequest(const Url& url, const Json& body)
{
    AIHttpRequest request;
    request.method = "POST";
    request.url = url.toString();
    request.timeoutSeconds = requestTimeoutSeconds;
    request.headers.emplace_back("Content-Type", "application/json");
    // Strict handling throws on bytes that are not UTF-8 instead of replacing them; request
    // catches that and turns it into an error result.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::strict);
    return request;
}

} // namespace

AIResult<Url> AIExplainClient::endpointURL(std::string_view path) const
{
    return AIEndpoint::url(configuration.baseURL, path);
}

AIResult<Url> AIExplainClient::chatCompletionsURL(bool azure) const
{
    auto url = endpointURL("/chat/completions");
    if (!url.ok() || !azure)
        return url;
    Url out = url.value();
    // An api-version already in the base address is kept, and the default below is not added.
    for (const auto& item : out.queryItems())
        if (item.first == "api-version")
            return out;
    // The rest of the query stays: a=1 becomes a=1&api-version=2024-02-15-preview, and an empty
    // query gets no leading ampersand.
    std::string text = out.query.value_or("");
    if (!text.empty())
        text += '&';
    out.query = text + "api-version=2024-02-15-preview";
    return out;
}

AIResult<AIHttpRequest> AIExplainClient::anthropicRequest(const std::string& system, const std::string& user) const
{
    const auto url = endpointURL("/v1/messages");
    if (!url.ok())
        return url.error();
    if (const auto problem = AIEndpoint::checkKeyTransport(url.value(), configuration.apiKey))
        return *problem;
    Json body = {
        {"model", configuration.model},
        {"max_tokens", 1000},
        {"temperature", 0.2},
        {"stream", true},
        {"system", system},
        {"messages", Json::array({{{"role", "user"}, {"content", user}}})},
    };
    auto request = postRequest(url.value(), body);
    request.headers.emplace_back("x-api-key", configuration.apiKey);
    request.headers.emplace_back("anthropic-version", "2023-06-01");
    return request;
}

AIResult<AIHttpRequest> AIExplainClient::geminiRequest(const std::string& system, const std::string& user) const
{
    // Characters a URL path allows stay; everything else is percent-encoded.
    const std::string model = percentEncoded(configuration.model, "!$&'()*+,;=:@/");
    // Model and streaming mode are part of the path here, which is why the body below names
    // neither.
    const auto url = endpointURL("/models/" + model + ":streamGenerateContent");
    if (!url.ok())
        return url.error();
    // The key travels in the query, and withQuery drops whatever query the base address had.
    // alt=sse asks for the answer as server-sent events.
    const Url withKey = AIEndpoint::withQuery(url.value(), {{"key", configuration.apiKey}, {"alt", "sse"}});
    if (const auto problem = AIEndpoint::checkKeyTransport(withKey, configuration.apiKey))
        return *problem;
    Json body = {
        {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", system + "\n\n" + user}}})}}})},
        {"generationConfig", {{"temperature", 0.2}}},
    };
    return postRequest(withKey, body);
}

AIResult<AIHttpRequest> AIExplainClient::openAICompatibleRequest(const std::string& system, const std::string& user,
                                                                 bool azure) const
{
    const auto url = chatCompletionsURL(azure);
    if (!url.ok())
        return url.error();
    if (const auto problem = AIEndpoint::checkKeyTransport(url.value(), configuration.apiKey))
        return *problem;
    Json body = {
        {"model", configuration.model},
        {"temperature", 0.2},
        {"stream", true},
        {"messages", Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}})},
    };
    auto request = postRequest(url.value(), body);
    // Azure takes the key in an api-key header, the others as a bearer token; with an empty key
    // the others get no Authorization header at all.
    if (azure)
        request.headers.emplace_back("api-key", configuration.apiKey);
    else if (!configuration.apiKey.empty())
        request.headers.emplace_back("Authorization", "Bearer " + configuration.apiKey);
    return request;
}

AIResult<AIHttpRequest> AIExplainClient::request(const std::string& system, const std::string& user) const
{
    try {
        switch (configuration.provider.value()) {
        case AIProviderKind::anthropic: return anthropicRequest(system, user);
        case AIProviderKind::google: return geminiRequest(system, user);
        case AIProviderKind::azureOpenAI: return openAICompatibleRequest(system, user, true);
        default: return openAICompatibleRequest(system, user, false);
        }
    } catch (const Json::exception&) {
        // A text that is not UTF-8 cannot be serialised; nothing is sent.
        return AIClientError::serialization();
    }
}

void AIExplainClient::streamCompletion(const std::string& system, const std::string& user, OnDelta onDelta,
                                       const std::shared_ptr<AITask>& task, AICompletion<std::string> done) const
{
    auto built = request(system, user);
    if (!built.ok()) {
        // The caller hears of a build failure before streamCompletion returns, and onDelta is not
        // called.
        done(built.error());
        return;
    }
    readStream(streamFamily(configuration.provider), built.value(), std::move(onDelta), task, std::move(done));
}

void AIExplainClient::explain(const std::string& context, OnDelta onDelta, const std::shared_ptr<AITask>& task,
                              AICompletion<std::string> done) const
{
    const std::string user = L10n::string("ai_explain.prompt_header") + "\n\n" + context;
    streamCompletion(L10n::string("ai_explain.system_prompt"), user, std::move(onDelta), task, std::move(done));
}

namespace {

// The working state of one streamed read.
struct StreamRead {
    explicit StreamRead(AIStreamFamily family) : decoder(family) {}

    AIStreamDecoder decoder;
    AIErrorBodyCollector errorBody{};
    int status = 0;
    bool refused = false;
    bool completed = false;
    AIExplainClient::OnDelta onDelta{};
    std::shared_ptr<AITask> task{};
    AICompletion<std::string> done{};

    // Ends the read once; later calls return at the flag. The flag is set and done is moved to a
    // local before the callback runs, so a callback that leads back here finds the read already
    // over. Clearing onDelta releases what it captured and stops further pieces.
    void complete(AIResult<std::string> result)
    {
        if (completed)
            return;
        completed = true;
        auto finish = std::move(done);
        onDelta = nullptr;
        finish(std::move(result));
    }

    // Runs the decoder until it needs more; false once the read is over.
    bool drain()
    {
        for (;;) {
            // Tested before every step, so a cancel made inside onDelta takes effect before the
            // next piece, even if the decoder still holds several.
            if (task->isCancelled()) {
                complete(AIClientError::cancelled());
                return false;
            }
            auto step = decoder.next();
            switch (step.kind) {
            case AIStreamDecoder::Step::Kind::needMore: return true;
            case AIStreamDecoder::Step::Kind::piece:
                if (onDelta)
                    onDelta(step.piece);
                if (completed)
                    return false;
                break;
            case AIStreamDecoder::Step::Kind::done: complete(decoder.answer()); return false;
            case AIStreamDecoder::Step::Kind::failed: complete(*step.error); return false;
            }
        }
    }
};

} // namespace

void AIExplainClient::readStream(AIStreamFamily family, const AIHttpRequest& request, OnDelta onDelta,
                                 const std::shared_ptr<AITask>& task, AICompletion<std::string> done)
{
    // The handlers may outlive this call, so each holds a shared pointer to the state, which lives
    // until the last of them is gone.
    auto read = std::make_shared<StreamRead>(family);
    read->onDelta = std::move(onDelta);
    read->task = task;
    read->done = std::move(done);
    AIHttp::StreamHandlers handlers;
    handlers.onHead = [read](int status) {
        read->status = status;
        // A refused status, such as 302 or 404, sends the body to the error collector instead of
        // the decoder.
        read->refused = status < 200 || status > 299;
        return true;
    };
    handlers.onBody = [read](std::string_view piece) {
        if (read->completed)
            return false;
        if (read->refused) {
            // When append returns false, the read ends early with the text collected so far,
            // without waiting for onEnd.
            if (read->errorBody.append(piece))
                return true;
            read->complete(AIExplainError::failedRequest(read->status, read->errorBody.finish()));
            return false;
        }
        read->decoder.append(piece);
        return read->drain();
    };
    handlers.onEnd = [read](std::optional<AIClientError> failure) {
        // onBody may have delivered the result already, for instance when the decoder reached its
        // done step.
        if (read->completed)
            return;
        // A transport failure outranks a refused status, so an error body that breaks off is
        // reported as the failure and not by its status.
        if (failure) {
            read->complete(*failure);
            return;
        }
        if (read->refused) {
            read->complete(AIExplainError::failedRequest(read->status, read->errorBody.finish()));
            return;
        }
        // Tells the decoder that no more input will come, then drains once more so that what it
        // still holds is handled.
        read->decoder.finish();
        read->drain();
    };
    AIHttp::stream(request, task, std::move(handlers));
}

} // namespace corvane
