/*
 * Prints runs and single cells on a small screen and checks the text, the cursor and the cell data
 * left behind. The bulk calls return how many characters they wrote, so a caller can tell where a
 * run stopped; printCell places one packed cell. Both follow the editing modes and the margins
 * that each test sets up. Rows are read back as strings in which a blank, a wide character and its
 * second half each have their own sign.
 */
#include "Vorlith/buffer/Buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorlith;

namespace {

// The terminal side of a wrap on the bottom row: records each scroll request.
struct ScrollRecorder : BufferTerminal {
    std::vector<bool> scrolls;
    void updateRange(int64_t) override {}
    void scrollUp(bool isWrapped) override { scrolls.push_back(isWrapped); }
};

struct Screen {
    // Ten columns, three rows and ten lines of scrollback.
    Buffer buffer{10, 3, 8, 10};
    ScrollRecorder terminal;
    EditingModes modes;
    Screen()
    {
        buffer.fillViewport();
        modes.wraparound = true;
        // The buffer is given the address of modes, so a test changes a mode by writing to
        // s.modes, and the next print obeys it.
        buffer.setModes(&modes);
        buffer.terminal = &terminal;
    }
    int64_t ascii(const std::string& text, uint16_t attributeId = 0, uint16_t payload = 0)
    {
        return buffer.bulkInsertASCII(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                                      attributeId, payload);
    }
    std::string row(int64_t r)
    {
        // Second halves are recognised by their width state before the code is looked at, so a
        // whole wide character reads "W>" and a row keeps one sign per column.
        return buffer.ensureLine(r).text(0, -1, false, false, [](const CharData& d) {
            return d.widthStateCode == 2 ? std::string(">")
                   : d.code == 0         ? std::string(".")
                   : d.code > 127        ? std::string("W")
                                         : d.text();
        });
    }
    PackedCell cell(int64_t col, int64_t row) { return buffer.ensureLine(row).packedCell(col); }
    PackedCell packed(char32_t c, int width = 1)
    {
        const uint32_t scalar[] = {static_cast<uint32_t>(c)};
        // Packed in the buffer's own arena, the one its rows use to resolve their cells.
        return *buffer.cellArena()->packCharacter(Attribute::defaultAttribute(), scalar,
                                                  width == 2 ? PackedCell::wide : 0, 0, 0, false);
    }
};

} // namespace

TEST(BufferPrint, runsWrapOntoAWrappedRowThatTakesTheBidiState)
{
    Screen s;
    BidiPresentationState rtl;
    rtl.fallbackDirection = BidiDirection::rightToLeft;
    s.buffer.ensureLine(0).setBidiState(rtl);
    // The count covers both rows: ten characters fill row 0, and "klm" lands on row 1 and leaves
    // the cursor at column 3.
    EXPECT_EQ(s.ascii("abcdefghijklm", 3, 9), 13);
    EXPECT_EQ(s.row(0), "abcdefghij");
    EXPECT_EQ(s.row(1), "klm.......");
    EXPECT_TRUE(s.buffer.ensureLine(1).isWrapped());
    EXPECT_EQ(s.buffer.ensureLine(1).bidiState(), rtl);
    EXPECT_EQ(s.buffer.x(), 3);
    EXPECT_EQ(s.buffer.y(), 1);
    EXPECT_EQ(s.cell(0, 0).attributeId(), 3);
    EXPECT_EQ(s.cell(0, 0).payload(), 9);
    EXPECT_EQ(s.buffer.ensureLine(1).usedLength(), 3);
}

TEST(BufferPrint, wrappingOnTheBottomRowAsksTheTerminalToScroll)
{
    Screen s;
    s.buffer.setY(2);
    EXPECT_EQ(s.ascii("0123456789xy"), 12);
    // The recorder only notes the request and moves no lines. The value true says that the new
    // bottom row continues the one above.
    EXPECT_EQ(s.terminal.scrolls, std::vector<bool>{true});

    Buffer alone(10, 3, 8, std::nullopt);
    alone.fillViewport();
    EditingModes aloneModes;
    aloneModes.wraparound = true;
    alone.setModes(&aloneModes);
    alone.setY(2);
    const std::string text = "0123456789xy";
    EXPECT_EQ(alone.bulkInsertASCII(reinterpret_cast<const uint8_t*>(text.data()), 12, 0, 0), 10)
        << "with no terminal to scroll the run stops at the edge";
}

TEST(BufferPrint, blockedOrEmptyRunsWriteNothing)
{
    Screen s;
    s.modes.insertMode = true;
    // In insert mode the bulk path writes nothing and returns 0; printCell is the call that shifts
    // the row.
    EXPECT_EQ(s.ascii("abc"), 0);
    s.modes.insertMode = false;
    EXPECT_EQ(s.ascii(""), 0);
    const uint32_t cps[] = {'a'};
    // The third argument is the character width, and 3 is refused.
    EXPECT_EQ(s.buffer.bulkInsert(cps, 1, 3, 0, 0), 0);
    EXPECT_EQ(s.row(0), "..........");
    s.modes.marginMode = true;
    s.buffer.setMarginLeft(4);
    s.buffer.setMarginRight(4);
    const uint32_t wide[] = {0x4E2D};
    EXPECT_EQ(s.buffer.bulkInsert(wide, 1, 2, 0, 0), 0) << "a one-column margin cannot hold a wide character";
}

TEST(BufferPrint, withoutAutowrapRunsStopAndCellsOverwriteTheLastColumn)
{
    Screen s;
    s.modes.wraparound = false;
    // Ten of thirteen characters are taken; the return value tells the caller that three are left
    // over.
    EXPECT_EQ(s.ascii("0123456789xyz"), 10);
    EXPECT_EQ(s.row(0), "0123456789");
    // The cursor stays at the last column, so 'a' replaces '9' and 'b' then replaces 'a'.
    s.buffer.printCell(s.packed('a'));
    s.buffer.printCell(s.packed('b'));
    EXPECT_EQ(s.row(0), "012345678b");
    s.buffer.printCell(s.packed(0x4E2D, 2));
    EXPECT_EQ(s.row(0), "012345678b") << "a wide cell that does not fit is dropped";
}

TEST(BufferPrint, wideRunsWriteWholeCharactersAndWrapForTheNext)
{
    Screen s;
    s.ascii("a");
    const uint32_t wide[] = {0x4E2D, 0x4E2E, 0x4E2F, 0x4E30, 0x4E31};
    // From column 1, four wide characters fill columns 1 to 8. Column 9 cannot hold both halves of
    // the fifth, so it stays blank and the character starts row 1.
    EXPECT_EQ(s.buffer.bulkInsert(wide, 5, 2, 0, 0), 5);
    EXPECT_EQ(s.row(0), "aW>W>W>W>.");
    EXPECT_EQ(s.row(1), "W>........");
    EXPECT_EQ(s.cell(1, 0).widthState(), PackedCell::wide);
    EXPECT_EQ(s.cell(2, 0).widthState(), PackedCell::spacerTail);
}

TEST(BufferPrint, overwritingHalfAWideCharacterBlanksTheOtherHalf)
{
    Screen s;
    const uint32_t wide[] = {0x4E2D, 0x4E2E};
    s.buffer.bulkInsert(wide, 2, 2, 0, 0);
    s.buffer.setX(1);
    s.ascii("x"); // onto the spacer of the first
    // Writing to column 1 destroys the second half of the first character, so its lead in column 0
    // is blanked too.
    EXPECT_EQ(s.row(0), ".xW>......");
    s.buffer.setX(2);
    s.buffer.printCell(s.packed('y')); // onto the lead of the second
    EXPECT_EQ(s.row(0), ".xy.......");
    // The orphaned second half must also lose its spacer state, or it would still count as part of
    // a wide character.
    EXPECT_EQ(s.cell(3, 0).widthState(), PackedCell::narrow);
}

TEST(BufferPrint, insertModeShiftsTheRestOfTheRow)
{
    Screen s;
    s.ascii("0123456789");
    s.modes.insertMode = true;
    // '5' to '8' each move one column right, and '9' falls off the edge.
    s.buffer.setX(5);
    s.buffer.printCell(s.packed('I'));
    EXPECT_EQ(s.row(0), "01234I5678");
    EXPECT_EQ(s.buffer.x(), 6);
}

TEST(BufferPrint, cellsCarryTheSemanticStampAndProtection)
{
    Screen s;
    s.buffer.semanticContent = SemanticContent::input();
    s.ascii("ls");
    // Input is stamped 5 and, further down, the secondary prompt 4.
    EXPECT_EQ(s.cell(0, 0).semantic(), 5);
    s.modes.characterProtection = true;
    s.buffer.semanticContent = SemanticContent::prompt(SemanticPromptKind::secondary);
    s.buffer.printCell(s.packed(0x4E2D, 2));
    EXPECT_EQ(s.cell(2, 0).semantic(), 4);
    EXPECT_TRUE(s.cell(2, 0).isProtected());
    // The second half carries the same protection and stamp as its lead, so the two columns never
    // disagree.
    EXPECT_TRUE(s.cell(3, 0).isSpacerTail());
    EXPECT_TRUE(s.cell(3, 0).isProtected());
    EXPECT_EQ(s.cell(3, 0).semantic(), 4);
}

TEST(BufferPrint, marginModeWrapsToTheLeftMargin)
{
    Screen s;
    s.modes.marginMode = true;
    s.buffer.setMarginLeft(2);
    s.buffer.setMarginRight(5);
    s.buffer.setX(2);
    // Margins 2 to 5 leave four columns per row, so "ef" wraps to column 2 and the cursor ends at
    // column 4.
    EXPECT_EQ(s.ascii("abcdef"), 6);
    EXPECT_EQ(s.row(0), "..abcd....");
    EXPECT_EQ(s.row(1), "..ef......");
    EXPECT_EQ(s.buffer.x(), 4);
}

TEST(BufferPrint, printingDropsTheRowsImages)
{
    Screen s;
    s.buffer.ensureLine(0).setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    s.buffer.recountLinesWithImages();
    s.ascii("a");
    EXPECT_FALSE(s.buffer.ensureLine(0).hasImages());
    // There is no second recount, so printing itself has to lower the tally.
    EXPECT_EQ(s.buffer.linesWithImagesCount(), 0);
}
