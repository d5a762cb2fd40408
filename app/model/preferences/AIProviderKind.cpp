/*
 * Holds the built-in data of the AI provider families and decides which base addresses may carry
 * an API key. Models and default addresses come from a table indexed by the enum value, while
 * names, localization keys and the keychain account are built from the raw text in EnumTable. The
 * address functions work on plain text: one refuses http to other hosts, one reduces an address to
 * its origin, and carriesKeySafely combines the two.
 */
#include "app/model/preferences/AIProviderKind.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#ifndef CORVANE_TARVIK_CLIENT_KEY
#define CORVANE_TARVIK_CLIENT_KEY ""
#endif

namespace corvane {

namespace {

constexpr std::string_view ostrelChinaURL = "https://api.ostrel.cn/v1";
constexpr std::string_view ostrelGlobalURL = "https://api.ostrel.ai/v1";

struct Defaults {
    std::string_view model;
    std::string_view baseURL;
};

// Indexed by the numeric value of AIProviderKind::Case, so the rows must keep the enum's order:
// ostrel is 5 and reads the sixth row. An empty text means the family has no built-in value.
constexpr std::array<Defaults, 10> defaultsTable{{
    {"gpt-4.1", "https://api.openai.com/v1"},
    {"claude-sonnet-4-20250514", "https://api.anthropic.com"},
    {"gemini-2.5-pro", "https://generativelanguage.googleapis.com/v1beta"},
    {"", ""},
    {"openai/gpt-4.1", "https://openrouter.ai/api/v1"},
    {"ostrel-auto-flash", ostrelChinaURL},
    {"llama3.1", "http://127.0.0.1:11434/v1"},
    {"", "http://127.0.0.1:8080/v1"},
    {"", "http://127.0.0.1:3425/v1"},
    {"", ""},
}};

std::string lowercaseAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isLoopbackHost(std::string host)
{
    host = lowercaseAscii(host);
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as four decimal numbers.
    int parts = 0;
    std::size_t at = 0;
    int first = -1;
    while (at <= host.size()) {
        const auto dot = std::min(host.find('.', at), host.size());
        const auto piece = host.substr(at, dot - at);
        // Letting through only one to three digits also means stoi below can neither throw nor
        // overflow.
        if (piece.empty() || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), ::isdigit))
            return false;
        const int value = std::stoi(piece);
        if (value > 255)
            return false;
        if (first < 0)
            first = value;
        ++parts;
        at = dot + 1;
    }
    return parts == 4 && first == 127;
}

} // namespace

std::string AIProviderBaseURLPreset::title() const { return L10n::string(titleKey); }

std::string localizationKey(AIProviderSettingsError error) { return "ai.error." + std::string(toString(error)); }

std::optional<AIProviderSettingsError> checkAIBaseURL(std::string_view text)
{
    const std::string trimmed(text::trimmed(text));
    constexpr std::string_view scheme = "http://";
    if (trimmed.size() < scheme.size() || lowercaseAscii(trimmed.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string authority = trimmed.substr(scheme.size());
    // Cut the path, query and fragment first, so that an '@' inside them is not taken for the end
    // of the user information.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        // Without a closing bracket the whole authority is kept, which cannot match "[::1]" and so
        // is refused.
        host = close == std::string::npos ? authority : authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (isLoopbackHost(host))
        return std::nullopt;
    return AIProviderSettingsError::insecureBaseURL;
}

std::string aiBaseURLOrigin(std::string_view text)
{
    const std::string trimmed(text::trimmed(text));
    const auto schemeEnd = trimmed.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return {};
    std::string authority = trimmed.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.empty() || authority.front() == ':')
        return {};
    return lowercaseAscii(trimmed.substr(0, schemeEnd)) + "://" + lowercaseAscii(authority);
}

bool carriesKeySafely(std::string_view text)
{
    const std::string origin = aiBaseURLOrigin(text);
    if (origin.starts_with("https://"))
        return true;
    return origin.starts_with("http://") && !checkAIBaseURL(text);
}

std::optional<AIProviderKind> AIProviderKind::fromRawValue(std::string_view text)
{
    if (const auto value = fromString<Case>(text))
        return AIProviderKind(*value);
    return std::nullopt;
}

const std::vector<AIProviderKind>& AIProviderKind::allCases()
{
    static const std::vector<AIProviderKind> kinds = [] {
        std::vector<AIProviderKind> out;
        for (const auto& [value, text] : EnumTable<Case>::entries)
            out.emplace_back(value);
        return out;
    }();
    return kinds;
}

std::set<std::string> AIProviderKind::builtInBaseURLs()
{
    // The set merges repeats: ostrel's default address is also its "china" preset.
    std::set<std::string> urls;
    for (const auto kind : allCases()) {
        if (!kind.defaultBaseURL().empty())
            urls.emplace(kind.defaultBaseURL());
        for (const auto& preset : kind.baseURLPresets())
            if (!preset.url.empty())
                urls.insert(preset.url);
    }
    return urls;
}

std::set<std::string> AIProviderKind::builtInDefaultModels()
{
    std::set<std::string> models;
    for (const auto kind : allCases())
        if (!kind.defaultModel().empty())
            models.emplace(kind.defaultModel());
    return models;
}

std::optional<std::string> AIProviderKind::tarvikClientKey()
{
    // A variable that is set but blank counts as missing and falls through to the build's setting.
    if (const char* fromEnvironment = std::getenv("CORVANE_TARVIK_CLIENT_KEY")) {
        const std::string key(text::trimmed(fromEnvironment));
        if (!key.empty())
            return key;
    }
    const std::string fromBuild(text::trimmed(CORVANE_TARVIK_CLIENT_KEY));
    if (!fromBuild.empty())
        return fromBuild;
    return std::nullopt;
}

std::string_view AIProviderKind::rawValue() const { return toString(value_); }

std::string AIProviderKind::displayName() const
{
    return L10n::string("ai.provider." + std::string(rawValue()) + ".name");
}

std::string AIProviderKind::summary() const
{
    return L10n::string("ai.provider." + std::string(rawValue()) + ".summary");
}

std::string_view AIProviderKind::defaultModel() const { return defaultsTable[static_cast<std::size_t>(value_)].model; }

std::string_view AIProviderKind::defaultBaseURL() const
{
    return defaultsTable[static_cast<std::size_t>(value_)].baseURL;
}

std::vector<AIProviderBaseURLPreset> AIProviderKind::baseURLPresets() const
{
    if (value_ != ostrel)
        return {};
    return {
        {"china", "ai.provider.ostrel.base_url.china", std::string(ostrelChinaURL)},
        {"global", "ai.provider.ostrel.base_url.global", std::string(ostrelGlobalURL)},
    };
}

bool AIProviderKind::isOfferedBaseURL(std::string_view text) const
{
    const auto trimmed = text::trimmed(text);
    // Families such as custom have an empty default address, which a blank text would otherwise
    // match below.
    if (trimmed.empty())
        return false;
    if (trimmed == defaultBaseURL())
        return true;
    for (const auto& preset : baseURLPresets())
        if (trimmed == preset.url)
            return true;
    return false;
}

// The raw text is part of the account name, so changing it in EnumTable makes lookups miss keys
// stored under the old name.
std::string AIProviderKind::keychainAccount() const { return "ai-provider/" + std::string(rawValue()) + "/api-key"; }

} // namespace corvane
