/*
 * Checks the copies of the visible rows that renderSnapshot produces for drawing, and whether each
 * is full, partial or clean. Fed text, cursor moves and scrolling mark rows as dirty. A snapshot
 * reports that range without consuming it, and it stays until clearUpdateRange is called. Tests
 * about a single change therefore settle the terminal first, make the change and then take a
 * snapshot.
 */
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

struct SnapshotFixture {
    // Declared before the terminal because members are initialised in order and the terminal's
    // initialiser uses the host.
    std::shared_ptr<RecordingDelegate> host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(10, 8, 20)};

    TerminalRenderSnapshot snapshot(RenderSnapshotScope scope = RenderSnapshotScope::dirty)
    {
        return t.renderSnapshot(scope);
    }
    // The range is cleared with the terminal lock held, while the tests call renderSnapshot
    // without holding it.
    void clear()
    {
        t.terminalLock.lock();
        t.clearUpdateRange();
        t.terminalLock.unlock();
    }
    // The first snapshot of a terminal is full (no metadata yet); start from a clean state.
    void settle()
    {
        (void)snapshot();
        clear();
    }
};

// Gives one mark per column so gaps stay visible: an underscore for an empty cell and a tilde for
// a cell of width zero, as behind a wide character.
std::string rowString(const RenderSnapshotRow& row)
{
    std::string text;
    for (const auto& cell : row.cells)
        text += cell.text.empty() ? (cell.width == 0 ? "~" : "_") : cell.text;
    return text;
}

} // namespace

TEST(RenderSnapshot, firstSnapshotIsFullAndRepeatsUntilCleared)
{
    SnapshotFixture f;
    feed(f.t, "ab\r\ncd");
    const auto first = f.snapshot();
    EXPECT_EQ(first.dirtyKind, RenderSnapshotDirtyKind::full);
    // Both ends are inclusive, so 0 to 7 covers the eight rows.
    ASSERT_EQ(first.dirtyRange, (RenderSnapshotRange{0, 7}));
    ASSERT_EQ(first.lines.size(), 8u);
    EXPECT_EQ(rowString(first.lines[0]), "ab________");
    EXPECT_EQ(rowString(first.lines[1]), "cd________");
    EXPECT_EQ(first.cols, 10);
    EXPECT_EQ(first.rows, 8);
    EXPECT_EQ(first.cursor, (RenderSnapshotCursor{2, 1, false, CursorStyle::blinkBlock, true}));

    // Nothing was cleared in between, so the same range and rows must come back.
    const auto second = f.snapshot();
    EXPECT_EQ(second.dirtyRange, first.dirtyRange);
    EXPECT_EQ(second.lines.size(), first.lines.size());

    f.clear();
    const auto third = f.snapshot();
    EXPECT_EQ(third.dirtyKind, RenderSnapshotDirtyKind::clean);
    EXPECT_FALSE(third.dirtyRange);
    EXPECT_FALSE(third.scrollDirtyRange);
    EXPECT_TRUE(third.lines.empty());
}

// The cursor goes from row index 3 to 7. The dirty area is one continuous range, so the three rows
// between are delivered too, which makes five.
TEST(RenderSnapshot, cursorMoveMarksOldAndNewRows)
{
    SnapshotFixture f;
    feed(f.t, "\x1b[4;1H");
    f.settle();
    feed(f.t, "\x1b[8;1H");
    const auto s = f.snapshot();
    EXPECT_EQ(s.dirtyKind, RenderSnapshotDirtyKind::partial);
    EXPECT_EQ(s.dirtyRange, (RenderSnapshotRange{3, 7}));
    ASSERT_EQ(s.lines.size(), 5u);
    EXPECT_EQ(s.lines.front().y, 3);
    EXPECT_EQ(s.lines.back().y, 7);
    EXPECT_EQ(s.cursor.y, 7);
}

TEST(RenderSnapshot, scrollingTheViewportForcesAFullSnapshot)
{
    SnapshotFixture f;
    for (int i = 0; i < 12; ++i)
        feed(f.t, "line\r\n");
    f.settle();
    f.t.terminalLock.lock();
    f.t.buffer().setYDisp(f.t.buffer().yDisp() - 2);
    f.t.terminalLock.unlock();
    const auto s = f.snapshot();
    EXPECT_EQ(s.dirtyKind, RenderSnapshotDirtyKind::full);
    EXPECT_EQ(s.lines.size(), 8u);
    // The cursor row is now below the screen: reported hidden and clamped to the last row.
    EXPECT_TRUE(s.cursor.hidden);
    EXPECT_EQ(s.cursor.y, 7);
    ASSERT_TRUE(s.scrollDirtyRange);
    // The difference between two inclusive ends is 7 for eight rows. The test compares this span
    // and not the absolute positions.
    EXPECT_EQ(s.scrollDirtyRange->endY - s.scrollDirtyRange->startY, 7);
}

TEST(RenderSnapshot, cellsCarryWidthAttributesAndProtection)
{
    SnapshotFixture f;
    feed(f.t, "\xe4\xb8\xad\x1b[1;31mx\x1b[0m");
    // Protection is switched on and the text added under one lock, after the rendition reset, so
    // the p differs from x in both protection and style.
    f.t.terminalLock.lock();
    f.t.setCharacterProtection(true);
    f.t.feedText("p");
    f.t.terminalLock.unlock();
    const auto s = f.snapshot(RenderSnapshotScope::full);
    const auto& cells = s.lines[0].cells;
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0].text, "\xe4\xb8\xad");
    EXPECT_EQ(cells[0].width, 2);
    EXPECT_EQ(cells[0].widthState, RenderSnapshotWidthState::wide);
    EXPECT_EQ(cells[1].text, "");
    EXPECT_EQ(cells[1].width, 0);
    EXPECT_EQ(cells[1].widthState, RenderSnapshotWidthState::spacerTail);
    EXPECT_EQ(cells[2].text, "x");
    EXPECT_TRUE(cells[2].attribute.style.contains(CharacterStyle::bold));
    EXPECT_EQ(cells[2].attribute.fg, Attribute::Color::ansi256(1));
    EXPECT_FALSE(cells[2].isProtected);
    EXPECT_EQ(cells[3].text, "p");
    EXPECT_TRUE(cells[3].isProtected);
    // A column that was never written equals a default-constructed cell.
    EXPECT_EQ(cells[4], RenderSnapshotCell{});
    EXPECT_FALSE(cells[4].payloadID);
}

TEST(RenderSnapshot, unchangedRowsReuseTheirCellsAndChangedRowsAreRebuilt)
{
    SnapshotFixture f;
    feed(f.t, "one\r\ntwo");
    const auto before = f.snapshot(RenderSnapshotScope::full);
    f.clear();
    // Only the first row is rewritten, so the second must compare equal, cell by cell, to the
    // earlier snapshot.
    feed(f.t, "\x1b[1;1HONE");
    const auto after = f.snapshot(RenderSnapshotScope::full);
    EXPECT_EQ(rowString(after.lines[0]), "ONE_______");
    EXPECT_EQ(rowString(after.lines[1]), "two_______");
    EXPECT_EQ(after.lines[1].cells, before.lines[1].cells);
}

TEST(RenderSnapshot, wrappedRowsAreFlaggedOnBothSides)
{
    SnapshotFixture f;
    // Twelve characters put ten on the first row and "ab" on the second, so one wrap is seen from
    // both rows.
    feed(f.t, "0123456789ab");
    const auto s = f.snapshot(RenderSnapshotScope::full);
    EXPECT_FALSE(s.lines[0].isWrapped);
    EXPECT_TRUE(s.lines[0].wrapsToNext);
    EXPECT_TRUE(s.lines[1].isWrapped);
    EXPECT_FALSE(s.lines[1].wrapsToNext);
    EXPECT_FALSE(s.lines[7].wrapsToNext);
}

TEST(RenderSnapshot, updateRangeAccessors)
{
    SnapshotFixture f;
    f.t.terminalLock.lock();
    f.t.clearUpdateRange();
    EXPECT_FALSE(f.t.getUpdateRange());
    EXPECT_FALSE(f.t.getScrollInvariantUpdateRange());
    f.t.refresh(2, 5);
    EXPECT_EQ(f.t.getUpdateRange(), (std::pair<int64_t, int64_t>{2, 5}));
    // Nothing has scrolled, so screen rows and scroll-invariant rows have the same numbers.
    EXPECT_EQ(f.t.getScrollInvariantUpdateRange(), (std::pair<int64_t, int64_t>{2, 5}));
    f.t.terminalLock.unlock();
}
