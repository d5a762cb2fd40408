/*
 * Builds and checks the addresses used for provider requests. url judges the base through
 * checkBase before it joins a path, so both agree on what is acceptable. checkKeyTransport looks
 * at the finished address together with the key, and withQuery returns a changed copy.
 */
#include "app/features/ai/AIEndpoint.h"

#include "app/model/preferences/AIProviderKind.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

std::optional<Url> parseBase(std::string_view trimmed)
{
    auto url = Url::parse(trimmed);
    if (!url || url->host.empty() || (url->scheme != "http" && url->scheme != "https"))
        return std::nullopt;
    return url;
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<AIExplainError> AIEndpoint::checkBase(std::string_view baseURL)
{
    const auto trimmed = text::trimmed(baseURL);
    if (trimmed.empty())
        return AIExplainError::missingBaseURL;
    if (!parseBase(trimmed))
        return AIExplainError::invalidURL;
    return std::nullopt;
}

AIResult<Url> AIEndpoint::url(std::string_view baseURL, std::string_view path)
{
    if (const auto problem = checkBase(baseURL))
        return *problem;
    // Dereferencing without a test relies on checkBase having just parsed the same trimmed text.
    Url url = *parseBase(text::trimmed(baseURL));
    const std::string suffix(path);
    // A base path of /v1/ with /chat/completions gives /v1/chat/completions; a base path that
    // already ends in /Chat/Completions is left alone, capitals included.
    if (!lowercase(url.path).ends_with(lowercase(suffix))) {
        std::string_view current = url.path;
        while (current.starts_with('/'))
            current.remove_prefix(1);
        while (current.ends_with('/'))
            current.remove_suffix(1);
        std::string joined = std::string(current) + suffix;
        if (!joined.starts_with('/'))
            joined.insert(0, 1, '/');
        url.setPath(joined);
    }
    return url;
}

std::optional<AIExplainError> AIEndpoint::checkKeyTransport(const Url& url, std::string_view apiKey)
{
    // Without a key there is nothing to protect, so a plain http address passes.
    if (apiKey.empty())
        return std::nullopt;
    if (checkAIBaseURL(url.toString()))
        return AIExplainError::insecureURL;
    return std::nullopt;
}

Url AIEndpoint::withQuery(const Url& url, const std::vector<std::pair<std::string, std::string>>& items)
{
    Url out = url;
    // An empty list removes the query altogether instead of leaving an empty one.
    out.query = items.empty() ? std::nullopt : std::optional(queryText(items));
    return out;
}

} // namespace corvane
