/*
 * Checks how SGR sequences change the current attribute, the interned id that printed cells carry
 * and the cells used for erasing. A table of byte sequences runs through one parameterized test,
 * and separate tests cover erasing, logging, scrolling and a full attribute table. Each sequence
 * starts from the attribute the one before it left, so many cases feed two or more and judge the
 * final state. The attribute, its id and its key have to change together, or cells would be
 * printed with a look that differs from the current attribute.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;
using C = Attribute::Color;

// Fields left out keep their defaults. The underline bit in style and the underline style are
// separate fields, so an underlined expectation has to set both.
Attribute attr(C fg = C::defaultColor(), C bg = C::defaultColor(), uint8_t style = 0,
               UnderlineStyle underline = UnderlineStyle::none, std::optional<C> underlineColor = std::nullopt)
{
    Attribute a;
    a.fg = fg;
    a.bg = bg;
    a.style.rawValue = style;
    a.underlineStyle = underline;
    a.underlineColor = underlineColor;
    return a;
}

struct SgrCase {
    const char* name;
    std::string bytes;
    Attribute expected;
};

// googletest finds this overload through the namespace of SgrCase and prints the case name on
// failure in place of the raw bytes of the struct.
void PrintTo(const SgrCase& c, std::ostream* os) { *os << c.name; }

class SgrTable : public ::testing::TestWithParam<SgrCase> {};

TEST_P(SgrTable, sequenceSetsTheCurrentAttribute)
{
    Terminal t({}, smallOptions(10, 2));
    // The trailing "x" prints one cell, so the id stored in the buffer can be compared with
    // curStyleID.
    feed(t, GetParam().bytes + "x");
    EXPECT_EQ(t.curAttr, GetParam().expected);
    EXPECT_EQ(t.cellArena->attribute(t.curStyleID), GetParam().expected);
    EXPECT_EQ(t.buffer().ensureLine(0).packedCell(0).attributeId(), t.curStyleID);
    // The key is kept beside the attribute, so it has to match after every path that changes
    // curAttr, including cursor restore and both resets.
    EXPECT_EQ(TerminalInternals::curAttrKey(t), InternedAttributeKey::of(t.curAttr));
}

constexpr uint8_t bold = CharacterStyle::bold;
constexpr uint8_t dim = CharacterStyle::dim;
constexpr uint8_t underline = CharacterStyle::underline;

// A colon attaches a sub-parameter to the value before it, a semicolon starts a new value. In
// 4:3:1 the underline takes only the 3, and the 1 is then read as bold. In 38;7;1 the unknown kind
// 7 is skipped and the 1 again means bold. Colour numbers above 255 are clamped, so index 300
// becomes 255 and the channels 300, 20, 999 become 255, 20, 255. A colour that lacks a channel or
// an index leaves the earlier one in place.
INSTANTIATE_TEST_SUITE_P(
    Terminal, SgrTable,
    ::testing::Values(
        SgrCase{"resetInTheMiddle", "\x1b[1;0;4m", attr({}, {}, underline, UnderlineStyle::single)},
        SgrCase{"emptyIsReset", "\x1b[1;31m\x1b[m", attr()},
        SgrCase{"curlyUnderline", "\x1b[4:3m", attr({}, {}, underline, UnderlineStyle::curly)},
        SgrCase{"underlineOffBySubParameter", "\x1b[4m\x1b[4:0m", attr()},
        SgrCase{"unknownUnderlineStyleIsSingle", "\x1b[4:9m", attr({}, {}, underline, UnderlineStyle::single)},
        SgrCase{"onlyOneSubParameterIsConsumed", "\x1b[4:3:1m", attr({}, {}, underline | bold, UnderlineStyle::curly)},
        SgrCase{"doubleUnderline", "\x1b[21m", attr({}, {}, underline, UnderlineStyle::double_)},
        SgrCase{"underlineOff", "\x1b[21m\x1b[24m", attr()},
        SgrCase{"indexClamped", "\x1b[38;5;300m", attr(C::ansi256(255))},
        SgrCase{"trueColorSemicolons", "\x1b[38;2;10;20;30m", attr(C::trueColor(10, 20, 30))},
        SgrCase{"trueColorColonsWithColourSpace", "\x1b[38:2::10:20:30m", attr(C::trueColor(10, 20, 30))},
        SgrCase{"trueColorColons", "\x1b[38:2:10:20:30m", attr(C::trueColor(10, 20, 30))},
        SgrCase{"colonIndexThenBold", "\x1b[38:5:196;1m", attr(C::ansi256(196), {}, bold)},
        SgrCase{"incompleteTrueColorKeepsTheForeground", "\x1b[32m\x1b[38;2;10;20m", attr(C::ansi256(2))},
        SgrCase{"underlineColour", "\x1b[58;5;4m", attr({}, {}, 0, UnderlineStyle::none, C::ansi256(4))},
        SgrCase{"underlineColourOff", "\x1b[58;5;4m\x1b[59m", attr()},
        SgrCase{"boldAndDimOff", "\x1b[2;1m\x1b[22m", attr()},
        SgrCase{"boldAndDim", "\x1b[2;1m", attr({}, {}, bold | dim)},
        SgrCase{"brightColours", "\x1b[97;100m", attr(C::ansi256(15), C::ansi256(8))},
        SgrCase{"basicColours", "\x1b[31;42m", attr(C::ansi256(1), C::ansi256(2))},
        SgrCase{"defaultColours", "\x1b[31;42m\x1b[39;49m", attr()},
        SgrCase{"stylesOnAndOff", "\x1b[3;5;7;8;9m\x1b[23;25;27;28;29m", attr()},
        SgrCase{"allStyles", "\x1b[1;2;3;4;5;7;8;9m", attr({}, {}, 0xFF, UnderlineStyle::single)},
        SgrCase{"unknownValueChangesNothing", "\x1b[6m", attr()},
        SgrCase{"privateMarkerIgnoresTheSequence", "\x1b[?1m\x1b[>4;1m", attr()},
        SgrCase{"trueColorBackground", "\x1b[48;2;1;2;3m", attr({}, C::trueColor(1, 2, 3))},
        SgrCase{"trueColorUnderlineColour", "\x1b[58;2;1;2;3m",
                attr({}, {}, 0, UnderlineStyle::none, C::trueColor(1, 2, 3))},
        SgrCase{"channelsClamped", "\x1b[38;2;300;20;999m", attr(C::trueColor(255, 20, 255))},
        SgrCase{"indexMissingAtTheEnd", "\x1b[32m\x1b[38;5m", attr(C::ansi256(2))},
        SgrCase{"colourKindMissingAtTheEnd", "\x1b[42m\x1b[48m", attr({}, C::ansi256(2))},
        SgrCase{"unknownColourKindSkipsOneValue", "\x1b[38;7;1m", attr({}, {}, bold)},
        SgrCase{"bothColoursAndStylesInOneSequence", "\x1b[1;38;5;196;48;2;1;2;3;4m",
                attr(C::ansi256(196), C::trueColor(1, 2, 3), bold | underline, UnderlineStyle::single)},
        SgrCase{"restoredCursorAttributeIsWhereTheNextSequenceStarts",
                "\x1b[31m\x1b"
                "7\x1b[0;44m\x1b"
                "8\x1b[1m",
                attr(C::ansi256(1), {}, bold)},
        SgrCase{"softResetAttributeIsWhereTheNextSequenceStarts", "\x1b[31;44m\x1b[!p\x1b[1m", attr({}, {}, bold)},
        SgrCase{"fullResetAttributeIsWhereTheNextSequenceStarts",
                "\x1b[31;44m\x1b"
                "c\x1b[1m",
                attr({}, {}, bold)},
        SgrCase{"colonColourThenSemicolonColour", "\x1b[38:5:9;48;5;10;58:2::1:2:3m",
                attr(C::ansi256(9), C::ansi256(10), 0, UnderlineStyle::none, C::trueColor(1, 2, 3))}));

TEST(TerminalGraphicRendition, eraseCellsChangeOnlyWithTheBackground)
{
    Terminal t({}, smallOptions(10, 2));
    feed(t, "\x1b[31m");
    // A foreground alone leaves the erase cells at their defaults, since erased cells take over
    // only the background.
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    EXPECT_EQ(t.currentEraseSpaceCell.rawValue, 128u);
    feed(t, "\x1b[41m");
    const Attribute erase = t.cellArena->attribute(t.currentEraseBlankCell.attributeId());
    // The current attribute now has colour 1 as foreground and background, yet the erase attribute
    // holds only the background.
    EXPECT_EQ(erase, attr({}, C::ansi256(1)));
    EXPECT_EQ(TerminalInternals::currentEraseAttribute(t), erase);
    // The space cell stays 128 above the blank cell with a coloured background too, just as with
    // the default one.
    EXPECT_EQ(t.currentEraseSpaceCell.rawValue, t.currentEraseBlankCell.rawValue + 128);
    feed(t, "\x1b[m");
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    EXPECT_EQ(TerminalInternals::currentEraseAttribute(t), Attribute::defaultAttribute());
}

TEST(TerminalGraphicRendition, eraseAttributeSharesTheIdWhenItEqualsTheNewAttribute)
{
    Terminal t({}, smallOptions(10, 2));
    feed(t, "\x1b[44m");
    // Here the current attribute is nothing but a background, so it equals the erase attribute and
    // interning both gives one id.
    EXPECT_EQ(t.currentEraseBlankCell.attributeId(), t.curStyleID);
}

TEST(TerminalGraphicRendition, unknownValuesAreLoggedWhenAskedAndTheWalkGoesOn)
{
    Terminal t({}, smallOptions(10, 2));
    t.setSilentLog(false);
    corvane::testing::captureLog();
    // The colour lacks its third channel, so 38 and 2 are passed over and the walk goes on with 10
    // and 20 as values of their own. Neither is known, so each is logged with the full parameter
    // list.
    feed(t, "\x1b[38;2;10;20m\x1b[1{");
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: Unknown SGR attribute: 10 [38, 2, 10, 20]\n"
                                               "Info: Unknown SGR attribute: 20 [38, 2, 10, 20]\n"
                                               "Info: CSI # { not implemented - XTPUSHSGR with [1]\n");
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
}

// Once the attribute table is full a new attribute falls back to the default, the next
// sequence starts from the default, and attributes already held keep their ids.
TEST(TerminalGraphicRendition, fullAttributeTableFallsBackToTheDefaultAndKeepsKnownIds)
{
    Terminal t({}, smallOptions(10, 2));
    // These two are interned while there is room, so that later lookups can still find them once
    // the table is full.
    const uint32_t boldId = t.cellArena->internAttribute(attr({}, {}, bold));
    const uint32_t blueBackgroundId = t.cellArena->internAttribute(attr({}, C::ansi256(4)));
    // Each pair of fg and r gives a new attribute as long as fg stays below 256; after that the
    // cast would repeat earlier colours. Both loops stop once the count is one above the capacity.
    for (int fg = 0; t.cellArena->attributeCount() <= t.cellArena->attributeCapacity(); ++fg)
        for (int r = 0; r < 256 && t.cellArena->attributeCount() <= t.cellArena->attributeCapacity(); ++r)
            ASSERT_NE(t.cellArena->internAttribute(attr(C::ansi256(uint8_t(fg)), C::trueColor(uint8_t(r), 7, 7))),
                      CellArena::notInterned);

    feed(t, "\x1b[44ma");
    // The blue background is already held, so a full table does not matter: current and erase
    // attribute both resolve to the known id.
    EXPECT_EQ(t.curStyleID, blueBackgroundId);
    EXPECT_EQ(t.currentEraseBlankCell.attributeId(), blueBackgroundId);
    feed(t, "\x1b[38;2;9;9;9mb");
    // Colour 9,9,9 on blue would be a new entry. The whole attribute falls back, not just the
    // foreground, so the blue background goes too and the erase cell returns to 0.
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.curStyleID, 0);
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u) << "the fallback dropped the background";
    // Bold on the default is held and gets its id. Adding the new background fails and resets to
    // the default, and the second bold starts from there, so "c" and "d" end up with the same id.
    feed(t, "\x1b[1mc\x1b[48;2;9;9;9m\x1b[1md");
    EXPECT_EQ(t.curAttr, attr({}, {}, bold)) << "the failed background was dropped with the rest";
    EXPECT_EQ(t.curStyleID, boldId);
    const BufferLine& line = t.buffer().ensureLine(0);
    EXPECT_EQ(line.packedCell(0).attributeId(), blueBackgroundId);
    EXPECT_EQ(line.packedCell(1).attributeId(), 0);
    EXPECT_EQ(line.packedCell(2).attributeId(), boldId);
    EXPECT_EQ(line.packedCell(3).attributeId(), boldId);
}

TEST(TerminalGraphicRendition, scrolledInLinesTakeTheBackground)
{
    Terminal t({}, smallOptions(3, 2));
    // On two rows the first line feed only moves down; the second scrolls a fresh row in, filled
    // with the current background.
    feed(t, "\x1b[45m\n\n");
    // Nothing was printed in the last visible row, so the colour found there can only come from
    // the fill.
    const PackedCell cell = t.buffer().ensureLine(t.buffer().yBase() + 1).packedCell(2);
    EXPECT_EQ(t.cellArena->cellAttribute(cell).bg, C::ansi256(5));
}

} // namespace
} // namespace vorlith
