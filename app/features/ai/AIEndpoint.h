#pragma once

#include "app/features/ai/AITask.h"
#include "app/platform/http/Url.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::AIEndpoint {

// An API path joined to a base address: the trimmed base (empty: missingBaseURL; not an
// http or https address with a host: invalidURL) with `path` appended to its path, unless that
// path already ends with it in any letter case. The base's query stays.
[[nodiscard]] AIResult<Url> url(std::string_view baseURL, std::string_view path);

// missingBaseURL, invalidURL or none, as `url` would judge the base address.
[[nodiscard]] std::optional<AIExplainError> checkBase(std::string_view baseURL);

// Refuses to send a key over plain http to a host other than this computer.
[[nodiscard]] std::optional<AIExplainError> checkKeyTransport(const Url& url, std::string_view apiKey);

// `url` with its query replaced by exactly these items, in order, each fully encoded.
[[nodiscard]] Url withQuery(const Url& url, const std::vector<std::pair<std::string, std::string>>& items);

} // namespace corvane::AIEndpoint
