/*
 * Checks find next and find previous on a terminal view, from the call down to the cells that end
 * up selected. ViewFixture feeds bytes to a real terminal and runs TerminalViewSearch over it. A
 * hit is stored in the search service as lastResult and lastSelection and becomes the range of the
 * selection service. The next search starts from that selection, so the order of calls within a
 * test matters: the term of the call before and the current selection decide where a search
 * begins. Feeding, selection changes and invalidation run under the terminal's lock, while the
 * view's operations are called without it.
 */
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"
#include "Vorlith/selection/search/TerminalViewSearch.h"
#include "Vorlith/selection/search/tests/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::at;
using testing::caseless;
using testing::exact;
using testing::HostedTerminal;
using testing::smallOptions;

// A terminal with the view's selection (no exclusive end) and search service, driven through
// the view's search operations; scrolls are recorded.
struct ViewFixture {
    // Members are built in declaration order: terminal refers into hosted, both services take that
    // terminal, and view takes the addresses of both services. Moving hosted further down would
    // hand out a terminal that isn't constructed yet.
    HostedTerminal hosted;
    Terminal& terminal = hosted.terminal;
    SelectionService selection{terminal, false};
    SearchService search{terminal};
    std::vector<std::pair<int64_t, bool>> scrolls;
    // The callback records the request and moves nothing, so later calls are judged against the
    // same visible rows. It captures this, so a copy of the fixture would still write into the
    // scrolls of the original.
    TerminalViewSearch view{terminal, &selection, &search,
                            [this](int64_t row, bool notify) { scrolls.emplace_back(row, notify); }};

    explicit ViewFixture(int64_t cols = 20, int64_t rows = 5, int64_t scrollback = 100)
        : hosted(smallOptions(cols, rows, scrollback))
    {}

    void feed(std::string_view text)
    {
        terminal.terminalLock.withLock([&] { terminal.feedText(text); });
    }

    // (start, end) of the active selection, or none.
    std::optional<std::pair<Position, Position>> selected()
    {
        // The return type is spelled out because the two return statements have different types,
        // from which a lambda can't deduce one.
        return terminal.terminalLock.withLock([&]() -> std::optional<std::pair<Position, Position>> {
            if (!selection.active())
                return std::nullopt;
            return std::make_pair(selection.start(), selection.end());
        });
    }

    // The selected columns of each row from..to (none for an unselected row).
    std::vector<std::optional<std::pair<int64_t, int64_t>>> columns(int64_t from, int64_t to)
    {
        std::vector<std::optional<std::pair<int64_t, int64_t>>> out;
        for (int64_t row = from; row <= to; ++row) {
            // Ranges are half-open: columns 7 to 9 come back as (7, 10), so the upper bound of a
            // row selected to its edge equals the terminal's width.
            const auto range = selection.columnRange(row, terminal.cols());
            out.push_back(range ? std::optional(std::make_pair(range->lowerBound, range->upperBound)) : std::nullopt);
        }
        return out;
    }
};

using Sel = std::optional<std::pair<Position, Position>>;
// Yields the same optional type that selected() returns, so an expectation can be compared with it
// directly, std::nullopt included.
Sel sel(Position a, Position b) { return std::make_pair(a, b); }
using Cols = std::vector<std::optional<std::pair<int64_t, int64_t>>>;
std::optional<std::pair<int64_t, int64_t>> cols(int64_t a, int64_t b) { return std::make_pair(a, b); }

// With 78 periods on an 80-column row, "he" lands in columns 78 and 79 and "llo" in columns 0 to 2
// of the next row. The result therefore has size 5 and the selection ends at (3, 1), one cell
// after the "o".
TEST(SearchService, aMatchSelectsUpToTheCellAfterItAcrossTheWrap)
{
    ViewFixture f(80, 5);
    std::string text(78, '.');
    text.append("hello");
    f.feed(text);
    EXPECT_TRUE(f.view.findNext("hello", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("hello", 78, 0, 5));
    EXPECT_EQ(f.search.lastSelection, (SearchSelection{{78, 0}, {3, 1}}));
    EXPECT_EQ(f.selected(), sel({78, 0}, {3, 1}));
    EXPECT_EQ(f.columns(0, 1), (Cols{cols(78, 80), cols(0, 3)}));
}

// "hij" fills columns 7 to 9 of a 10-column row, so the cell after it is (0, 1) and not (10, 0).
// As the end is exclusive, row 1 has no selected columns.
TEST(SearchService, aMatchEndingAtTheLastColumnEndsAtColumnZeroOfTheNextRow)
{
    ViewFixture f(10, 5);
    f.feed("abcdefghij\r\nnext");
    EXPECT_TRUE(f.view.findNext("hij", exact(), false));
    EXPECT_EQ(f.selected(), sel({7, 0}, {0, 1}));
    EXPECT_EQ(f.columns(0, 1), (Cols{cols(7, 10), std::nullopt})) << "nothing of the next row is covered";
}

// The "a"s lie at (0, 0), (3, 0) and (2, 1), so the fourth step forward is back at the first.
// Stepping back from there wraps the other way, to (2, 1). The last argument is false in these
// calls, which is why no scroll is recorded even though a match is found.
TEST(SearchService, findNextStepsThroughTheMatchesAndWraps)
{
    ViewFixture f;
    f.feed("a1 a2\r\nb a3");
    std::vector<Position> starts;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(f.view.findNext("a", exact(), false));
        starts.push_back(f.selected()->first);
    }
    EXPECT_EQ(starts, (std::vector<Position>{{0, 0}, {3, 0}, {2, 1}, {0, 0}}));
    std::vector<Position> back;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.view.findPrevious("a", exact(), false));
        back.push_back(f.selected()->first);
    }
    EXPECT_EQ(back, (std::vector<Position>{{2, 1}, {3, 0}, {0, 0}}));
    EXPECT_TRUE(f.scrolls.empty());

    // This call does ask for scrolling, so the empty list below shows that a failed search
    // requests none.
    EXPECT_FALSE(f.view.findNext("zzz", exact(), true));
    EXPECT_EQ(f.selected(), std::nullopt) << "no match clears the selection";
    EXPECT_EQ(f.search.lastSelection, std::nullopt);
    EXPECT_TRUE(f.scrolls.empty()) << "and nothing scrolls";
}

// Each term differs from the one before, so the search restarts at the start of the current
// selection and not after it. "ab" therefore stays at column 0, "abc" first fits at column 3 and
// "abcd" at column 7.
TEST(SearchService, typingATermKeepsTheMatchInPlace)
{
    ViewFixture f;
    f.feed("ab abc abcd");
    std::vector<Sel> seen;
    for (const char* term : {"a", "ab", "abc", "abcd"}) {
        ASSERT_TRUE(f.view.findNext(term, exact(), false));
        seen.push_back(f.selected());
    }
    EXPECT_EQ(seen,
              (std::vector<Sel>{sel({0, 0}, {1, 0}), sel({0, 0}, {2, 0}), sel({3, 0}, {6, 0}), sel({7, 0}, {11, 0})}));
}

// The words start at columns 0, 4, 8, 12 and 16.
TEST(SearchService, aSelectionTheUserMadeIsWhereTheSearchContinues)
{
    ViewFixture f;
    f.feed("cat dog cat dog cat");
    ASSERT_TRUE(f.view.findNext("cat", exact(), false));
    // Columns 8 to 11 cover the second "cat". Repeating the term goes on from the end of this
    // range and finds column 16, not the "cat" at 8 that is already selected.
    f.terminal.terminalLock.withLock([&] { f.selection.setRange(8, 0, 12, 0); });
    ASSERT_TRUE(f.view.findNext("cat", exact(), false));
    EXPECT_EQ(f.selected(), sel({16, 0}, {19, 0})) << "the same term continues after the selection";
    // Starting at column 5 skips the "dog" at column 4, which begins before the selection, so the
    // one at 12 is next.
    f.terminal.terminalLock.withLock([&] { f.selection.setRange(5, 0, 12, 0); });
    ASSERT_TRUE(f.view.findNext("dog", exact(), false));
    EXPECT_EQ(f.selected(), sel({12, 0}, {15, 0})) << "a new term starts at the selection's start";
}

// A change of options alone doesn't count as a new term. If it did, the caseless search would
// start at column 0 again and return the same "ab" instead of moving on to "AB" at column 3.
TEST(SearchService, otherOptionsWithTheSameTermMoveOn)
{
    ViewFixture f;
    f.feed("ab AB ab");
    ASSERT_TRUE(f.view.findNext("ab", exact(), false));
    EXPECT_EQ(f.selected(), sel({0, 0}, {2, 0}));
    ASSERT_TRUE(f.view.findNext("ab", caseless(), false));
    EXPECT_EQ(f.selected(), sel({3, 0}, {5, 0}));
    EXPECT_EQ(f.search.state().lastSearchOptions, caseless());
}

// A match in the buffer's last cell: its end would lie one row past the buffer.
TEST(SearchService, aMatchEndingInTheLastCellOfTheBufferIsSelectedExactlyAndSteppedOver)
{
    // Without scrollback the buffer holds just the three screen rows, so there is no row 3 in
    // which an end at (0, 3) could lie.
    ViewFixture f(10, 3, 0);
    // Cursor positions in the sequence count from 1, so this writes to row index 2. The three "x"
    // are at (0, 0), (2, 2) and (9, 2), the last one in the final cell.
    f.feed("x\x1b[3;1H..x......x");
    ASSERT_EQ(f.terminal.buffer().lines().count(), 3);
    ASSERT_TRUE(f.view.findNext("x", exact(), false));
    ASSERT_TRUE(f.view.findNext("x", exact(), false));
    EXPECT_EQ(f.selected(), sel({2, 2}, {3, 2}));
    ASSERT_TRUE(f.view.findNext("x", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("x", 9, 2, 1));
    EXPECT_EQ(f.columns(2, 2), (Cols{cols(9, 10)})) << "exactly the last cell";
    ASSERT_TRUE(f.view.findNext("x", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("x", 0, 0, 1)) << "the next press moves on and wraps";
    ASSERT_TRUE(f.view.findPrevious("x", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("x", 9, 2, 1));
    ASSERT_TRUE(f.view.findPrevious("x", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("x", 2, 2, 1)) << "and back from it";

    f.feed("\x1b[2;1H0123456789done..tail");
    // Row 1 "0123456789", row 2 "done..tail" (a continuation that ends in the buffer's last cell).
    ASSERT_TRUE(f.view.findNext("ail", exact(), false));
    EXPECT_EQ(f.columns(2, 2), (Cols{cols(7, 10)}));
    ASSERT_TRUE(f.view.findNext("ail", exact(), false));
    EXPECT_EQ(f.columns(2, 2), (Cols{cols(7, 10)})) << "the only match again";
}

// The expression is matched over the joined rows: "ab" in columns 8 and 9 of row 1 and the ten
// cells of row 2 make the size of 12. The end again falls behind the buffer's last cell, yet both
// rows must be covered up to their edge.
TEST(SearchService, aMatchRunningFromAWrappedRowIntoTheLastCellCoversBothRows)
{
    ViewFixture f(10, 3, 0);
    f.feed("\x1b[2;1H........abcd......XY");
    // Row 1 "........ab", row 2 "cd......XY" (a continuation).
    ASSERT_TRUE(f.view.findNext("ab*cd.*Y", {true, true, false}, false));
    EXPECT_EQ(f.search.lastResult, at("abcd......XY", 8, 1, 12));
    EXPECT_EQ(f.columns(1, 2), (Cols{cols(8, 10), cols(0, 10)}));
}

// Thirty fed lines and the empty one after them make 31 rows, of which a 4-row screen shows 27 to
// 30. A row off screen is placed two rows below the top: row 20 asks for 18, row 5 for 3, and row
// 1 would ask for -1, which is clamped to 0.
TEST(SearchService, scrollToRevealCentresRowsOffScreenOnly)
{
    ViewFixture f(10, 4, 100);
    for (int i = 0; i < 30; ++i)
        f.feed("row " + std::to_string(i) + "\r\n");
    const int64_t count = f.terminal.buffer().lines().count();
    ASSERT_EQ(count, 31);
    f.view.scrollToReveal(28); // on screen (27-30)
    EXPECT_TRUE(f.scrolls.empty());
    f.view.scrollToReveal(1);
    f.view.scrollToReveal(20);
    EXPECT_EQ(f.scrolls, (std::vector<std::pair<int64_t, bool>>{{0, true}, {18, true}}));
    f.scrolls.clear();

    ASSERT_TRUE(f.view.findNext("row 5", exact(), true));
    EXPECT_EQ(f.scrolls, (std::vector<std::pair<int64_t, bool>>{{3, true}}));
    f.scrolls.clear();

    f.feed("\x1b[?1049h");
    f.view.scrollToReveal(1);
    EXPECT_TRUE(f.scrolls.empty()) << "the alternate screen never scrolls";
}

// The summary is a pair of the current match's number, counted from 1, and the number of matches,
// capped at the limit. Three rows of four "ab" hold 12 matches. A position of 0 means that no
// counted match is the current one.
TEST(SearchService, summaryCountsUpToTheLimitAndFindsTheCurrentMatch)
{
    ViewFixture f(20, 5);
    f.feed("ab ab ab ab\r\nab ab ab ab\r\nab ab ab ab");
    EXPECT_EQ(f.view.searchMatchSummary("ab", exact(), 10), std::make_pair(int64_t{0}, int64_t{10}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.view.findNext("ab", exact(), false));
    const auto before = f.selected();
    EXPECT_EQ(f.view.searchMatchSummary("ab", exact(), 10), std::make_pair(int64_t{3}, int64_t{10}));
    EXPECT_EQ(f.selected(), before) << "the summary changes nothing";
    EXPECT_EQ(f.search.lastResult, at("ab", 6, 0, 2));
    // Three steps before and eight here reach match 11. With a limit of 10 it lies beyond the
    // counted ones, so its position is given as 0, while a limit of 100 yields 11 of 12.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(f.view.findNext("ab", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("ab", 6, 2, 2)) << "the 11th match";
    EXPECT_EQ(f.view.searchMatchSummary("ab", exact(), 10), std::make_pair(int64_t{0}, int64_t{10}));
    EXPECT_EQ(f.view.searchMatchSummary("ab", exact(), 100), std::make_pair(int64_t{11}, int64_t{12}));
    EXPECT_EQ(f.view.searchMatchSummary("", exact(), 100), std::make_pair(int64_t{0}, int64_t{0}));

    f.view.clearSearch();
    EXPECT_EQ(f.selected(), std::nullopt);
    EXPECT_EQ(f.view.searchMatchSummary("ab", exact(), 100), std::make_pair(int64_t{0}, int64_t{12}));
}

// The two resets differ in the term. Invalidating drops what depends on buffer content (line
// cache, last result, last selection), and clearing also drops the term and its options.
TEST(SearchService, clearForgetsTheTermAndInvalidateKeepsIt)
{
    ViewFixture f;
    f.feed("one two one");
    ASSERT_TRUE(f.view.findNext("one", exact(), false));
    f.terminal.terminalLock.withLock([&] {
        f.search.invalidate();
        EXPECT_EQ(f.search.state().cachedSearchTerm, std::optional<std::string>("one"));
        EXPECT_EQ(f.search.lastResult, std::nullopt);
        EXPECT_EQ(f.search.lastSelection, std::nullopt);
        EXPECT_FALSE(f.search.lineCache().hasCache());
    });
    // The selection over columns 0 to 2 outlives the invalidation, so with the term still known
    // the search goes on to the "one" at column 8.
    ASSERT_TRUE(f.view.findNext("one", exact(), false));
    EXPECT_EQ(f.selected(), sel({8, 0}, {11, 0})) << "the term was kept: the search moves on";

    f.view.clearSearch();
    EXPECT_EQ(f.search.state().cachedSearchTerm, std::nullopt);
    EXPECT_EQ(f.search.state().lastSearchOptions, std::nullopt);
    EXPECT_EQ(f.search.lineCache().lastAccessTimestamp(), 0);
    // The range lies exactly on the second "one". Had the old term survived, the search would
    // continue after it and wrap to column 0.
    f.terminal.terminalLock.withLock([&] { f.selection.setRange(8, 0, 11, 0); });
    ASSERT_TRUE(f.view.findNext("one", exact(), false));
    EXPECT_EQ(f.selected(), sel({8, 0}, {11, 0})) << "after clearing, the search starts at the selection's start";

    ASSERT_TRUE(f.view.findNext("", exact(), false) == false);
    EXPECT_EQ(f.search.state().cachedSearchTerm, std::nullopt) << "an empty term empties the state";
    EXPECT_EQ(f.selected(), std::nullopt);
}

// The resize and the invalidation share one hold of the lock, in this order, so lines cached for
// the old width are gone before the next search. Clearing the selection first lets that search
// begin without a starting point from the old layout.
TEST(SearchService, resizeThenInvalidateSearchesTheResizedBuffer)
{
    ViewFixture f(20, 4);
    f.feed("0123456789abcdefghij");
    ASSERT_TRUE(f.view.findNext("9abc", exact(), false));
    EXPECT_EQ(f.selected(), sel({9, 0}, {13, 0}));
    f.terminal.terminalLock.withLock([&] {
        f.selection.clearSelection();
        f.terminal.resize(30, 6);
        f.search.invalidate();
    });
    ASSERT_TRUE(f.view.findNext("hij", exact(), false));
    EXPECT_EQ(f.search.lastResult, at("hij", 17, 0, 3));
    EXPECT_EQ(f.columns(0, 0), (Cols{cols(17, 20)}));
    EXPECT_EQ(f.search.state().cachedSearchTerm, std::optional<std::string>("hij"));
}

// The terminal does contain "abc", so the failures come from the null services. The operations
// must accept null for both, report nothing found and request no scroll.
TEST(SearchService, aViewWithoutServicesFindsNothing)
{
    HostedTerminal h;
    std::vector<int64_t> scrolls;
    TerminalViewSearch view(h.terminal, nullptr, nullptr, [&](int64_t row, bool) { scrolls.push_back(row); });
    h.terminal.terminalLock.withLock([&] { h.terminal.feedText("abc"); });
    EXPECT_FALSE(view.findNext("abc", exact(), true));
    EXPECT_FALSE(view.findPrevious("abc", exact(), true));
    EXPECT_EQ(view.searchMatchSummary("abc", exact(), 10), std::make_pair(int64_t{0}, int64_t{0}));
    view.clearSearch();
    EXPECT_TRUE(scrolls.empty());
}

} // namespace
} // namespace vorlith
