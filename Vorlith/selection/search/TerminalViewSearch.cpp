/*
 * Connects searching to the view's selection and to scrolling. A search first copies the current
 * selection into the search service, so the next match is sought from what is selected now, then
 * turns the result back into a selection, or clears the selection on a miss. These steps run under
 * one hold of the terminal's lock. The scroll offset is also computed under the lock, but the
 * scroll callback runs after its release.
 */
#include "Vorlith/selection/search/TerminalViewSearch.h"

#include "Vorlith/base/Profiling.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

namespace vorlith {

namespace {

void recordLockCaller(const char* name)
{
    if (TerminalProfiling::isEnabled() && currentProfilingOwner() == ProfilingOwner::main)
        ProfilingLockCallers::shared().record(name);
}

} // namespace

TerminalViewSearch::TerminalViewSearch(Terminal& terminal, SelectionService* selection, SearchService* search,
                                       ScrollTo scrollTo)
    : terminal_(terminal), selection_(selection), search_(search), scrollTo_(std::move(scrollTo))
{}

std::optional<SearchSelection> TerminalViewSearch::currentSelection() const
{
    terminal_.terminalLock.assertHeld();
    if (!selection_ || !selection_->active())
        return std::nullopt;
    Position a = selection_->start();
    Position b = selection_->end();
    // The selection's ends may come in either order; the swap gives the reading order that
    // SearchSelection requires.
    if (b < a)
        std::swap(a, b);
    return SearchSelection{a, b};
}

bool TerminalViewSearch::find(std::string_view term, const SearchOptions& options, bool scrollToResult, bool backward,
                              const char* name)
{
    recordLockCaller(name);
    std::optional<SearchResult> result;
    terminal_.terminalLock.withLock([&] {
        if (!search_ || !selection_)
            return;
        // Replaces the range the service kept from its own last search, so a selection the user
        // has moved or dropped since then decides where this search continues.
        search_->lastSelection = currentSelection();
        result = backward ? search_->findPrevious(term, options) : search_->findNext(term, options);
        if (!result) {
            selection_->clearSelection();
            return;
        }
        const Position start{result->col, result->row};
        const Position end = result->size < 1 ? start : SearchService::matchEnd(*result, terminal_.cols());
        const int64_t count = terminal_.buffer().lines().count();
        // With 80 columns and 24 lines, a match in columns 76 to 79 of row 23 gives the end {0,
        // 24}, a row that does not exist; the branch below ends the selection at {80, 23} instead.
        if (end.row >= count && count > 0) {
            // The match ends in the buffer's last cell, so its end lies past the buffer, where
            // setRange would clamp it onto the match (or before it). The end just past the last
            // column of the last row covers exactly the match, and the next search continues
            // after it.
            selection_->setRange(start.col, start.row, terminal_.cols() - 1, count - 1);
            selection_->setEnd({terminal_.cols(), count - 1});
            selection_->setActiveAndNotify();
        } else {
            selection_->setRange(start.col, start.row, end.col, end.row);
        }
    });
    // scrollToReveal takes the lock itself, so it is called only after the block above has
    // released it.
    if (scrollToResult && result)
        scrollToReveal(result->row);
    return result.has_value();
}

bool TerminalViewSearch::findNext(std::string_view term, const SearchOptions& options, bool scrollToResult)
{
    return find(term, options, scrollToResult, false, "findNext(_:options:scrollToResult:)");
}

bool TerminalViewSearch::findPrevious(std::string_view term, const SearchOptions& options, bool scrollToResult)
{
    return find(term, options, scrollToResult, true, "findPrevious(_:options:scrollToResult:)");
}

void TerminalViewSearch::clearSearch()
{
    recordLockCaller("clearSearch()");
    terminal_.terminalLock.withLock([&] {
        if (search_)
            search_->clear();
        if (selection_)
            selection_->clearSelection();
    });
}

void TerminalViewSearch::scrollToReveal(int64_t row)
{
    recordLockCaller("scrollToReveal(row:)");
    std::optional<int64_t> offset;
    terminal_.terminalLock.withLock([&] {
        if (terminal_.isAlternateBufferActive())
            return;
        Buffer& buffer = terminal_.buffer();
        const int64_t count = buffer.lines().count();
        const int64_t rows = terminal_.rows();
        if (count < 1)
            return;
        // A row that is already on screen leaves the offset empty, so the view does not jump.
        if (row >= buffer.yDisp() && row <= buffer.yDisp() + rows - 1)
            return;
        // Puts the row in the middle of the screen, clamped to the scroll range. With 100 lines
        // and 24 rows, row 50 gives 38, row 5 gives 0 and row 99 gives 76.
        offset = std::min(std::max<int64_t>(count - rows, 0), std::max<int64_t>(row - rows / 2, 0));
    });
    if (offset && scrollTo_)
        scrollTo_(*offset, true);
}

std::pair<int64_t, int64_t> TerminalViewSearch::searchMatchSummary(std::string_view term, const SearchOptions& options,
                                                                   int64_t limit)
{
    recordLockCaller("searchMatchSummary(_:options:limit:)");
    return terminal_.terminalLock.withLock([&]() -> std::pair<int64_t, int64_t> {
        if (!search_)
            return {0, 0};
        std::vector<SearchResult> matches;
        if (!term.empty())
            matches = search_->engine().allMatches(term, options, limit);
        int64_t current = 0;
        if (const auto& last = search_->lastResult) {
            // Compares only the start cell, since two matches of one search cannot share it. A
            // last result beyond the limit, or one that the given term and options do not produce,
            // leaves current at 0.
            for (size_t i = 0; i < matches.size(); ++i)
                if (matches[i].col == last->col && matches[i].row == last->row) {
                    current = static_cast<int64_t>(i) + 1;
                    break;
                }
        }
        return {current, static_cast<int64_t>(matches.size())};
    });
}

} // namespace vorlith
