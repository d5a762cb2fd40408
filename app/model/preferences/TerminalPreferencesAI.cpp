/*
 * Keeps the AI model, base address and API key in step with the chosen provider. Settings go
 * through the user defaults, while keys live in the keychain under one account per provider, with
 * an older service as fallback. A third record, a map from provider to address origin in the
 * defaults, is written when a key is saved and trimmed when it is deleted. Key operations act on
 * the current provider, so it must be selected before a key is saved or deleted.
 */
#include "app/model/preferences/TerminalPreferences.h"

#include "app/platform/CorvaneKeychain.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace {

// A missing or non-object value gives an empty map, and entries that aren't strings are skipped,
// so the next write of the map drops them.
std::map<std::string, std::string> apiKeyOrigins(const UserDefaults& defaults)
{
    std::map<std::string, std::string> origins;
    if (const UserDefaults::Json* stored = defaults.object(TerminalPreferences::Keys::aiAPIKeyOrigins);
        stored != nullptr && stored->is_object())
        for (const auto& [kind, origin] : stored->items())
            if (origin.is_string())
                origins[kind] = origin.get<std::string>();
    return origins;
}

} // namespace

void TerminalPreferences::followProvider(AIProviderKind previous)
{
    const std::string model(text::trimmed(aiModel()));
    const std::string url(text::trimmed(aiBaseURL()));
    const AIProviderKind current = aiProvider();
    defaults_.setString(Keys::aiProvider, current.rawValue());
    // Only a blank or built-in model is replaced: one equal to the previous provider's default
    // becomes the new default, while a hand-typed name survives the switch. Trimming serves the
    // comparison alone; a kept value isn't rewritten.
    if (model.empty() || model == previous.defaultModel() || AIProviderKind::builtInDefaultModels().contains(model))
        aiModel.set(std::string(current.defaultModel()));
    if (url.empty() || previous.isOfferedBaseURL(url) || AIProviderKind::builtInBaseURLs().contains(url))
        aiBaseURL.set(std::string(current.defaultBaseURL()));
}

void TerminalPreferences::migrateBuiltInAIDefaults()
{
    const AIProviderKind current = aiProvider();
    // A custom provider may point at any address or model on purpose, even a built-in one, so
    // nothing is replaced.
    if (current == AIProviderKind::custom)
        return;
    const std::string url(text::trimmed(aiBaseURL()));
    if (AIProviderKind::builtInBaseURLs().contains(url) && !current.isOfferedBaseURL(url)) {
        aiBaseURL.load(std::string(current.defaultBaseURL()));
        defaults_.setString(Keys::aiBaseURL, aiBaseURL());
    }
    const std::string model(text::trimmed(aiModel()));
    if (AIProviderKind::builtInDefaultModels().contains(model) && model != current.defaultModel()) {
        aiModel.load(std::string(current.defaultModel()));
        defaults_.setString(Keys::aiModel, aiModel());
    }
}

std::string TerminalPreferences::aiProviderDisplayName() const
{
    if (aiProvider() == AIProviderKind::custom) {
        const std::string name(text::trimmed(aiCustomProviderName()));
        if (!name.empty())
            return name;
    }
    return aiProvider().displayName();
}

std::optional<AIProviderSettingsError> TerminalPreferences::aiBaseURLProblem() const
{
    return checkAIBaseURL(aiBaseURL());
}

std::optional<AIProviderSettingsError> TerminalPreferences::setAIBaseURL(std::string url)
{
    if (const auto problem = checkAIBaseURL(url))
        return problem;
    aiBaseURL.set(std::move(url));
    return std::nullopt;
}

// Though const, this can change the keychain: a key found only under the legacy service is moved
// to the current one.
std::string TerminalPreferences::storedAPIKey(AIProviderKind kind) const
{
    const std::string account = kind.keychainAccount();
    const std::string service = aiCredentialsService();
    if (auto key = CorvaneKeychain::read(service, account); !key.empty())
        return key;
    const std::string legacyService(legacyAICredentialsService);
    auto legacy = CorvaneKeychain::read(legacyService, account);
    if (legacy.empty())
        return {};
    try {
        // Save comes before delete, so a failed save can't lose the only copy.
        CorvaneKeychain::save(legacy, service, account);
        CorvaneKeychain::deleteItem(legacyService, account);
    } catch (const CorvaneKeychainError&) {
        // Moving failed: the legacy item stays and is read again next time.
    }
    return legacy;
}

bool TerminalPreferences::saveAPIKey(std::string_view key)
{
    try {
        CorvaneKeychain::save(key, aiCredentialsService(), aiProvider().keychainAccount());
    } catch (const CorvaneKeychainError&) {
        objectWillChange.notify();
        return false;
    }
    // Reached only once the key is stored, so a failed save leaves the previous origin in place.
    auto origins = apiKeyOrigins(defaults_);
    origins[std::string(aiProvider().rawValue())] = aiBaseURLOrigin(aiBaseURL());
    defaults_.setStringMap(Keys::aiAPIKeyOrigins, origins);
    objectWillChange.notify();
    return !storedAPIKey(aiProvider()).empty();
}

std::string TerminalPreferences::apiKeyOrigin(AIProviderKind kind) const
{
    const auto origins = apiKeyOrigins(defaults_);
    const auto it = origins.find(std::string(kind.rawValue()));
    return it == origins.end() ? std::string() : it->second;
}

void TerminalPreferences::deleteAPIKey()
{
    const std::string account = aiProvider().keychainAccount();
    CorvaneKeychain::deleteItem(aiCredentialsService(), account);
    // The legacy copy must go too, or the next storedAPIKey call would find it and bring the key
    // back.
    CorvaneKeychain::deleteItem(std::string(legacyAICredentialsService), account);
    auto origins = apiKeyOrigins(defaults_);
    if (origins.erase(std::string(aiProvider().rawValue())) > 0)
        defaults_.setStringMap(Keys::aiAPIKeyOrigins, origins);
    objectWillChange.notify();
}

bool TerminalPreferences::hasExplicitAIConfiguration() const
{
    // Presence counts, not content: a stored value equal to the default is still explicit. The
    // keychain is read only when none of the three exists.
    if (defaults_.contains(Keys::aiProvider) || defaults_.contains(Keys::aiModel)
        || defaults_.contains(Keys::aiBaseURL))
        return true;
    return hasAPIKey();
}

} // namespace corvane
