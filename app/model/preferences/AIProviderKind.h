#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A base address a family offers besides its default.
struct AIProviderBaseURLPreset {
    std::string id;
    std::string titleKey;
    std::string url;

    [[nodiscard]] std::string title() const;
    bool operator==(const AIProviderBaseURLPreset&) const = default;
};

// Why an AI base address is refused.
enum class AIProviderSettingsError {
    insecureBaseURL, // http:// to another host would send the API key in clear
};

template <>
struct EnumTable<AIProviderSettingsError> {
    static constexpr std::array<std::pair<AIProviderSettingsError, std::string_view>, 1> entries{{
        {AIProviderSettingsError::insecureBaseURL, "insecure_base_url"},
    }};
};

// The localization key of an error: "ai.error." + its text.
[[nodiscard]] std::string localizationKey(AIProviderSettingsError error);

// None for https:// addresses, http:// addresses of this computer (127.0.0.0/8, ::1,
// localhost) and texts that are no http address at all; insecureBaseURL for any other
// http:// address. Surrounding white space is ignored.
[[nodiscard]] std::optional<AIProviderSettingsError> checkAIBaseURL(std::string_view text);

// "scheme://host[:port]" of an address, in lower case and without user information; empty
// when the text has no scheme or no host.
[[nodiscard]] std::string aiBaseURLOrigin(std::string_view text);
// The key may travel to the address: https://, or http:// to this computer.
[[nodiscard]] bool carriesKeySafely(std::string_view text);

// The AI provider families with their built-in defaults.
class AIProviderKind {
public:
    enum Case { openAI, anthropic, google, azureOpenAI, openRouter, ostrel, ollama, llamaServer, tarvik, custom };

    constexpr AIProviderKind(Case value = ostrel) : value_(value) {}

    [[nodiscard]] static std::optional<AIProviderKind> fromRawValue(std::string_view text);
    [[nodiscard]] static const std::vector<AIProviderKind>& allCases();
    // Every family's default base address followed by its presets' addresses, empty ones left out.
    [[nodiscard]] static std::set<std::string> builtInBaseURLs();
    // Every family's non-empty default model.
    [[nodiscard]] static std::set<std::string> builtInDefaultModels();
    // The client key that stands in for a missing key of the local `tarvik` gateway: the
    // environment's CORVANE_TARVIK_CLIENT_KEY, else the build's setting; none when neither
    // gives one. Public, not a secret.
    [[nodiscard]] static std::optional<std::string> tarvikClientKey();

    [[nodiscard]] constexpr Case value() const { return value_; }
    [[nodiscard]] std::string_view rawValue() const;
    [[nodiscard]] std::string displayName() const;
    [[nodiscard]] std::string summary() const;
    [[nodiscard]] std::string_view defaultModel() const;
    [[nodiscard]] std::string_view defaultBaseURL() const;
    [[nodiscard]] bool isLocal() const { return value_ == ollama || value_ == llamaServer || value_ == tarvik; }
    [[nodiscard]] std::vector<AIProviderBaseURLPreset> baseURLPresets() const;
    // The trimmed text is this family's default base address or one of its presets.
    [[nodiscard]] bool isOfferedBaseURL(std::string_view text) const;
    // The keychain account of this family's key: "ai-provider/<raw>/api-key".
    [[nodiscard]] std::string keychainAccount() const;

    constexpr bool operator==(const AIProviderKind&) const = default;

private:
    Case value_;
};

template <>
struct EnumTable<AIProviderKind::Case> {
    using K = AIProviderKind;
    static constexpr std::array<std::pair<K::Case, std::string_view>, 10> entries{{
        {K::openAI, "openAI"},
        {K::anthropic, "anthropic"},
        {K::google, "google"},
        {K::azureOpenAI, "azureOpenAI"},
        {K::openRouter, "openRouter"},
        {K::ostrel, "ostrel"},
        {K::ollama, "ollama"},
        {K::llamaServer, "llamaServer"},
        {K::tarvik, "tarvik"},
        {K::custom, "custom"},
    }};
};

} // namespace corvane
