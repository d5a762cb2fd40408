/*
 * Checks how a terminal exposes its screen and how it swaps, resizes and resets the two buffers
 * behind it. The normal and alternate buffers each have their own lines, size and semantic state,
 * while the cursor position is carried from one to the other at a switch. A reset comes in three
 * forms here: resetToInitialState(false), which keeps the text, resetToInitialState(true), which
 * builds a new normal buffer, and ESC c sent through the parser. Several tests set state directly
 * on the terminal or its buffers to reach a situation without going through escape sequences.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::rowCells;
using testing::screenText;
using testing::smallOptions;

// The cell lookups take the column first and the row second. Outside the screen they give null, a
// default CharData or no value, so a caller can tell a missing cell from a blank one, whose text
// is a single U+0000.
TEST(TerminalScreen, linesAndCellsOutsideTheScreenAreNone)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "ab\r\n\xE6\x97\xA5");
    EXPECT_NE(t.screenLine(0), nullptr);
    EXPECT_EQ(t.screenLine(3), nullptr);
    EXPECT_EQ(t.screenLine(-1), nullptr);
    EXPECT_EQ(t.charData(1, 0).code, 'b');
    EXPECT_EQ(t.charData(4, 0), CharData{});
    EXPECT_EQ(t.charData(0, 5), CharData{});
    EXPECT_EQ(t.character(0, 1), "\xE6\x97\xA5");
    EXPECT_EQ(t.character(3, 0), std::string(1, '\0')); // a blank cell's text is U+0000
    EXPECT_EQ(t.cellText(3, 0), std::string(1, '\0'));
    EXPECT_FALSE(t.character(4, 0).has_value());
    EXPECT_FALSE(t.cellText(0, 3).has_value());
    EXPECT_EQ(t.getDims(), std::make_pair(int64_t{4}, int64_t{3}));
}

// Two rows and one scrollback line hold three lines, so the fourth drops a and linesTop becomes 1.
// A scroll-invariant row is found at its number minus linesTop: row 1 is index 0, b, and row 3 is
// index 2, d. Row 0 is gone and row 4 does not exist yet.
TEST(TerminalScreen, scrollInvariantRowsSurviveScrolling)
{
    Terminal t({}, smallOptions(4, 2, 1));
    feed(t, "a\r\nb\r\nc\r\nd");
    Buffer& b = t.buffer();
    ASSERT_EQ(b.linesTop, 1);
    EXPECT_EQ(t.scrollInvariantLine(0), nullptr); // "a" has been dropped
    ASSERT_NE(t.scrollInvariantLine(1), nullptr);
    EXPECT_EQ(t.scrollInvariantLine(1)->packedCell(0).value(), uint32_t{'b'});
    EXPECT_EQ(t.scrollInvariantLine(3)->packedCell(0).value(), uint32_t{'d'});
    EXPECT_EQ(t.scrollInvariantLine(4), nullptr);
}

TEST(TerminalScreen, switchingBuffersCarriesTheCursorAndClearsOnRequest)
{
    Terminal t({}, smallOptions(6, 3));
    feed(t, "main\r\n  x");
    t.terminalLock.lock();
    t.activateAltBuffer(std::nullopt);
    // Repeating the switch must change nothing: the cursor stays at 3, 1 and the buffer keeps its
    // three lines.
    t.activateAltBuffer(std::nullopt);
    t.terminalLock.unlock();
    EXPECT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(t.buffer().x(), 3);
    EXPECT_EQ(t.buffer().y(), 1);
    EXPECT_EQ(t.altBuffer->lines().count(), 3);
    feed(t, "\x1b[Halt");
    EXPECT_EQ(screenText(t), "alt");
    t.terminalLock.lock();
    // Passing true empties the alternate buffer, hence its line count of 0 below. The cursor comes
    // back from the end of alt, so y is 0 and not the 1 that the normal screen had before.
    t.activateNormalBuffer(true);
    t.terminalLock.unlock();
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "main\n  x");
    EXPECT_EQ(t.buffer().x(), 3);
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
}

// A switch turns an armed input into a submitted one and input content into output. Both buffers
// end as submitted, but content that was none stays none.
TEST(TerminalScreen, switchingEndsTheShellsInputOnBothBuffers)
{
    Terminal t({}, smallOptions(6, 3));
    t.normalBuffer->semanticInput = SemanticInputState::armed;
    t.normalBuffer->semanticContent = SemanticContent::input();
    t.altBuffer->semanticContent = SemanticContent::none();
    t.activateAltBuffer(std::nullopt);
    EXPECT_EQ(t.normalBuffer->semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.altBuffer->semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.normalBuffer->semanticContent, SemanticContent::output());
    EXPECT_EQ(t.altBuffer->semanticContent, SemanticContent::none());
}

// While the alternate buffer is shown, a resize changes just that buffer, its tab stops included.
// The normal one keeps 8 columns until it is activated again, and then takes the 12 by 6 size.
TEST(TerminalScreen, resizingWhileTheAlternateBufferIsShownWaitsForTheSwitchBack)
{
    Terminal t({}, smallOptions(8, 4));
    feed(t, "\x1b[3;1H\x1b"
            "7\x1b[1;1H");
    t.activateAltBuffer(std::nullopt);
    t.resizeBuffers(12, 6);
    EXPECT_EQ(t.altBuffer->cols(), 12);
    EXPECT_EQ(t.altBuffer->rows(), 6);
    EXPECT_EQ(t.normalBuffer->cols(), 8);
    EXPECT_EQ(t.altBuffer->tabStops.size(), 12u);
    t.activateNormalBuffer(false);
    EXPECT_EQ(t.normalBuffer->cols(), 12);
    EXPECT_EQ(t.normalBuffer->rows(), 6);
    EXPECT_EQ(t.normalBuffer->tabStops.size(), 12u);
    // The cursor was saved on row 2 and then homed to row 0. The resize may shift rows, so the
    // distance between the two is checked, not their absolute values.
    EXPECT_EQ(t.normalBuffer->savedY - t.normalBuffer->y(), 2);
}

// Both buffers hold a copy of these modes. Turning protection off again must not lift the block
// while insert mode is still on, so the block depends on the two modes together and not on the
// last change.
TEST(TerminalScreen, mirroredModesKeepTheBulkPathsBlocked)
{
    Terminal t({}, smallOptions(6, 3));
    t.setInsertMode(true);
    t.setCharacterProtection(true);
    t.setCharacterProtection(false);
    for (Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_TRUE(b->modes().insertMode);
        EXPECT_FALSE(b->modes().characterProtection);
        EXPECT_TRUE(b->modes().bulkInsertBlocked());
    }
    t.setInsertMode(false);
    EXPECT_FALSE(t.normalBuffer->modes().bulkInsertBlocked() || t.altBuffer->modes().bulkInsertBlocked());
    t.setCharacterProtection(true);
    feed(t, "ab");
    EXPECT_TRUE(t.buffer().ensureLine(0).packedCell(1).isProtected());
}

// The four wide characters start at columns 0, 2, 4 and 6. Margin 1 cuts the first and margin 4
// the third, so columns 0, 1, 4 and 5 become blanks while the second and fourth characters stay
// whole.
TEST(TerminalScreen, wideCharactersCutByTheMarginsAreBlanked)
{
    Terminal t({}, smallOptions(8, 2));
    feed(t, "\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5");
    t.buffer().setMarginLeft(1);
    t.buffer().setMarginRight(4);
    t.breakWideCharactersAtMargins(0);
    EXPECT_EQ(rowCells(t, 0), "_|_|\xE6\x97\xA5(2)|~|_|_|\xE6\x97\xA5(2)|~");
}

TEST(TerminalReset, theConstructionResetKeepsTheScreenAndAppliesNewOptions)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(6, 3));
    feed(t, "hello\r\n\x1b[1;31;44m");
    t.modes.reverseColors = true;
    // Sizes below the minimum are put in the options without a resize; the reset picks them up and
    // raises them to 2 columns and 1 row.
    TerminalInternals::options(t).cols = 1;
    TerminalInternals::options(t).rows = 0;
    // Emptied so that the comparison below sees just the two notifications sent by the reset.
    host->events.clear();
    t.resetToInitialState(false);
    EXPECT_EQ(t.cols(), 2);
    EXPECT_EQ(t.rows(), 1);
    EXPECT_EQ(t.buffer().cols(), 2);
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    EXPECT_FALSE(t.modes.reverseColors);
    EXPECT_EQ(host->events, (std::vector<std::string>{"colorChanged all", "mouseModeChanged"}));
    EXPECT_EQ(t.buffer().lines().count(), 4); // he, ll, o and the cursor row
    EXPECT_TRUE(t.buffer().ensureLine(1).isWrapped());
}

// The current attribute differs from the default in its foreground alone, so the reset restores
// the attribute but does not rebuild the erase cells. The blue cell planted by hand would be
// replaced if it did.
TEST(TerminalReset, onlyAForegroundChangeKeepsTheEraseCells)
{
    Terminal t({}, smallOptions(6, 3));
    feed(t, "\x1b[44m");
    const PackedCell blue = t.currentEraseBlankCell;
    feed(t, "\x1b[m\x1b[31m");
    t.currentEraseBlankCell = blue; // as an erase attribute left from an earlier background
    t.resetToInitialState(false);
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.currentEraseBlankCell, blue);
}

TEST(TerminalReset, aFullResetFromTheAlternateScreenEndsOnAFreshNormalScreen)
{
    Terminal t({}, smallOptions(6, 3));
    feed(t, "main");
    // Kept to compare identity; it must not be read through once the reset has replaced the
    // buffer.
    const Buffer* oldNormal = t.normalBuffer.get();
    t.activateAltBuffer(std::nullopt);
    feed(t, "\x1b[3;2Halt");
    t.resetToInitialState(true);
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_NE(t.normalBuffer.get(), oldNormal);
    EXPECT_EQ(t.normalBuffer->terminal, &t);
    EXPECT_EQ(screenText(t), "");
    // The cursor started at column 1, moved three cells over alt to 4, and is carried into the new
    // buffer, so ok lands at columns 4 and 5.
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(t.buffer().y(), 2);
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
    feed(t, "ok");
    EXPECT_EQ(rowCells(t, 2), "_|_|_|_|o|k");
}

} // namespace
} // namespace vorlith

namespace vorlith {
namespace {

// Adds buffer activations to the same list as the other notifications, so their order can be
// checked.
class ResetHost : public testing::RecordingDelegate {
public:
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
};

// The size must be the 12 by 5 of the later resize, not the 10 by 4 of the options. The cursor
// stays too: after alt it is at column 6 of row 2, where the next text begins.
TEST(TerminalReset, risClearsTheScreenAndStateButKeepsTheSizeAndCursorVisibility)
{
    auto host = std::make_shared<ResetHost>();
    Terminal t(host, testing::smallOptions(10, 4));
    t.resize(12, 5);
    testing::feed(t, "text\x1b[1;31m\x1b[?1h\x1b[2;3r\x1b[?1049h\x1b[?25l\x1b[3;4Halt");
    host->events.clear();
    // The literal is split because c, a and f are hex digits and would be taken into the escape.
    testing::feed(t, "\x1b"
                     "cafter");
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(t.cols(), 12);
    EXPECT_EQ(t.rows(), 5);
    EXPECT_TRUE(t.modes.cursorHidden);
    EXPECT_FALSE(t.modes.applicationCursor);
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.buffer().scrollBottom(), 4);
    EXPECT_EQ(testing::rowCells(t, 2), "_|_|_|_|_|_|a|f|t|e|r");
    EXPECT_EQ(host->events.back(), "bufferActivated");
}

TEST(TerminalReset, risForgetsTheSemanticStateOfBothScreensAndOfTheInputScanner)
{
    Terminal t({}, testing::smallOptions(10, 4));
    const auto send = [&](std::string_view text) {
        t.terminalLock.lock();
        t.send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        t.terminalLock.unlock();
    };
    testing::feed(t, "\x1b]133;A;cl=m\x07$ \x1b]133;B\x07\x1b[?1049h");
    ASSERT_EQ(t.altBuffer->semanticInput, SemanticInputState::submitted); // forced by the switch
    send("\x1b[200~");                                                    // a paste whose end never comes
    testing::feed(t, "\x1b"
                     "c");
    for (Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_EQ(b->semanticInput, SemanticInputState::idle);
        EXPECT_EQ(b->semanticContent, SemanticContent::none());
        EXPECT_EQ(b->semanticClickMode, SemanticPromptClickMode{});
    }
    // If the unfinished paste were still remembered, the return sent next would count as pasted
    // text and the new prompt's input would not become submitted.
    testing::feed(t, "\x1b]133;A\x07$ \x1b]133;B\x07");
    send("ls\r");
    EXPECT_EQ(t.buffer().semanticInput, SemanticInputState::submitted);
}

} // namespace
} // namespace vorlith
