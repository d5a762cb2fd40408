#pragma once

#include "app/model/session/TerminalCommandBlock.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The command inspector's search: free words plus risk:, state: and boundary: filters.
struct TerminalCommandQuery {
    std::vector<std::string> textTerms{};
    std::set<TerminalCommandRiskLevel> riskLevels{};
    std::set<TerminalCommandLifecycleState> lifecycleStates{};
    std::set<TerminalCommandBoundaryConfidence> boundaryConfidences{};

    bool operator==(const TerminalCommandQuery&) const = default;

    // Never fails: what it cannot read becomes a free word.
    [[nodiscard]] static TerminalCommandQuery parse(std::string_view text);
    [[nodiscard]] bool isEmpty() const;
    // Every filter holds and every free word occurs in the block's searchable text, ignoring
    // case and diacritics.
    [[nodiscard]] bool matches(const TerminalCommandBlock& block) const;
    // The free words joined by blanks; none without free words.
    [[nodiscard]] std::optional<std::string> historySearchText() const;
};

// Case- and diacritic-folded text, for searches that ignore both.
[[nodiscard]] std::u16string foldedForSearch(std::string_view text);

} // namespace corvane
