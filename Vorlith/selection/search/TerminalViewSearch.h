#pragma once

#include "Vorlith/selection/search/SearchTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vorlith {

class SearchService;
class SelectionService;
class Terminal;

// The terminal view's search operations, headless: find next and previous (the match becomes
// the view's selection and is scrolled into view on request), clear, scroll to reveal a row
// and the match summary. The view owns one beside its terminal, selection and search service
// and calls it on the main thread; each operation takes the terminal's lock itself and
// scrolls only after releasing it.
class TerminalViewSearch {
public:
    // The view's scrollTo(row:notifyAccessibility:).
    using ScrollTo = std::function<void(int64_t row, bool notifyAccessibility)>;

    // A null selection or search service: the operations find nothing and change nothing.
    TerminalViewSearch(Terminal& terminal, SelectionService* selection, SearchService* search, ScrollTo scrollTo);

    bool findNext(std::string_view term, const SearchOptions& options, bool scrollToResult);
    bool findPrevious(std::string_view term, const SearchOptions& options, bool scrollToResult);
    void clearSearch();
    void scrollToReveal(int64_t row);
    // (current, total): total is at most limit; current is the 1-based index of the last
    // result among the matches, 0 when it is not among them.
    [[nodiscard]] std::pair<int64_t, int64_t> searchMatchSummary(std::string_view term, const SearchOptions& options,
                                                                 int64_t limit);

    // The current selection as a search range (none when inactive). The caller holds the lock.
    [[nodiscard]] std::optional<SearchSelection> currentSelection() const;

private:
    bool find(std::string_view term, const SearchOptions& options, bool scrollToResult, bool backward,
              const char* name);

    Terminal& terminal_;
    SelectionService* selection_;
    SearchService* search_;
    ScrollTo scrollTo_;
};

} // namespace vorlith
