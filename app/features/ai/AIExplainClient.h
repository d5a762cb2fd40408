#pragma once

#include "app/features/ai/AIEndpoint.h"
#include "app/features/ai/AIHttp.h"
#include "app/features/ai/AIStreamDecoder.h"
#include "app/features/ai/AITask.h"
#include "app/model/preferences/AIProviderKind.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

class TerminalPreferences;
struct AICommandModelChoice;

// The one client through which the application talks to an AI provider: one streamed request
// per call, in the request family of the configured provider. Every operation runs on the main
// thread and completes there.
class AIExplainClient {
public:
    struct Configuration {
        AIProviderKind provider{};
        std::string providerName{};
        std::string model{};
        std::string baseURL{};
        std::string apiKey{};

        // The checked configuration of the current AI settings.
        [[nodiscard]] static AIResult<Configuration> fromSettings(const TerminalPreferences& preferences);
        // As fromSettings, with the local gateway's model found when none is set, and the
        // gateway found on this computer when the user allowed it and set up nothing else.
        static void resolve(const TerminalPreferences& preferences, const std::shared_ptr<AITask>& task,
                            AICompletion<Configuration> done);

        bool operator==(const Configuration&) const = default;
    };

    using OnDelta = std::function<void(const std::string& piece)>;

    explicit AIExplainClient(Configuration configuration) : configuration(std::move(configuration)) {}

    Configuration configuration;

    // Sends the system and user texts; `onDelta` gets each non-empty piece as it arrives, `done`
    // the whole answer or the failure.
    void streamCompletion(const std::string& system, const std::string& user, OnDelta onDelta,
                          const std::shared_ptr<AITask>& task, AICompletion<std::string> done) const;
    // Asks for an explanation of `context` (a command, or command blocks).
    void explain(const std::string& context, OnDelta onDelta, const std::shared_ptr<AITask>& task,
                 AICompletion<std::string> done) const;

    [[nodiscard]] AIResult<Url> endpointURL(std::string_view path) const;
    [[nodiscard]] AIResult<Url> chatCompletionsURL(bool azure) const;

    // The request of each family, as streamCompletion sends it.
    [[nodiscard]] AIResult<AIHttpRequest> anthropicRequest(const std::string& system, const std::string& user) const;
    [[nodiscard]] AIResult<AIHttpRequest> geminiRequest(const std::string& system, const std::string& user) const;
    [[nodiscard]] AIResult<AIHttpRequest> openAICompatibleRequest(const std::string& system, const std::string& user,
                                                                  bool azure) const;
    [[nodiscard]] AIResult<AIHttpRequest> request(const std::string& system, const std::string& user) const;

    // Sends a finished request and reads its streamed answer as the family's chunks.
    static void readStream(AIStreamFamily family, const AIHttpRequest& request, OnDelta onDelta,
                           const std::shared_ptr<AITask>& task, AICompletion<std::string> done);
    // The message of a JSON error body, or the empty text.
    [[nodiscard]] static std::string errorBodyMessage(std::string_view body) { return AIErrorBody::message(body); }

    // The configuration of the current AI settings (the local gateway only when turned on).
    static void fromPreferences(const TerminalPreferences& preferences, const std::shared_ptr<AITask>& task,
                                AICompletion<AIExplainClient> done);
    // The configuration for the assistant's chosen provider and model.
    static void forModelChoice(const AICommandModelChoice& choice, const TerminalPreferences& preferences,
                               const std::shared_ptr<AITask>& task, AICompletion<Configuration> done);
};

[[nodiscard]] AIStreamFamily streamFamily(AIProviderKind provider);

} // namespace corvane
