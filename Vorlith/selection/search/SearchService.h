#pragma once

#include "Vorlith/selection/search/SearchEngine.h"
#include "Vorlith/selection/search/SearchLineCache.h"
#include "Vorlith/selection/search/SearchTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

class Terminal;

struct SearchState {
    // The term of the previous search, in either direction.
    std::optional<std::string> cachedSearchTerm;
    std::optional<SearchOptions> lastSearchOptions;
};

// The search state of one terminal view: the last term, the last result and the range the
// next search continues from. Used under the terminal's lock.
class SearchService {
public:
    explicit SearchService(Terminal& terminal);
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    std::optional<SearchResult> findNext(std::string_view term, const SearchOptions& options);
    std::optional<SearchResult> findPrevious(std::string_view term, const SearchOptions& options);
    // Forgets everything, the term included.
    void clear();
    // After a resize: drops the cached lines, the last result and the last selection; keeps the term.
    void invalidate();

    // The cell just past a match of `size` cells from (col, row), in a terminal of `cols` columns;
    // it may lie at column 0 of the row after the match.
    [[nodiscard]] static Position matchEnd(const SearchResult& result, int64_t cols) noexcept;

    [[nodiscard]] Terminal& terminal() const noexcept { return terminal_; }
    [[nodiscard]] const SearchState& state() const noexcept { return state_; }
    [[nodiscard]] SearchLineCache& lineCache() noexcept { return lineCache_; }
    [[nodiscard]] SearchEngine& engine() noexcept { return engine_; }

    std::optional<SearchSelection> lastSelection;
    std::optional<SearchResult> lastResult;

private:
    std::optional<SearchResult> find(std::string_view term, const SearchOptions& options, bool backward);

    Terminal& terminal_;
    SearchState state_;
    SearchLineCache lineCache_;
    SearchEngine engine_;
};

} // namespace vorlith
