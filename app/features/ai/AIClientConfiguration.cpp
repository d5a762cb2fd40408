#include "app/features/ai/AICommandModelChoice.h"
#include "app/features/ai/AIExplainClient.h"
#include "app/features/ai/AIModelDiscovery.h"
#include "app/features/ai/TarvikLocalGateway.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;
using Configuration = AIExplainClient::Configuration;

std::string TarvikLocalGateway::baseURL() { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

std::string TarvikLocalGateway::defaultKey() { return AIProviderKind::tarvikClientKey().value_or(""); }

void TarvikLocalGateway::probe(const std::shared_ptr<AITask>& task, std::function<void(std::optional<Found>)> done)
{
    AIHttpRequest hello;
    hello.url = "http://127.0.0.1:" + std::to_string(port) + helloPath;
    hello.timeoutSeconds = helloTimeoutSeconds;
    AIHttp::fetch(hello, task, [task, done = std::move(done)](AIResult<AIHttpResponse> response) {
        if (!response.ok() || response.value().status < 200 || response.value().status > 299) {
            done(std::nullopt);
            return;
        }
        std::string name;
        try {
            const Json json = Json::parse(response.value().body);
            name = json.at("name").get<std::string>();
        } catch (const std::exception&) {
            done(std::nullopt);
            return;
        }
        if (text::lowercased(name) != "tarvik") {
            done(std::nullopt);
            return;
        }
        const AIModelDiscovery discovery{AIProviderKind::tarvik, baseURL(), defaultKey()};
        discovery.fetchModels(task, [done](AIResult<std::vector<std::string>> models) {
            if (!models.ok() || models.value().empty())
                done(std::nullopt);
            else
                done(Found{baseURL(), models.value().front()});
        });
    });
}

AIResult<Configuration> Configuration::fromSettings(const TerminalPreferences& preferences)
{
    Configuration configuration;
    configuration.provider = preferences.aiProvider();
    configuration.providerName = preferences.aiProviderDisplayName();
    configuration.model = std::string(text::trimmed(preferences.aiModel()));
    configuration.baseURL = std::string(text::trimmed(preferences.aiBaseURL()));
    configuration.apiKey = preferences.apiKey();
    if (configuration.model.empty())
        return AIExplainError::missingModel;
    if (configuration.baseURL.empty())
        return AIExplainError::missingBaseURL;
    if (configuration.apiKey.empty() && !configuration.provider.isLocal())
        return AIExplainError::missingKey(configuration.providerName);
    return configuration;
}

void Configuration::resolve(const TerminalPreferences& preferences, const std::shared_ptr<AITask>& task,
                            AICompletion<Configuration> done)
{
    std::string key = preferences.apiKey();
    if (key.empty())
        key = TarvikLocalGateway::defaultKey();
    const AIProviderKind provider = preferences.aiProvider();
    if (provider == AIProviderKind::tarvik) {
        if (text::trimmed(preferences.aiModel()).empty()) {
            const std::string base = preferences.aiBaseURL();
            const AIModelDiscovery discovery{provider, base, key};
            discovery.fetchModels(task, [provider, base, key, done](AIResult<std::vector<std::string>> models) {
                if (!models.ok()) {
                    done(models.error());
                    return;
                }
                if (models.value().empty()) {
                    done(AIExplainError::missingModel);
                    return;
                }
                done(Configuration{provider, provider.displayName(), models.value().front(),
                                   std::string(text::trimmed(base)), key});
            });
            return;
        }
        auto configuration = fromSettings(preferences);
        if (configuration.ok() && configuration.value().apiKey.empty())
            configuration.value().apiKey = TarvikLocalGateway::defaultKey();
        done(std::move(configuration));
        return;
    }
    // The gateway learns every prompt and the terminal's context: it is looked for only when the
    // user allowed it, never because something answers on its port.
    if (!preferences.hasExplicitAIConfiguration() && preferences.aiLocalGatewayEnabled()) {
        auto settings = fromSettings(preferences);
        TarvikLocalGateway::probe(
            task, [settings = std::move(settings), task, done](std::optional<TarvikLocalGateway::Found> found) mutable {
                if (task->isCancelled()) {
                    done(AIClientError::cancelled());
                    return;
                }
                if (!found) {
                    done(std::move(settings));
                    return;
                }
                const AIProviderKind gateway = AIProviderKind::tarvik;
                done(Configuration{gateway, gateway.displayName(), found->model, found->baseURL,
                                   TarvikLocalGateway::defaultKey()});
            });
        return;
    }
    done(fromSettings(preferences));
}

void AIExplainClient::fromPreferences(const TerminalPreferences& preferences, const std::shared_ptr<AITask>& task,
                                      AICompletion<AIExplainClient> done)
{
    Configuration::resolve(preferences, task, [done = std::move(done)](AIResult<Configuration> configuration) {
        if (configuration.ok())
            done(AIExplainClient(std::move(configuration.value())));
        else
            done(configuration.error());
    });
}

void AIExplainClient::forModelChoice(const AICommandModelChoice& choice, const TerminalPreferences& preferences,
                                     const std::shared_ptr<AITask>& task, AICompletion<Configuration> done)
{
    const std::string model(text::trimmed(choice.model));
    if (model.empty()) {
        done(AIExplainError::missingModel);
        return;
    }
    const AIProviderKind provider = choice.provider;
    // Read now: the preferences are not touched after the asynchronous step.
    std::string key = preferences.storedAPIKey(provider);
    if (key.empty() && provider == AIProviderKind::tarvik)
        key = TarvikLocalGateway::defaultKey();
    auto direct = [provider, model, key]() -> AIResult<Configuration> {
        if (!provider.isLocal() && key.empty())
            return AIExplainError::missingKey(provider.displayName());
        return Configuration{provider, provider.displayName(), model, std::string(provider.defaultBaseURL()), key};
    };
    if (provider != preferences.aiProvider()) {
        done(direct());
        return;
    }
    Configuration::resolve(preferences, task,
                           [provider, model, direct, done = std::move(done)](AIResult<Configuration> resolved) {
                               if (!resolved.ok()) {
                                   done(resolved.error());
                                   return;
                               }
                               if (resolved.value().provider != provider) {
                                   done(direct());
                                   return;
                               }
                               resolved.value().model = model;
                               done(std::move(resolved));
                           });
}

} // namespace corvane
