/*
 * Asks a provider for its model list and reduces the answer to sorted, unique ids. fetchModels
 * checks the settings, builds the request that suits the provider and hands it to fetchList, which
 * fetches the body and decodes it by list kind; the ids are normalized just before they reach the
 * caller. Errors travel the same path as results, through the completion, and some are delivered
 * before fetchModels returns. For Ollama a failed first list leads to a second request on the same
 * task.
 */
#include "app/features/ai/AIModelDiscovery.h"

#include "app/features/ai/AIEndpoint.h"
#include "app/features/ai/AIStreamDecoder.h"
#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace corvane {

using Json = nlohmann::json;

namespace {

AIHttpRequest getRequest(const Url& url, double timeoutSeconds)
{
    AIHttpRequest request;
    request.method = "GET";
    request.url = url.toString();
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

// Members as a default JSON decoder reads them: required ones present with their type, optional
// ones absent, null or of their type.
const Json& required(const Json& object, const char* name, bool (Json::*is)() const noexcept)
{
    if (!object.is_object())
        throw std::invalid_argument("object");
    const auto found = object.find(name);
    // The member pointer selects the type test. A null member fails is_string or is_array and is
    // therefore rejected like a missing one; the throw ends in decodeList's catch.
    if (found == object.end() || !((*found).*is)())
        throw std::invalid_argument(name);
    return *found;
}

} // namespace

AIResult<Url> AIModelDiscovery::endpointURL(std::string_view path) const { return AIEndpoint::url(baseURL, path); }

AIResult<AIHttpRequest> AIModelDiscovery::googleRequest() const
{
    const auto url = endpointURL("/models");
    if (!url.ok())
        return url.error();
    // The key travels in the query here, so the transport check gets the URL that already carries
    // it. A problem it reports is returned in place of the request.
    const Url withKey = AIEndpoint::withQuery(url.value(), {{"key", apiKey}});
    if (const auto problem = AIEndpoint::checkKeyTransport(withKey, apiKey))
        return *problem;
    return getRequest(withKey, 60);
}

AIResult<AIHttpRequest> AIModelDiscovery::anthropicRequest() const
{
    const auto url = endpointURL("/v1/models");
    if (!url.ok())
        return url.error();
    if (const auto problem = AIEndpoint::checkKeyTransport(url.value(), apiKey))
        return *problem;
    auto request = getRequest(url.value(), 60);
    request.headers.emplace_back("x-api-key", apiKey);
    request.headers.emplace_back("anthropic-version", "2023-06-01");
    return request;
}

AIResult<AIHttpRequest> AIModelDiscovery::openAICompatibleRequest() const
{
    const auto url = endpointURL("/models");
    if (!url.ok())
        return url.error();
    // The idle limit is 2 seconds, against 60 for the other requests. An Ollama server that stays
    // silent on this path thus reaches the fallback quickly.
    auto request = getRequest(url.value(), 2);
    // Local providers get past fetchModels without a key. The header is then left out, and the
    // transport check with it, since there is no key to expose.
    if (!text::trimmed(apiKey).empty()) {
        if (const auto problem = AIEndpoint::checkKeyTransport(url.value(), apiKey))
            return *problem;
        request.headers.emplace_back("Authorization", "Bearer " + apiKey);
    }
    return request;
}

AIResult<AIHttpRequest> AIModelDiscovery::ollamaRequest() const
{
    // The native list sits beside "/v1", not below it, so a base ending in "/v1" loses those 3
    // characters before "/api/tags" is added.
    std::string base(text::trimmed(baseURL));
    if (base.ends_with("/v1"))
        base.resize(base.size() - 3);
    const auto url = AIEndpoint::url(base, "/api/tags");
    if (!url.ok())
        return url.error();
    return getRequest(url.value(), 60);
}

std::optional<std::vector<std::string>> AIModelDiscovery::decodeList(ListKind kind, std::string_view body)
{
    // Malformed JSON and a wrong shape both surface as exceptions, so a single bad entry discards
    // the whole list instead of returning a partial one.
    try {
        const Json json = Json::parse(body);
        std::vector<std::string> ids;
        switch (kind) {
        // Also used for Anthropic, whose answer is read through the same "data" and "id" members.
        case ListKind::openAI:
            for (const auto& model : required(json, "data", &Json::is_array))
                ids.push_back(required(model, "id", &Json::is_string).get<std::string>());
            break;
        case ListKind::ollama:
            for (const auto& model : required(json, "models", &Json::is_array))
                ids.push_back(required(model, "name", &Json::is_string).get<std::string>());
            break;
        case ListKind::google:
            for (const auto& model : required(json, "models", &Json::is_array)) {
                std::string name = required(model, "name", &Json::is_string).get<std::string>();
                bool keep = true;
                // A model with no method list, a null one or an empty one is kept. Otherwise at
                // least one generating method is needed: ["embedContent"] is dropped,
                // ["embedContent", "generateContent"] stays.
                const auto methods = model.find("supportedGenerationMethods");
                if (methods != model.end() && !methods->is_null()) {
                    if (!methods->is_array())
                        throw std::invalid_argument("supportedGenerationMethods");
                    keep = methods->empty();
                    // The loop does not stop at a match, so a non-string entry later in the array
                    // still fails the decode.
                    for (const auto& method : *methods) {
                        if (!method.is_string())
                            throw std::invalid_argument("supportedGenerationMethods");
                        const auto& text = method.get_ref<const std::string&>();
                        keep = keep || text == "generateContent" || text == "streamGenerateContent";
                    }
                }
                if (!keep)
                    continue;
                constexpr std::string_view prefix = "models/";
                // Removes each occurrence, not just a leading one. The search resumes at the same
                // index because erase moves the rest of the name there: "models/models/x" becomes
                // "models/x", then "x".
                for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at))
                    name.erase(at, prefix.size());
                ids.push_back(std::move(name));
            }
            break;
        }
        return ids;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> AIModelDiscovery::normalizedModelIDs(const std::vector<std::string>& ids)
{
    std::set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> keyed; // canonical form, id
    for (const auto& id : ids) {
        std::string trimmed(text::trimmed(id));
        // Duplicates are compared after trimming, so " a" and "a" give one id. The comparison is
        // by bytes: two ids that differ just in Unicode composition both remain.
        if (trimmed.empty() || !seen.insert(trimmed).second)
            continue;
        // std::move is a mere cast here; the string is moved when the pair is built, after nfc has
        // read it.
        keyed.emplace_back(text::nfc(trimmed), std::move(trimmed));
    }
    // UTF-8 byte order is the order of Unicode scalar values.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    // The canonical form serves just for ordering; the id keeps its own spelling. Ids with equal
    // keys stay in input order because the sort is stable.
    for (auto& [key, id] : keyed)
        out.push_back(std::move(id));
    return out;
}

void AIModelDiscovery::fetchList(const AIHttpRequest& request, ListKind kind, const std::shared_ptr<AITask>& task,
                                 AICompletion<std::vector<std::string>> done)
{
    AIHttp::fetch(request, task, [kind, done = std::move(done)](AIResult<AIHttpResponse> response) {
        if (!response.ok()) {
            done(response.error());
            return;
        }
        const std::string_view text = response.value().body;
        const int status = response.value().status;
        // A refused request is reported with its status and whatever message its JSON body holds,
        // before any attempt to read the body as a list.
        if (status < 200 || status > 299) {
            done(AIExplainError::failedRequest(status, AIErrorBody::message(text)));
            return;
        }
        auto ids = decodeList(kind, text);
        if (!ids) {
            done(AIExplainError::decodeFailed);
            return;
        }
        done(std::move(*ids));
    });
}

void AIModelDiscovery::fetchModels(const std::shared_ptr<AITask>& task,
                                   AICompletion<std::vector<std::string>> done) const
{
    // These checks call done directly, before any request exists, so callers must be ready for
    // their completion to run inside this call.
    if (text::trimmed(baseURL).empty()) {
        done(AIExplainError::missingBaseURL);
        return;
    }
    if (!provider.isLocal() && text::trimmed(apiKey).empty()) {
        done(AIExplainError::missingKey(provider.displayName()));
        return;
    }
    auto normalized = [done](AIResult<std::vector<std::string>> result) {
        if (result.ok())
            done(normalizedModelIDs(result.value()));
        else
            done(result.error());
    };
    // Capturing by reference is fine because send runs just during this call. Completions that
    // outlive it, such as the Ollama one below, capture by value.
    auto send = [&](const AIResult<AIHttpRequest>& request, ListKind kind,
                    AICompletion<std::vector<std::string>> then) {
        if (!request.ok())
            then(request.error());
        else
            fetchList(request.value(), kind, task, std::move(then));
    };
    switch (provider.value()) {
    case AIProviderKind::anthropic: send(anthropicRequest(), ListKind::openAI, normalized); return;
    case AIProviderKind::google: send(googleRequest(), ListKind::google, normalized); return;
    // Succeeds with an empty list and sends nothing.
    case AIProviderKind::azureOpenAI: done(std::vector<std::string>{}); return;
    case AIProviderKind::ollama: {
        // Any failure of the OpenAI-compatible list falls back to Ollama's own.
        send(openAICompatibleRequest(), ListKind::openAI,
             [self = *this, task, normalized](AIResult<std::vector<std::string>> result) {
                 // A cancelled task must not start the second request, so its result goes straight
                 // to the caller.
                 if (result.ok() || task->isCancelled()) {
                     normalized(std::move(result));
                     return;
                 }
                 // self is a copy, since the first answer can arrive after the original discovery
                 // object is gone.
                 const auto request = self.ollamaRequest();
                 if (!request.ok())
                     normalized(request.error());
                 else
                     fetchList(request.value(), ListKind::ollama, task, normalized);
             });
        return;
    }
    default: send(openAICompatibleRequest(), ListKind::openAI, normalized); return;
    }
}

} // namespace corvane
