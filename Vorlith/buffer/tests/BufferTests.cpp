/*
 * Exercises a Buffer's line ring, cursor and viewport positions, tab stops and image count through
 * its public calls. Each test builds its own Buffer from columns, rows, tab width and a scrollback
 * size, with nullopt for no scrollback, so no state passes between tests. Row numbers index the
 * whole ring from its oldest line, while yBase and yDisp are offsets into it that must move down
 * when old lines are dropped. A new Buffer holds no lines, so tests call fillViewport or push
 * lines before checking content.
 */
#include "Vorlith/buffer/Buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorlith;
using Color = Attribute::Color;

namespace {

// Byte i of the text becomes the cell in column i with width 1, so the helper suits ASCII only; a
// multi-byte character would be split over several cells.
void writeRow(Buffer& buffer, int64_t row, const std::string& text)
{
    BufferLine& line = buffer.ensureLine(row);
    for (size_t i = 0; i < text.size(); ++i)
        line.setCell(static_cast<int64_t>(i), CharData(Attribute::defaultAttribute(), text[i], 1));
}

// The text comes back without its blank tail: a 10-column line with one letter set reads as just
// that letter, so expected strings need no padding.
std::string rowText(Buffer& buffer, int64_t row) { return buffer.ensureLine(row).text(0, -1, true); }

} // namespace

TEST(Buffer, newBufferHasNoLinesUntilTheViewportIsFilled)
{
    // Ring capacity is rows plus scrollback, here 25 + 500 = 525, and the bottom and right limits
    // are zero-based, hence 24 and 79.
    Buffer buffer(80, 25, 8, 500);
    EXPECT_EQ(buffer.lines().count(), 0);
    EXPECT_EQ(buffer.lines().maxLength(), 525);
    EXPECT_EQ(buffer.ringCapacity(25), 525);
    EXPECT_EQ(buffer.scrollBottom(), 24);
    EXPECT_EQ(buffer.marginRight(), 79);
    EXPECT_TRUE(buffer.hasScrollback());
    EXPECT_EQ(buffer.savedAttr, Attribute::defaultAttribute());

    Attribute tinted;
    tinted.bg = Color::ansi256(4);
    buffer.fillViewport(tinted);
    ASSERT_EQ(buffer.lines().count(), 25);
    EXPECT_EQ(buffer.ensureLine(3).tailBlankCell().kind(), PackedCell::paletteBlank);
    EXPECT_EQ(buffer.ensureLine(3).usedLength(), 0);
    // Column 79 was never written and usedLength is 0, so the tint seen here comes from the line's
    // tail blank cell.
    EXPECT_EQ(buffer.cell(79, 3).attribute.bg, Color::ansi256(4));
    buffer.fillViewport(); // already filled: nothing changes
    EXPECT_EQ(buffer.lines().count(), 25);

    // Without scrollback the ring holds exactly the 25 visible rows.
    Buffer alternate(80, 25, 8, std::nullopt);
    EXPECT_EQ(alternate.lines().maxLength(), 25);
    EXPECT_FALSE(alternate.hasScrollback());
}

TEST(Buffer, ringCapacitySaturatesAtTheLargest32BitValue)
{
    Buffer buffer(10, 5, 8, 10);
    // 2147483630 + 10 still fits in 32 bits; the next call would reach 2147483650 and is held at
    // 2147483647.
    EXPECT_EQ(buffer.ringCapacity(2147483630), 2147483640);
    EXPECT_EQ(buffer.ringCapacity(2147483640), 2147483647);
    EXPECT_EQ(buffer.ringCapacity(INT64_MAX), 2147483647) << "no overflow";
}

TEST(Buffer, cellsReadBackAndOutOfRangeReadsAreBlank)
{
    Buffer buffer(10, 3, 8, 10);
    buffer.fillViewport();
    writeRow(buffer, 1, "hello");
    EXPECT_EQ(buffer.cell(1, 1).code, 'e');
    EXPECT_EQ(buffer.cell(10, 1), CharData::blank());
    EXPECT_EQ(buffer.cell(-1, 1), CharData::blank());
    EXPECT_EQ(buffer.cell(0, 99), CharData::blank());
    // viewportCell counts rows from yDisp, so viewport row 0 is now ring row 1, where "hello" was
    // written.
    buffer.setYDisp(1);
    EXPECT_EQ(buffer.viewportCell(0, 0).code, 'h');
}

TEST(Buffer, blankCellsUseTheCompactEncodingsWhenTheyCan)
{
    Buffer buffer(10, 3, 8, std::nullopt);
    Attribute palette;
    palette.bg = Color::ansi256(9);
    EXPECT_EQ(buffer.blankCell(palette).kind(), PackedCell::paletteBlank);
    Attribute rgb;
    rgb.bg = Color::trueColor(1, 2, 3);
    EXPECT_EQ(buffer.blankCell(rgb).kind(), PackedCell::rgbBlank);
    EXPECT_EQ(buffer.blankCell(Attribute::defaultAttribute()), PackedCell{});
    // The inverted background is neither a palette index nor an RGB value, so this blank needs an
    // ordinary code point cell with an interned attribute id.
    const PackedCell inverted = buffer.blankCell(Attribute::invertedBackground());
    EXPECT_EQ(inverted.kind(), PackedCell::codePoint);
    EXPECT_EQ(buffer.cellArena()->attribute(inverted.attributeId()), Attribute::invertedBackground());
    const auto line = buffer.makeBlankLine(palette, true);
    EXPECT_TRUE(line->isWrapped());
    EXPECT_EQ(line->tailBlankCell(), buffer.blankCell(palette));
    EXPECT_EQ(line->owningBufferRef(), buffer.selfRef());
}

// A negative argument leaves the old value in place instead of being clamped to 0: x stays 4 after
// setX(-1), and scrollBottom stays at 5 - 1 = 4.
TEST(Buffer, guardedSettersIgnoreNegativeValues)
{
    Buffer buffer(10, 5, 8, std::nullopt);
    buffer.setX(4);
    buffer.setX(-1);
    buffer.setY(-2);
    buffer.setYDisp(-3);
    buffer.setScrollTop(-1);
    buffer.setScrollBottom(-1);
    EXPECT_EQ(buffer.x(), 4);
    EXPECT_EQ(buffer.y(), 0);
    EXPECT_EQ(buffer.yDisp(), 0);
    EXPECT_EQ(buffer.scrollTop(), 0);
    EXPECT_EQ(buffer.scrollBottom(), 4);
}

TEST(Buffer, scrollbackChangesDropTheOldestLines)
{
    Buffer buffer(10, 5, 8, 20);
    // Fills the ring of 5 + 20 lines exactly, with 'a' in the oldest line and 'y' in the newest,
    // so a row's letter tells how many lines were dropped before it.
    for (int i = 0; i < 25; ++i) {
        auto line = buffer.makeLine(10);
        line->setCell(0, CharData(Attribute::defaultAttribute(), 'a' + i, 1));
        buffer.lines().push(line);
    }
    buffer.setYBase(20);
    buffer.setYDisp(18);
    buffer.savedY = 3;
    // Capacity falls from 25 to 15, so the ten lines 'a' to 'j' go. The positions drop by the same
    // ten: yBase 20 to 10, yDisp 18 to 8, and savedY from 3 to 0, because it stops at zero.
    buffer.setScrollback(10);
    EXPECT_EQ(buffer.lines().maxLength(), 15);
    EXPECT_EQ(buffer.lines().count(), 15);
    EXPECT_EQ(buffer.yBase(), 10);
    EXPECT_EQ(buffer.yDisp(), 8);
    EXPECT_EQ(buffer.savedY, 0);
    EXPECT_EQ(rowText(buffer, 0), "k");
    buffer.setScrollback(100);
    EXPECT_EQ(buffer.lines().maxLength(), 105);
    EXPECT_EQ(rowText(buffer, 0), "k");

    buffer.savedY = 10;
    // Removes the yBase = 10 lines above the screen, 'k' to 't', and leaves the five screen rows
    // starting at 'u'.
    buffer.clearScrollback();
    EXPECT_EQ(buffer.yBase(), 0);
    EXPECT_EQ(buffer.yDisp(), 0);
    EXPECT_EQ(buffer.savedY, 0);
    EXPECT_EQ(buffer.lines().count(), 5);
    EXPECT_EQ(rowText(buffer, 0), "u");
    buffer.clearScrollback(); // yBase 0: nothing happens
    EXPECT_EQ(buffer.lines().count(), 5);
}

TEST(Buffer, clearDropsEveryLineAndResetsTheCursorButNotTabStops)
{
    Buffer buffer(10, 5, 4, 10);
    buffer.fillViewport();
    buffer.setX(3);
    buffer.setY(2);
    buffer.linesTop = 7;
    buffer.savedX = 5;
    buffer.tabStops[1] = true;
    buffer.beginSemanticPromptGroup(0);
    // Clearing resets the live cursor, linesTop and the semantic prompt group but keeps savedX; it
    // takes softReset below to put the saved cursor state and the left margin back.
    buffer.clear();
    EXPECT_EQ(buffer.lines().count(), 0);
    EXPECT_EQ(buffer.x(), 0);
    EXPECT_EQ(buffer.y(), 0);
    EXPECT_EQ(buffer.linesTop, 0);
    EXPECT_EQ(buffer.savedX, 5);
    EXPECT_TRUE(buffer.tabStops[1]);
    EXPECT_EQ(buffer.activeSemanticGroupID(), 0u);
    EXPECT_FALSE(buffer.semanticPromptStartLine());

    buffer.savedAttr.style.insert(CharacterStyle::bold);
    buffer.savedCharset = Buffer::Charset{{'q', "x"}};
    buffer.setMarginLeft(2);
    buffer.softReset();
    EXPECT_EQ(buffer.savedAttr, Attribute::defaultAttribute());
    EXPECT_FALSE(buffer.savedCharset);
    EXPECT_EQ(buffer.marginLeft(), 0);
    EXPECT_EQ(buffer.savedX, 0);
}

TEST(Buffer, tabStops)
{
    Buffer buffer(80, 5, 8, std::nullopt);
    std::vector<int64_t> stops;
    for (int64_t c = 0; c < 80; ++c)
        if (buffer.tabStops[static_cast<size_t>(c)])
            stops.push_back(c);
    EXPECT_EQ(stops, (std::vector<int64_t>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72}));
    EXPECT_EQ(buffer.previousTabStop(0), 0);
    EXPECT_EQ(buffer.previousTabStop(17), 16);
    // A negative column is returned unchanged, and column 0 has nothing before it, so it returns
    // itself.
    EXPECT_EQ(buffer.previousTabStop(-5), -5);
    EXPECT_EQ(buffer.nextTabStop(false, 79), 79);
    EXPECT_EQ(buffer.nextTabStop(false, 9), 16);
    // The next stop after 75 would be column 80, past the edge, so the result is the last column,
    // 79.
    EXPECT_EQ(buffer.nextTabStop(false, 75), 79);
    buffer.setMarginRight(20);
    // With true as first argument the right margin is the limit: the stop at 24 lies beyond margin
    // 20, so 20 is returned.
    EXPECT_EQ(buffer.nextTabStop(true, 17), 20);
    buffer.setX(3);
    // With no column given, the search starts from the cursor, here x = 3.
    EXPECT_EQ(buffer.nextTabStop(false), 8);
    EXPECT_EQ(buffer.previousTabStop(), 0);

    // After growing to 100 columns the stops continue from the old width.
    buffer.resize(100, 5);
    buffer.setupTabStops(80, 8);
    EXPECT_TRUE(buffer.tabStops[80]);
    EXPECT_TRUE(buffer.tabStops[88]);
    EXPECT_TRUE(buffer.tabStops[96]);
    EXPECT_FALSE(buffer.tabStops[84]);
}

TEST(Buffer, imageCountFollowsLinesWithImages)
{
    Buffer buffer(10, 3, 8, 5);
    buffer.fillViewport();
    auto withImage = buffer.makeLine(10);
    withImage->setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    buffer.lines().push(withImage);
    EXPECT_EQ(buffer.linesWithImagesCount(), 1);
    EXPECT_TRUE(buffer.hasImages());
    // The first clear raises the generation by one decorationStep; the repeat must not, or an
    // unchanged line would look modified.
    const uint64_t before = withImage->generation();
    buffer.clearLineImages(3);
    EXPECT_FALSE(buffer.hasImages());
    EXPECT_EQ(withImage->generation(), before + BufferLine::decorationStep);
    buffer.clearLineImages(3); // no images left: untouched
    EXPECT_EQ(withImage->generation(), before + BufferLine::decorationStep);
    // Row 99 does not exist; the call only has to return normally.
    buffer.clearLineImages(99);
}

TEST(Buffer, linesThatOutliveTheirBufferFindNoBuffer)
{
    BufferLinePtr survivor;
    // Holding the BufferRef on its own lets the test look at it after the Buffer is gone. The
    // destructor must null its pointer, since a surviving line would otherwise point at a dead
    // object.
    std::shared_ptr<BufferRef> ref;
    {
        Buffer buffer(10, 3, 8, std::nullopt);
        buffer.fillViewport();
        survivor = buffer.lines().line(0);
        ref = survivor->owningBufferRef();
        EXPECT_EQ(ref->buffer, &buffer);
    }
    EXPECT_EQ(ref->buffer, nullptr);
}
