/*
 * Searches folded text and cuts the snippet from the unfolded original. Match positions count
 * folded characters until originalOffset turns them into bytes, so they must not index the text
 * directly. With redaction on, both snippet and count come from the redacted history.
 */
#include "app/features/learned/TerminalHistorySearch.h"

#include "app/features/learned/FoldedText.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane::TerminalHistorySearch {

std::optional<TerminalHistorySearchResult> search(std::string_view history, std::string_view searchText)
{
    // The snippet is cut from this repaired copy, the same text the haystack's offsets refer to.
    const std::string text = text::isValidUtf8(history) ? std::string(history) : text::repairedUtf8(history);
    const FoldedText needle(searchText);
    if (needle.empty())
        return std::nullopt;
    const FoldedText haystack(text);
    const auto first = haystack.find(needle);
    if (!first)
        return std::nullopt;

    // The comparison keeps the unsigned subtraction from wrapping: a match at 500 starts the
    // snippet at 0, one at 2000 at 1100.
    const std::size_t startIndex = *first > charactersBefore ? *first - charactersBefore : 0;
    const std::size_t endIndex = std::min(haystack.size(), *first + needle.size() + charactersAfter);
    const std::size_t startByte = haystack.originalOffset(startIndex);
    const std::size_t endByte = endIndex == haystack.size() ? haystack.originalSize()
                                                            : haystack.originalOffset(endIndex);
    std::string snippet(text::trimmed(std::string_view(text).substr(startByte, endByte - startByte)));
    if (startIndex != 0)
        snippet.insert(0, "...\n");
    if (endIndex != haystack.size())
        snippet += "\n...";

    std::int64_t count = 0;
    // Each search resumes behind the previous match, so "aa" in "aaaa" counts 2.
    for (auto at = first; at; at = haystack.find(needle, *at + needle.size()))
        ++count;
    return TerminalHistorySearchResult{std::string(searchText), std::move(snippet), count};
}

std::optional<TerminalHistorySearchResult> historySearchResult(const std::string* history, bool failuresOnly,
                                                               const std::optional<std::string>& searchText,
                                                               bool redactSensitiveData)
{
    if (!history || failuresOnly || !searchText || searchText->empty())
        return std::nullopt;
    if (redactSensitiveData)
        return search(RunbookSensitiveRedactor::redact(*history), *searchText);
    return search(*history, *searchText);
}

} // namespace corvane::TerminalHistorySearch
