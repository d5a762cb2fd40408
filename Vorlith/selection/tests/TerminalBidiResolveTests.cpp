/*
 * Checks how paragraphs of mixed Latin, Hebrew and Arabic are put into visual order. Some tests
 * feed a terminal, resolve a row and compare the drawn text, the base direction and the column
 * maps. Others hand jobs built by jobOf straight to computeParagraph, or to resolveParagraph,
 * which consults the content cache. That cache is shared between tests, so its counters are
 * compared as differences. Deferred paragraphs are collected under the terminal lock and resolved
 * after it is released.
 */
#include "Vorlith/selection/tests/BidiTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::cellsOf;
using testing::feed;
using testing::RecordingDelegate;
using testing::resolvedLayout;
using testing::smallOptions;
using testing::visualText;

struct Bidi {
    std::shared_ptr<RecordingDelegate> host = std::make_shared<RecordingDelegate>();
    Terminal t;
    explicit Bidi(int64_t cols, int64_t rows = 5) : t(host, smallOptions(cols, rows)) {}
};

// Rows of mixed scripts on the default terminal (implicit, autodetected direction): what is
// drawn left to right, the base direction, and where the cursor (after the text) is drawn.
TEST(TerminalBidiResolve, mixedRowsInVisualOrderWithTheirCursorColumn)
{
    struct Case {
        const char* name;
        const char* text;
        const char* visual;
        BidiDirection base;
        int64_t cursorVisual;
    };
    // With a right-to-left base the text ends at the right edge, so after n one-column cells the
    // cursor is drawn at 12 - 1 - n: four Hebrew letters give 7, the eight cells of the third case
    // give 3. With a left-to-right base the cursor keeps its logical column, 10 in the second
    // case, although the digits have moved ahead of the Hebrew letters.
    const Case cases[] = {
        {"hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "        \xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9",
         BidiDirection::rightToLeft, 7},
        {"latin first: digits after hebrew join its run", "abc \xd7\x90\xd7\x91\xd7\x92 12",
         "abc 12 \xd7\x92\xd7\x91\xd7\x90  ", BidiDirection::leftToRight, 10},
        {"hebrew first: latin and digits keep their own order", "\xd7\x90\xd7\x91 12 ab", "    ab 12 \xd7\x91\xd7\x90",
         BidiDirection::rightToLeft, 3},
        {"arabic joins and its digits stay left to right", "\xd8\xb9\xd8\xaf\xd8\xaf 12",
         "      12 \xef\xba\xa9\xef\xba\xaa\xef\xbb\x8b", BidiDirection::rightToLeft, 5},
        {"brackets mirror inside a right-to-left run", "\xd7\x90(\xd7\x91)", "        (\xd7\x91)\xd7\x90",
         BidiDirection::rightToLeft, 7},
        {"brackets in a left-to-right run stay", "a(b) \xd7\x90", "a(b) \xd7\x90      ", BidiDirection::leftToRight, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t cols = 12;
        Bidi b(cols);
        feed(b.t, c.text);
        const auto layout = resolvedLayout(b.t, 0);
        ASSERT_TRUE(layout);
        EXPECT_EQ(visualText(b.t, 0, *layout), c.visual);
        EXPECT_EQ(layout->baseDirection, c.base);
        const int64_t cursor = b.t.buffer().x();
        EXPECT_EQ(layout->logicalToVisualCol.at(static_cast<size_t>(cursor)), c.cursorVisual);
        // Going from visual to logical and back must return v for all 12 columns, so no two visual
        // columns may share a logical one. This holds here because the texts have no wide
        // characters.
        for (int64_t v = 0; v < cols; ++v)
            EXPECT_EQ(
                layout->logicalToVisualCol[static_cast<size_t>(layout->visualToLogicalCol[static_cast<size_t>(v)])], v)
                << "the two maps invert each other at visual column " << v;
    }
}

TEST(TerminalBidiResolve, directionDetectionTakesTheFirstStrongLetter)
{
    using TerminalBidi::detectDirection;
    constexpr auto ltr = BidiDirection::leftToRight;
    constexpr auto rtl = BidiDirection::rightToLeft;
    // The second argument is the fallback, used when no strong character is found. The first
    // strong one decides, and the invisible marks U+200F and U+200E count as strong, so either can
    // override the letters after it.
    EXPECT_EQ(detectDirection(cellsOf(U"\u05D0abc"), ltr), rtl);
    EXPECT_EQ(detectDirection(cellsOf(U"12 abc \u05D0"), rtl), ltr);
    EXPECT_EQ(detectDirection(cellsOf(U"\u200Fabc"), ltr), rtl);
    EXPECT_EQ(detectDirection(cellsOf(U"\u200E\u05D0"), rtl), ltr);
    EXPECT_EQ(detectDirection(cellsOf(U"\u0661\u0662 , 3"), ltr), ltr) << "digits and punctuation decide nothing";
    EXPECT_EQ(detectDirection(cellsOf(U"\u0661\u0662 , 3"), rtl), rtl);
    EXPECT_EQ(detectDirection({}, rtl), rtl);
}

TEST(TerminalBidiResolve, typesetterUnitsStandForWholeCells)
{
    using TerminalBidi::typesetterUnit;
    EXPECT_EQ(typesetterUnit(U""), u' ');
    EXPECT_EQ(typesetterUnit(U"\u0301"), u'\u00B7') << "a combining mark alone is a neutral";
    EXPECT_EQ(typesetterUnit(U"\u0628\u064E"), u'\u0621') << "arabic letters do not join in the typesetter";
    EXPECT_EQ(typesetterUnit(U"\u200D"), u'\u0621');
    EXPECT_EQ(typesetterUnit(U"\u05D0"), u'\u05D0');
    EXPECT_EQ(typesetterUnit(U"a"), u'a');
    EXPECT_EQ(typesetterUnit(U"\U00010900"), u'\u200F');
    EXPECT_EQ(typesetterUnit(U"\U0001F600"), u'\u00B7');
}

// A job as paragraphOutcome builds it, for cells given directly.
TerminalBidi::ParagraphJob jobOf(std::vector<std::vector<TerminalBidi::Cell>> rows, int64_t firstRow, int64_t cols,
                                 BidiPresentationState state, uint64_t revision)
{
    TerminalBidi::ParagraphJob job;
    job.bounds = {firstRow, firstRow + static_cast<int64_t>(rows.size()) - 1};
    job.cols = cols;
    job.font = testing::testFont;
    job.state = state;
    // Set without looking at the cells, so callers should pass rows where right-to-left handling
    // is wanted.
    job.hasPotentialRTL = true;
    job.revision = revision;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int64_t row = firstRow + static_cast<int64_t>(r);
        const size_t start = job.cells.size();
        // Ends up as the column after the row's last cell, so cells must come in ascending column
        // order. A row without cells keeps 0 and gets an empty range below.
        int64_t used = 0;
        for (auto cell : rows[r]) {
            // Overwrites the row the cell came with, so the same cells can be placed at different
            // rows.
            cell.row = row;
            used = cell.logicalCol + cell.width;
            job.cells.push_back(cell);
        }
        // A half-open index range into the flat cell list, which holds all rows one after another.
        job.ranges[row] = {start, job.cells.size()};
        job.usedColumns[row] = used;
    }
    job.key.firstRow = job.bounds.first;
    job.key.lastRow = job.bounds.last;
    job.key.revision = revision;
    job.key.cols = cols;
    job.key.font = job.font;
    job.key.state = state;
    // Since the identities come from the revision, two jobs with different revisions never share a
    // paragraph key.
    job.key.lineIdentities.assign(rows.size(), revision); // distinct per test job
    return job;
}

TEST(TerminalBidiResolve, emptyRowOfARightToLeftParagraphIsAllBlankFromTheLastColumn)
{
    const BidiPresentationState rtl{BidiSupportMode::implicit, false, BidiDirection::rightToLeft, false};
    // Row 1 has no cells to take a direction from; it must follow the paragraph's base, so its
    // blanks run from column 3 down to 0.
    const auto job = jobOf({cellsOf(U"\u05D0\u05D1"), {}}, 0, 4, rtl, 101);
    const auto result = TerminalBidi::computeParagraph(job);
    ASSERT_TRUE(result.rows.contains(1));
    const BidiRowLayout& empty = result.rows.at(1);
    EXPECT_EQ(empty.visualToLogicalCol, (std::vector<int64_t>{3, 2, 1, 0}));
    EXPECT_EQ(empty.paragraphRevision, 101u);
    EXPECT_EQ(result.rows.at(0).visualToLogicalCol, (std::vector<int64_t>{3, 2, 1, 0}));
}

TEST(TerminalBidiResolve, shapedLettersKeepTheirFormsAndAreNotMirrored)
{
    const BidiPresentationState state = BidiPresentationState::defaultState();
    // BEH then "(" then BEH: the brackets mirror, the letters take their forms.
    const auto job = jobOf({cellsOf(U"\u0628\u0628(")}, 0, 4, state, 102);
    const auto result = TerminalBidi::computeParagraph(job);
    ASSERT_TRUE(result.rows.contains(0));
    const auto& cells = result.rows.at(0).visualCells;
    // Three cells in 4 columns: the blank column 3 comes first, then the bracket from column 2 as
    // ")", then the second BEH in its final form and the first in its initial form.
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].logicalCol, 3);
    EXPECT_EQ(cells[1], (BidiCell{2, 1, std::u32string(U")")}));
    EXPECT_EQ(cells[2], (BidiCell{1, 1, std::u32string(U"\uFE90")}));
    EXPECT_EQ(cells[3], (BidiCell{0, 1, std::u32string(U"\uFE91")}));
}

TEST(TerminalBidiResolve, contentCacheMovesLayoutsToOtherRowsAndChecksCells)
{
    const BidiPresentationState state = BidiPresentationState::defaultState();
    const auto cells = cellsOf(U"\u05E9\u05DC\u05D5\u05DD x7q");
    const auto first = jobOf({cells}, 3, 12, state, 201);
    const auto second = jobOf({cells}, 40, 12, state, 202);
    auto counters = [] {
        return TerminalBidi::cache().withLock([](auto& s) {
            return std::pair{s.contentCacheHits, s.contentCacheMisses};
        });
    };
    const auto before = counters();
    const auto a = TerminalBidi::resolveParagraph(first);
    const auto b = TerminalBidi::resolveParagraph(second);
    const auto after = counters();
    // The first job misses and stores its layout; the second finds it despite another row and
    // revision. This needs content that has not been resolved earlier in the same process.
    EXPECT_EQ(after.first, before.first + 1);
    EXPECT_EQ(after.second, before.second + 1);
    ASSERT_TRUE(a.rows.contains(3) && b.rows.contains(40));
    EXPECT_EQ(a.rows.at(3).visualCells, b.rows.at(40).visualCells);
    // The revision comes from the job that asked, not from the cached entry, which was stored
    // under 201.
    EXPECT_EQ(b.rows.at(40).paragraphRevision, 202u);
    EXPECT_EQ(b.baseDirection, BidiDirection::rightToLeft);

    // An entry whose key matches but whose cells differ is not used.
    TerminalBidi::cache().withLock([](auto& s) {
        // Changes the stored cells but leaves the keys alone, so a lookup that relied on the key
        // would count a hit. The third job must count a miss and compute the layout afresh.
        for (auto& [key, entry] : s.contentCache)
            for (auto& cell : entry.cells)
                if (cell.text == U"7")
                    cell.text = U"8";
    });
    const auto third = jobOf({cells}, 80, 12, state, 203);
    const auto c = TerminalBidi::resolveParagraph(third);
    EXPECT_EQ(counters().second, after.second + 1);
    EXPECT_EQ(c.rows.at(80).visualCells, a.rows.at(3).visualCells);
}

TEST(TerminalBidiResolve, deferredParagraphsOfOneRefreshAreResolvedOnce)
{
    Bidi b(6);
    // Eight letters at 6 columns wrap as 6 + 2, so both rows report the same paragraph, rows 0 to
    // 1.
    feed(b.t, "\xd7\x90\xd7\x91\xd7\x92\xd7\x93\xd7\x94\xd7\x95\xd7\x96\xd7\x97"); // two rows
    std::vector<std::shared_ptr<TerminalBidi::DeferredParagraph>> pending;
    b.t.terminalLock.withLock([&] {
        for (int64_t row = 0; row < 2; ++row) {
            auto outcome = TerminalBidi::rowLayout(row, b.t.buffer(), 6, b.t, testing::testFont,
                                                   BidiHostPolicy::respectTerminal);
            ASSERT_TRUE(outcome.isPending());
            EXPECT_EQ(outcome.pending->firstRow, 0);
            EXPECT_EQ(outcome.pending->lastRow, 1);
            pending.push_back(outcome.pending);
        }
    });
    const auto misses = TerminalBidi::cache().withLock([](auto& s) { return s.contentCacheMisses; });
    TerminalBidi::resolveDeferred(pending);
    // Two pending entries for the same paragraph cost one computation, yet both receive the
    // result.
    EXPECT_EQ(TerminalBidi::cache().withLock([](auto& s) { return s.contentCacheMisses; }), misses + 1);
    ASSERT_TRUE(pending[0]->result && pending[1]->result);
    EXPECT_EQ(*pending[0]->result, *pending[1]->result);
    // The first row is full, right to left; the second right-aligned.
    EXPECT_EQ(visualText(b.t, 0, pending[0]->result->rows.at(0)), "\xd7\x95\xd7\x94\xd7\x93\xd7\x92\xd7\x91\xd7\x90");
    // The two wrapped letters fill visual columns 4 and 5 in reverse order, after four blanks.
    EXPECT_EQ(visualText(b.t, 1, pending[0]->result->rows.at(1)), "    \xd7\x97\xd7\x96");
    // Once resolved, the paragraph cache answers without a job.
    const auto again = resolvedLayout(b.t, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, pending[0]->result->rows.at(1));
}

} // namespace
} // namespace vorlith
