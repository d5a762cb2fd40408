/*
 * Remembers the previous search between calls so that the engine can continue from it. Both
 * directions go through one function, which hands the engine the previous term and range and then
 * replaces them with the outcome. A miss drops the range but keeps the term; an empty term resets
 * the remembered state without reaching the engine.
 */
#include "Vorlith/selection/search/SearchService.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

namespace vorlith {

SearchService::SearchService(Terminal& terminal)
    : terminal_(terminal), lineCache_(terminal), engine_(terminal, lineCache_)
{}

Position SearchService::matchEnd(const SearchResult& result, int64_t cols) noexcept
{
    const int64_t c = std::max<int64_t>(cols, 1);
    // Counts cells from the buffer's start so that a match can run over a wrap: col 8, row 0, size
    // 4 in 10 columns gives 12, which is column 2 of row 1.
    const int64_t n = result.row * c + result.col + result.size;
    return {n % c, n / c};
}

std::optional<SearchResult> SearchService::find(std::string_view term, const SearchOptions& options, bool backward)
{
    if (term.empty()) {
        lastResult.reset();
        lastSelection.reset();
        state_.cachedSearchTerm.reset();
        state_.lastSearchOptions.reset();
        return std::nullopt;
    }
    state_.lastSearchOptions = options;
    auto result = backward ? engine_.findPrevious(term, options, state_.cachedSearchTerm, lastSelection)
                           : engine_.findNext(term, options, state_.cachedSearchTerm, lastSelection);
    // Stored only after the engine call, which takes the previous term as input.
    state_.cachedSearchTerm = std::string(term);
    lastResult = result;
    if (!result) {
        lastSelection.reset();
    } else {
        const Position start{result->col, result->row};
        lastSelection = SearchSelection{start, result->size < 1 ? start : matchEnd(*result, terminal_.cols())};
    }
    return result;
}

std::optional<SearchResult> SearchService::findNext(std::string_view term, const SearchOptions& options)
{
    return find(term, options, false);
}

std::optional<SearchResult> SearchService::findPrevious(std::string_view term, const SearchOptions& options)
{
    return find(term, options, true);
}

void SearchService::clear()
{
    lineCache_.clear();
    state_.cachedSearchTerm.reset();
    state_.lastSearchOptions.reset();
    lastResult.reset();
    lastSelection.reset();
}

void SearchService::invalidate()
{
    lineCache_.clear();
    lastResult.reset();
    lastSelection.reset();
}

} // namespace vorlith
