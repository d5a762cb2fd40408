#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct TerminalHistorySearchResult {
    std::string query{};
    std::string snippet{};
    std::int64_t matchCount = 0;
    bool operator==(const TerminalHistorySearchResult&) const = default;
};

// Finds a phrase in a tab's terminal history without regard to case and diacritic marks: a
// snippet of up to 900 characters before and 1,200 after the first occurrence, and the number
// of non-overlapping occurrences.
namespace TerminalHistorySearch {

inline constexpr std::size_t charactersBefore = 900;
inline constexpr std::size_t charactersAfter = 1200;

[[nodiscard]] std::optional<TerminalHistorySearchResult> search(std::string_view history, std::string_view searchText);

// The inspector's card: nothing without a tab, with failures only on, or without free words
// (`searchText` is the query's free words joined with one blank); with redaction on the
// history is redacted before it is searched.
[[nodiscard]] std::optional<TerminalHistorySearchResult>
historySearchResult(const std::string* history, bool failuresOnly, const std::optional<std::string>& searchText,
                    bool redactSensitiveData);

} // namespace TerminalHistorySearch

} // namespace corvane
