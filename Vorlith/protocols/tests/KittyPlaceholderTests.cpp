#include "Vorlith/protocols/kitty/KittyPlaceholders.h"
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"
#include "Vorlith/unicode/Utf8.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::KittyFixture;
using Color = Attribute::Color;

std::string placeholder(std::initializer_list<uint32_t> diacritics = {})
{
    std::string text;
    appendUtf8(text, kittyPlaceholderCharacter);
    for (const uint32_t d : diacritics)
        appendUtf8(text, d);
    return text;
}

TEST(KittyPlaceholders, diacriticTable)
{
    const auto& table = kittyPlaceholderDiacritics();
    EXPECT_EQ(table.size(), 297u);
    EXPECT_EQ(table.at(0x0305), 0);
    EXPECT_EQ(table.at(0x030D), 1);
    EXPECT_EQ(table.at(0x0312), 4);
    EXPECT_EQ(table.at(0x1D242), 294);
    EXPECT_EQ(table.at(0x1D244), 296);
}

TEST(KittyPlaceholders, cellsDecodeAndInherit)
{
    const Color red = Color::trueColor(0, 0, 42);
    const std::optional<Color> noUnderline;
    EXPECT_FALSE(KittyPlaceholderCell::decode("x", 0, 0, red, noUnderline, std::nullopt));

    const auto lone = KittyPlaceholderCell::decode(placeholder(), 0, 0, red, noUnderline, std::nullopt);
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->imageId, 42u);
    EXPECT_EQ(lone->placeholderRow, 0);
    EXPECT_EQ(lone->placeholderCol, 0);

    // Row 2, column 5, then bare cells continue the row while the colours stay.
    auto cell = KittyPlaceholderCell::decode(placeholder({0x030E, 0x0350}), 3, 0, red, Color::ansi256(7), std::nullopt);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->placeholderCol, 12); // U+0350 is value 12
    EXPECT_EQ(cell->placementId, 7u);
    std::vector<int64_t> columns;
    for (int64_t c = 1; c <= 3; ++c) {
        cell = KittyPlaceholderCell::decode(placeholder(), 3, c, red, Color::ansi256(7), cell, red,
                                            std::optional<std::optional<Color>>(Color::ansi256(7)));
        columns.push_back(cell->placeholderCol);
        EXPECT_EQ(cell->placeholderRow, 2);
    }
    EXPECT_EQ(columns, (std::vector<int64_t>{13, 14, 15}));
    const auto other = KittyPlaceholderCell::decode(placeholder(), 3, 4, Color::ansi256(1), Color::ansi256(7), cell,
                                                    red, std::optional<std::optional<Color>>(Color::ansi256(7)));
    EXPECT_EQ(other->placeholderRow, 0);
    EXPECT_EQ(other->placeholderCol, 0);

    // The third diacritic is the id's high byte; above 255 it is clamped in the id only.
    const auto high = KittyPlaceholderCell::decode(placeholder({0x0305, 0x0305, 0x1D244}), 0, 0, red, noUnderline,
                                                   std::nullopt);
    EXPECT_EQ(high->msb, 296);
    EXPECT_EQ(high->imageId, (255u << 24) | 42u);
}

TEST(KittyPlaceholders, cellsOfThePageBecomeImagePieces)
{
    KittyFixture f(20, 6);
    f.transmit(1, 200, 100);
    f.apc("a=p,i=1,U=1,c=4,r=4,q=2");
    // Four rows of placeholder cells in the image's colour (id 1) from the top-left corner.
    feed(f.terminal, "\x1b[H\x1b[38;5;1m");
    const uint32_t rowMarks[] = {0x0305, 0x030D, 0x030E, 0x0310};
    for (int r = 0; r < 4; ++r)
        feed(f.terminal, placeholder({rowMarks[r]}) + placeholder() + placeholder() + placeholder() + "\r\n");
    f.terminal.terminalLock.lock();
    const auto snapshot = f.terminal.kittyGraphicsRenderSnapshot();
    const auto pieces = kittyPlaceholderPlacements(f.terminal, snapshot, 10, 20);
    f.terminal.terminalLock.unlock();
    // 200 × 100 in a 40 × 80 box: scale 0.2, 40 × 20, centred at y 30: rows 1 and 2 only.
    ASSERT_EQ(pieces.size(), 8u);
    EXPECT_EQ(pieces[0].destination, (TerminalKittyPlaceholderRect{0, 30, 10, 10}));
    EXPECT_EQ(pieces[0].source, (TerminalKittyPlaceholderRect{0, 0, 50, 50}));
    EXPECT_EQ(pieces[4].destination, (TerminalKittyPlaceholderRect{0, 40, 10, 10}));
    EXPECT_EQ(pieces[7].source, (TerminalKittyPlaceholderRect{150, 50, 50, 50}));
    EXPECT_EQ(pieces[0].token, snapshot.placements.front().token);
    // A cell naming another placement of the image shows nothing, and the bare cells after it
    // no longer continue its row: row 1 is gone.
    feed(f.terminal, "\x1b[H\x1b[58;5;9m" + placeholder() + "\x1b[2;1H" + placeholder({0x030D}));
    f.terminal.terminalLock.lock();
    const auto changed = kittyPlaceholderPlacements(f.terminal, f.terminal.kittyGraphicsRenderSnapshot(), 10, 20);
    f.terminal.terminalLock.unlock();
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[0].destination, (TerminalKittyPlaceholderRect{0, 40, 10, 10}));
}

} // namespace
} // namespace vorlith
