#pragma once

#include "app/features/ai/AIEndpoint.h"
#include "app/features/ai/AIHttp.h"
#include "app/features/ai/AITask.h"
#include "app/model/preferences/AIProviderKind.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Lists the model ids a provider offers: one GET of its model list (none for Azure OpenAI, a
// second for an Ollama server whose first answer fails), trimmed, de-duplicated and sorted.
// Nothing is cached. Main thread only.
struct AIModelDiscovery {
    AIProviderKind provider{};
    std::string baseURL{};
    std::string apiKey{};

    enum class ListKind { openAI, google, ollama };

    void fetchModels(const std::shared_ptr<AITask>& task, AICompletion<std::vector<std::string>> done) const;

    // The request of each family, as fetchModels sends it.
    [[nodiscard]] AIResult<AIHttpRequest> googleRequest() const;
    [[nodiscard]] AIResult<AIHttpRequest> anthropicRequest() const;
    [[nodiscard]] AIResult<AIHttpRequest> openAICompatibleRequest() const;
    [[nodiscard]] AIResult<AIHttpRequest> ollamaRequest() const;

    [[nodiscard]] AIResult<Url> endpointURL(std::string_view path) const;
    // Sends the request and extracts the ids of its answer (not yet normalised).
    static void fetchList(const AIHttpRequest& request, ListKind kind, const std::shared_ptr<AITask>& task,
                          AICompletion<std::vector<std::string>> done);
    // The ids of a model-list body, or none when it does not decode as `kind`.
    [[nodiscard]] static std::optional<std::vector<std::string>> decodeList(ListKind kind, std::string_view body);
    [[nodiscard]] static std::vector<std::string> normalizedModelIDs(const std::vector<std::string>& ids);
};

} // namespace corvane
