/*
 * Checks how rows are grouped into paragraphs and when a paragraph gets a bidirectional layout.
 * Soft-wrapped rows form one paragraph, which is refused as a whole when it exceeds the row limit.
 * In implicit mode rowLayout may return a pending paragraph whose result resolveDeferred fills in;
 * explicit right-to-left rows are mirrored column by column. The revision tests cover the value
 * that tells whether a paragraph has changed, and the last test the bound on the paragraph cache.
 */
#include "Vorlith/selection/tests/BidiTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using TerminalBidi::RowRange;
using testing::feed;
using testing::RecordingDelegate;
using testing::resolvedLayout;
using testing::smallOptions;
using testing::testFont;
using testing::visualText;

// CSI 8 l switches to explicit mode, where the terminal does not reorder by script; CSI 2 SP k
// then sets the right-to-left direction.
const char* const explicitRightToLeft = "\x1b[8l\x1b[2 k";

struct BidiTerminal {
    // Must stay declared before t: members are initialised in declaration order, and t's
    // initialiser passes host on.
    std::shared_ptr<RecordingDelegate> host = std::make_shared<RecordingDelegate>();
    Terminal t;
    explicit BidiTerminal(int64_t cols, int64_t rows = 5, int64_t maxParagraphRows = 500)
        : t(host, [&] {
              TerminalOptions o = smallOptions(cols, rows);
              o.maximumBidiParagraphRows = maxParagraphRows;
              return o;
          }())
    {}
    // A configured limit of 0 is raised to 1, so a paragraph of one row still has bounds.
    int64_t maxRows() const { return std::max<int64_t>(t.options().maximumBidiParagraphRows, 1); }
    std::optional<RowRange> bounds(int64_t row) { return TerminalBidi::paragraphBounds(row, t.buffer(), maxRows()); }
};

TEST(TerminalBidiLayout, paragraphsAreSoftWrappedRunsUpToTheRowLimit)
{
    BidiTerminal b(10);
    // At 10 columns the 25 characters fill rows 0 to 2 as 10, 10 and 5; "short" then stands alone
    // on row 3.
    feed(b.t, std::string(25, 'x'));
    feed(b.t, "\r\nshort");
    EXPECT_EQ(b.bounds(0), (RowRange{0, 2}));
    EXPECT_EQ(b.bounds(2), (RowRange{0, 2}));
    EXPECT_EQ(b.bounds(3), (RowRange{3, 3}));
    EXPECT_FALSE(b.bounds(-1));
    EXPECT_FALSE(b.bounds(b.t.buffer().lines().count()));

    // Row 0 starts a paragraph even with its wrap flag set.
    b.t.buffer().ensureLine(0).setWrapped(true);
    // The search for the first row must stop at 0 whatever the flag says, as there is no row
    // before it.
    EXPECT_EQ(b.bounds(1), (RowRange{0, 2}));

    EXPECT_EQ(TerminalBidi::paragraphBounds(1, b.t.buffer(), 3), (RowRange{0, 2})) << "exactly maxRows";
    for (const int64_t row : {0, 1, 2}) {
        EXPECT_FALSE(TerminalBidi::paragraphBounds(row, b.t.buffer(), 2)) << row;
        EXPECT_FALSE(TerminalBidi::paragraphBounds(row, b.t.buffer(), 0)) << "0 counts as 1";
    }
    EXPECT_EQ(TerminalBidi::paragraphBounds(3, b.t.buffer(), 1), (RowRange{3, 3}));

    EXPECT_EQ(TerminalBidi::paragraphRowRange(1, 1, b.t.buffer(), 500), (RowRange{0, 2}));
    // The range grows to whole paragraphs at both ends: row 2 pulls in rows 0 and 1, row 3 is its
    // own paragraph, so 2 to 3 becomes 0 to 3. Ends outside the buffer are clamped to its five
    // rows.
    EXPECT_EQ(TerminalBidi::paragraphRowRange(2, 3, b.t.buffer(), 500), (RowRange{0, 3}));
    EXPECT_EQ(TerminalBidi::paragraphRowRange(-5, 99, b.t.buffer(), 500), (RowRange{0, 4}));
}

TEST(TerminalBidiLayout, aParagraphLongerThanTheLimitGetsNoLayoutOnAnyRow)
{
    const std::string hebrew = "\xd7\x90\xd7\x91\xd7\x92\xd7\x93\xd7\x94"; // 5 letters
    for (const int64_t limit : {0, 1, 2, 3}) {
        SCOPED_TRACE(limit);
        BidiTerminal b(5, 5, limit);
        feed(b.t, hebrew);
        feed(b.t, hebrew);
        // 5 + 5 + 1 letters at 5 columns make three rows, so of these limits just 3 lets the
        // paragraph through.
        feed(b.t, "\xd7\x90"); // three rows
        for (int64_t row = 0; row < 3; ++row)
            EXPECT_EQ(resolvedLayout(b.t, row).has_value(), limit == 3) << row;
    }
    BidiTerminal single(5, 5, 1);
    feed(single.t, "\xd7\x90\xd7\x91");
    EXPECT_TRUE(resolvedLayout(single.t, 0)) << "a single row is laid out with a limit of 1";
}

TEST(TerminalBidiLayout, leftToRightParagraphWithoutCandidatesIsCachedAsEmpty)
{
    BidiTerminal b(20);
    feed(b.t, "plain text (1 2 3)");
    const auto outcome = b.t.terminalLock.withLock(
        [&] { return TerminalBidi::paragraphOutcome(0, b.t.buffer(), 20, b.t, testFont); });
    ASSERT_FALSE(outcome.isDeferred());
    ASSERT_TRUE(outcome.result);
    // An empty row map is a finished answer: rowLayout below reports neither a pending job nor a
    // layout, and the row stays in logical order.
    EXPECT_TRUE(outcome.result->rows.empty());
    EXPECT_EQ(outcome.result->baseDirection, BidiDirection::leftToRight);
    const auto layout = b.t.terminalLock.withLock(
        [&] { return TerminalBidi::rowLayout(0, b.t.buffer(), 20, b.t, testFont, BidiHostPolicy::respectTerminal); });
    EXPECT_FALSE(layout.isPending());
    EXPECT_FALSE(layout.layout);
}

TEST(TerminalBidiLayout, rightToLeftFallbackWithoutAutodetectionLaysOutLatinRows)
{
    BidiTerminal b(8);
    // CSI 2 SP k makes right to left the fallback direction and CSI ? 2501 l turns detection off,
    // so the Latin letters cannot switch the base back.
    feed(b.t, "\x1b[2 k\x1b[?2501lab");
    const auto outcome = b.t.terminalLock.withLock(
        [&] { return TerminalBidi::rowLayout(0, b.t.buffer(), 8, b.t, testFont, BidiHostPolicy::respectTerminal); });
    ASSERT_TRUE(outcome.isPending());
    // The job exists although no cell calls for right-to-left text; the base direction alone
    // requires a layout.
    EXPECT_FALSE(outcome.pending->job.hasPotentialRTL);
    EXPECT_EQ(outcome.pending->firstRow, 0);
    TerminalBidi::resolveDeferred({outcome.pending});
    ASSERT_TRUE(outcome.pending->result);
    const BidiRowLayout& layout = outcome.pending->result->rows.at(0);
    EXPECT_EQ(layout.baseDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(visualText(b.t, 0, layout), "      ab") << "right-aligned, Latin kept in order";
}

TEST(TerminalBidiLayout, explicitRightToLeftRowsAreMirroredWhole)
{
    BidiTerminal b(5);
    feed(b.t, explicitRightToLeft);
    feed(b.t, "ab");
    const auto layout = resolvedLayout(b.t, 0);
    ASSERT_TRUE(layout);
    std::vector<int64_t> logical;
    for (const BidiCell& c : layout->visualCells)
        logical.push_back(c.logicalCol);
    // Blank columns are mirrored too: with 5 columns, visual column v shows logical column 4 - v,
    // which puts "ab" at the right edge as "ba".
    EXPECT_EQ(logical, (std::vector<int64_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(layout->visualToLogicalCol, (std::vector<int64_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(layout->logicalToVisualCol, (std::vector<int64_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(layout->baseDirection, BidiDirection::rightToLeft);
    // An explicit row carries its own line generation here, since explicit lines have no paragraph
    // revision.
    EXPECT_EQ(layout->paragraphRevision, b.t.buffer().ensureLine(0).generation());
    EXPECT_EQ(visualText(b.t, 0, *layout), "   ba");

    EXPECT_FALSE(resolvedLayout(b.t, 0, BidiHostPolicy::legacyLeftToRight)) << "the host policy wins";
    feed(b.t, "\r\n\x1b[1 kab");
    EXPECT_FALSE(resolvedLayout(b.t, 1)) << "explicit left to right: logical order";
}

TEST(TerminalBidiLayout, explicitRowsMirrorPairsAndBoxDrawingOnlyWhenAsked)
{
    BidiTerminal b(6);
    feed(b.t, explicitRightToLeft);
    // CSI ? 2500 h comes after the line break, so it affects just the second row: there the box
    // corner is mirrored as well, while the brackets mirror in both.
    feed(b.t, "(\xe2\x94\x8c]\r\n\x1b[?2500h(\xe2\x94\x8c]");
    const auto plain = resolvedLayout(b.t, 0);
    const auto boxed = resolvedLayout(b.t, 1);
    ASSERT_TRUE(plain && boxed);
    EXPECT_EQ(visualText(b.t, 0, *plain), "   [\xe2\x94\x8c)");
    EXPECT_EQ(visualText(b.t, 1, *boxed), "   [\xe2\x94\x90)");
}

TEST(TerminalBidiLayout, wideCharacterKeepsItsColumnsInOrderInAMirroredRow)
{
    BidiTerminal b(5);
    feed(b.t, explicitRightToLeft);
    feed(b.t, "\xe5\xad\x97"); // a wide CJK character
    const auto layout = resolvedLayout(b.t, 0);
    ASSERT_TRUE(layout);
    // Three blanks and one cell of width 2 fill the 5 columns, hence four visual cells and not
    // five.
    ASSERT_EQ(layout->visualCells.size(), 4u);
    EXPECT_EQ(layout->visualCells.back(), (BidiCell{0, 2, std::nullopt}));
    EXPECT_EQ(layout->logicalToVisualCol[0], 3);
    EXPECT_EQ(layout->logicalToVisualCol[1], 4);
    // Both halves lead back to logical column 0, so for wide characters the two maps are not exact
    // inverses: logical 1 goes to visual 4, which returns 0.
    EXPECT_EQ(layout->visualToLogicalCol[3], 0);
    EXPECT_EQ(layout->visualToLogicalCol[4], 0);
}

TEST(TerminalBidiLayout, revisionFollowsWrapFlagGenerationAndIdentityOfEveryRow)
{
    BidiTerminal b(5);
    feed(b.t, std::string(12, 'x'));
    Buffer& buffer = b.t.buffer();
    auto revision = [&](int64_t row) { return TerminalBidi::paragraphRevision(row, buffer, 500); };
    const auto initial = revision(0);
    ASSERT_TRUE(initial);
    EXPECT_EQ(revision(2), initial) << "one revision per paragraph";

    buffer.ensureLine(2).bumpContent();
    const auto afterEdit = revision(0);
    EXPECT_NE(afterEdit, initial);

    buffer.ensureLine(3).setWrapped(true); // row 3 joins the paragraph
    EXPECT_NE(revision(0), afterEdit);
    buffer.ensureLine(3).setWrapped(false);
    // Restoring the flag restores the old revision, so it depends on the rows' present state and
    // not on how often they changed.
    EXPECT_EQ(revision(0), afterEdit);

    BidiTerminal e(5);
    feed(e.t, "\x1b[8ly");
    EXPECT_FALSE(TerminalBidi::paragraphRevision(0, e.t.buffer(), 500)) << "explicit lines have none";
}

TEST(TerminalBidiLayout, paragraphCacheHoldsAtMostItsLimit)
{
    BidiTerminal b(10, 3);
    for (int i = 0; i < 300; ++i) {
        // The line is erased and rewritten with a new number, so the content differs on each pass;
        // the Hebrew letter makes sure that a layout is needed.
        feed(b.t, "\r\x1b[2K\xd7\x90");
        feed(b.t, std::to_string(i));
        ASSERT_TRUE(resolvedLayout(b.t, 0));
        const size_t size = TerminalBidi::cache().withLock([](auto& s) { return s.paragraphCache.size(); });
        ASSERT_LE(size, TerminalBidi::cacheLimit);
    }
}

} // namespace
} // namespace vorlith
