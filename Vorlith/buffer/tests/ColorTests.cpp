/*
 * Checks colour parsing, palette building and conversion to Lab and back, then the tables that
 * translate bytes for terminal character sets. Colours hold 16 bits per channel, and the tests
 * compare them exactly, so widening from shorter forms has to give one fixed result. The palette
 * tests pick the entries at the corners of the colour cube and the ends of the grey ramp. The
 * character set tests fetch a table by its designator and pass it to the translation.
 */
#include "Vorlith/buffer/CharSets.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/unicode/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vorlith;

namespace {

Color hex(uint32_t h)
{
    // Splits 0xRRGGBB into channels: 0xaa5500 gives 0xaa, 0x55 and 0.
    return Color::from8Bit(static_cast<uint16_t>(h >> 16), static_cast<uint16_t>((h >> 8) & 0xFF),
                           static_cast<uint16_t>(h & 0xFF));
}

std::string scalar(uint32_t c)
{
    // The result is UTF-8 text, so 0xA3 becomes the two bytes C2 A3.
    std::string s;
    appendUtf8(s, c);
    return s;
}

} // namespace

TEST(Color, channelsAndSpecificationText)
{
    // An 8-bit channel is widened by repeating its byte, so 128, or 0x80, becomes 0x8080 and 255
    // reaches the full 0xffff.
    EXPECT_EQ(Color::from8Bit(255, 128, 0), Color::from16Bit(0xffff, 0x8080, 0));
    // 300 is clamped to 255 before widening; it does not wrap round.
    EXPECT_EQ(Color::from8Bit(300, 0, 0).red, 0xffff);
    EXPECT_EQ(Color::from8Bit(255, 128, 0).rgbSpec(), "rgb:ffff/8080/0000");
    // The same widening in decimal: 49858 is 0xC2C2, 13878 is 0x3636 and 8481 is 0x2121.
    EXPECT_EQ(Color::defaultPalette()[1], Color::from16Bit(49858, 13878, 8481));
    EXPECT_EQ(Color::defaultPalette().size(), 16u);
    EXPECT_EQ(Color::tangoPalette()[0], hex(0x2e3436));
    EXPECT_EQ(Color::vgaPalette()[3], hex(0xaa5500));
    EXPECT_EQ(Color::xtermPalette()[12], hex(0x5c5cff));
    EXPECT_EQ(Color::mutedPalette()[15], hex(0xe5e5e5));
}

TEST(Color, parsesColourSpecifications)
{
    struct Case {
        std::string text;
        std::optional<Color> expected;
    };
    // Channels of one to three digits are shifted up to 16 bits and ORed with their own top byte:
    // 123 gives 0x1230 | 0x12 = 0x1232. Four digits are taken as they are, so 8000 stays 0x8000.
    // In the rgb: form the longest channel sets the digit count for all three: in f/ff/fff, f
    // counts as 00f and gives 0x00f0.
    const Case cases[] = {
        {"#fff", Color{0xf0f0, 0xf0f0, 0xf0f0}},
        {"#ff8000", Color{0xffff, 0x8080, 0x0000}},
        {"#123456789", Color{0x1232, 0x4565, 0x78f8}},
        {"#111122223333", Color{0x1111, 0x2222, 0x3333}},
        {"#12", std::nullopt},
        {"#1234", std::nullopt},
        {"#g0ff00", Color{0, 0xffff, 0}},
        {"rgb:ffff/8000/0", Color{0xffff, 0x8000, 0x0000}},
        {"rgb:f/ff/fff", Color{0x00f0, 0x0fff, 0xffff}},
        {"rgb:f/f/f", Color{0xf0f0, 0xf0f0, 0xf0f0}},
        {"rgb:80/80/80", Color{0x8080, 0x8080, 0x8080}},
        {"rgb:800/123/fff", Color{0x8080, 0x1232, 0xffff}},
        {"rgb:", std::nullopt},
        {"rgba:1/2/3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Color::parseColor(c.text), c.expected) << c.text;

    EXPECT_EQ(Color::parseColorText("#ff8000"), (Color{0xffff, 0x8080, 0}));
    EXPECT_EQ(Color::parseColorText("rgb:f/ff/fff"), (Color{0x00f0, 0x0fff, 0xffff}));
    // Stricter than parseColor, which reads the bad digit in "#g0ff00" as 0; here the whole text
    // is refused.
    for (const char* bad : {"#g0ff00", "rgb:1/2", "rgb:1/2/3/4", "rgb:12345/0/0", "rgb://1", "#12"})
        EXPECT_FALSE(Color::parseColorText(bad)) << bad;
}

TEST(Color, xtermPaletteExtendsSixteenColours)
{
    const auto p = Color::xterm256Palette(Color::defaultPalette());
    // 16 base colours, a 6x6x6 cube and 24 greys make 256. A cube entry sits at 16 + 36r + 6g + b,
    // so full red is 16 + 180 = 196. The greys start at 8 and rise by 10, ending at 8 + 23 * 10 =
    // 238, or 0xee.
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[15], Color::defaultPalette()[15]);
    EXPECT_EQ(p[16], hex(0x000000));
    EXPECT_EQ(p[21], hex(0x0000ff));
    EXPECT_EQ(p[196], hex(0xff0000));
    EXPECT_EQ(p[231], hex(0xffffff));
    EXPECT_EQ(p[232], hex(0x080808));
    EXPECT_EQ(p[255], hex(0xeeeeee));
}

TEST(Color, labPaletteInterpolatesBetweenTheThemeCorners)
{
    const auto p = Color::lab256Palette(Color::defaultPalette(), std::nullopt, std::nullopt, false);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[16], hex(0x000000));
    EXPECT_EQ(p[21], hex(0x492ee1));
    EXPECT_EQ(p[46], hex(0x25bc24));
    // The pure red corner is the theme's own entry 1, c23621, where the xterm cube has ff0000.
    EXPECT_EQ(p[196], hex(0xc23621));
    EXPECT_EQ(p[231], hex(0xcbcccd));
    EXPECT_EQ(p[232], hex(0x0c0c0c));
    EXPECT_EQ(p[233], hex(0x141515));
    EXPECT_EQ(p[234], hex(0x1b1b1b));
    EXPECT_EQ(p[255], hex(0xc2c3c4));

    const Color white = hex(0xffffff), black = hex(0x000000);
    const auto plain = Color::lab256Palette(Color::defaultPalette(), white, black, false);
    EXPECT_EQ(plain[16], black);
    EXPECT_EQ(plain[231], white);
    // With the same two colours, passing true swaps the ends of the cube: 16 turns white and 231
    // black.
    const auto harmonious = Color::lab256Palette(Color::defaultPalette(), white, black, true);
    EXPECT_EQ(harmonious[16], white);
    EXPECT_EQ(harmonious[231], black);

    // Seven colours are too few for the Lab corners, so the result falls back to the xterm cube
    // and greys, appended straight after them: 7 + 216 + 24 entries.
    const std::vector<Color> seven(Color::defaultPalette().begin(), Color::defaultPalette().begin() + 7);
    EXPECT_EQ(Color::lab256Palette(seven, std::nullopt, std::nullopt, true), Color::xterm256Palette(seven));
    EXPECT_EQ(Color::xterm256Palette(seven).size(), 7u + 216 + 24);
}

TEST(Color, labRoundTripKeepsEveryBuiltInColour)
{
    // The comparison is exact, so the conversion back has to round to the very same 16-bit
    // channels.
    for (const auto* palette : {&Color::defaultPalette(), &Color::tangoPalette(), &Color::vgaPalette(),
                                &Color::xtermPalette(), &Color::mutedPalette()})
        for (const Color& c : *palette)
            EXPECT_EQ(c.toLab().toColor(), c) << c.rgbSpec();
}

TEST(CharSets, designatorsSelectTheirTables)
{
    const auto* dec = CharSets::lookup('0');
    ASSERT_NE(dec, nullptr);
    // Designators that share a set return the same table, so the pointers themselves are compared.
    EXPECT_EQ(CharSets::lookup('2'), dec);
    EXPECT_EQ(dec->size(), 31u);
    EXPECT_EQ(CharSets::lookup('C'), CharSets::lookup('5'));
    EXPECT_EQ(CharSets::lookup('E'), CharSets::lookup('6'));
    EXPECT_EQ(CharSets::lookup('H'), CharSets::lookup('7'));
    EXPECT_EQ(CharSets::lookup('B'), nullptr) << "the United States set translates nothing";
    // A null lookup has two meanings: the set is known but translates nothing, or the designator
    // is unknown. Membership in all() tells them apart, as 'B' and 'J' show.
    EXPECT_TRUE(CharSets::all().contains('B'));
    EXPECT_EQ(CharSets::lookup('J'), nullptr);
    EXPECT_FALSE(CharSets::all().contains('J'));
    EXPECT_EQ(CharSets::lookup('=')->size(), 12u);
    EXPECT_EQ(CharSets::lookup('4')->at(0x7C), "f");
}

TEST(CharSets, translationReplacesOnlyTableBytes)
{
    const auto* dec = CharSets::lookup('0');
    // These three are box-drawing characters: the horizontal line, the vertical line and the upper
    // left corner.
    EXPECT_EQ(CharSets::translate(dec, 'q'), scalar(0x2500));
    EXPECT_EQ(CharSets::translate(dec, 'x'), scalar(0x2502));
    EXPECT_EQ(CharSets::translate(dec, 'l'), scalar(0x250C));
    EXPECT_EQ(CharSets::translate(dec, '_'), "_");
    const auto* uk = CharSets::lookup('A');
    EXPECT_EQ(CharSets::translate(uk, '#'), scalar(0xA3));
    EXPECT_EQ(CharSets::translate(uk, 'a'), "a");
    // A null table stands for a set that translates nothing, so the byte comes back as it is.
    EXPECT_EQ(CharSets::translate(nullptr, '#'), "#");
    EXPECT_EQ(CharSets::translate(dec, 0x7F), "\x7f");
}
