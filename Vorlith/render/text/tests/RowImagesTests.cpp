/*
 * Checks how image strips attached to a terminal row are placed and validated, and how a
 * right-to-left row reports its cell order. Placement turns a strip's size and column into a
 * rectangle in points plus the part of its pixels to show. The pixel check compares the byte count
 * with the claimed size and line length before the pixels are accepted.
 */
#include "Vorlith/render/text/RowImages.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

TEST(RowImagesTest, stripsAreClampedToTheirRowAndCutNotSqueezed)
{
    // Ten columns of 8 points, cells 16 high; strips of 2 pixels per point.
    struct Case {
        int64_t pixelWidth, pixelHeight, column;
        // Column, width and height in points, then the pixels to show. For {40, 16, 7} three
        // columns remain, so 3 * 8 = 24 of 40 points are visible, taken from 48 of 80 pixels.
        std::optional<RowImageRect> expected;
    } cases[] = {
        {24, 16, 2, RowImageRect{2, 24, 16, 48, 32}},  // fits
        {40, 16, 7, RowImageRect{7, 24, 16, 48, 32}},  // the last three columns show
        {80, 20, 0, RowImageRect{0, 80, 16, 160, 32}}, // one cell high at most
        {10, 16, 9, RowImageRect{9, 8, 16, 16, 32}},   // 8 of 10 points: 16 of 20 pixels
        {24, 16, 10, std::nullopt},                    // past the last column
        {24, 16, -1, std::nullopt},
        {0, 16, 0, std::nullopt},
        {24, -3, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const SnapshotImage image{nullptr, c.pixelWidth, c.pixelHeight, c.column};
        // Twice the strip's size in each direction, with four bytes for each pixel. The data
        // pointers are null because placement is tested on sizes alone.
        const TerminalViewImagePixels pixels{nullptr, c.pixelWidth * 2, c.pixelHeight * 2, c.pixelWidth * 8, 0};
        EXPECT_EQ(rowImageRect(image, pixels, 8, 16, 10), c.expected) << c.pixelWidth << " at " << c.column;
    }
}

TEST(RowImagesTest, pixelsThatDoNotHoldTheirSizeAreRefused)
{
    struct Case {
        // The bytes needed are bytesPerLine * (height - 1) + width * 4. With lines of 12 bytes
        // that is 24 + 8 = 32, so 32 is accepted and 31 is refused.
        size_t bytes;
        int64_t width, height, bytesPerLine;
        bool accepted;
    } cases[] = {
        {2 * 3 * 4, 2, 3, 8, true},    {2 * 3 * 4 - 1, 2, 3, 8, false},
        {12 * 2 + 8, 2, 3, 12, true},                        // padded lines; the last needs only its pixels
        {12 * 2 + 7, 2, 3, 12, false}, {64, 2, 3, 4, false}, // lines shorter than their pixels
        {0, 0, 3, 0, false},           {16, 2, 0, 8, false},
    };
    for (const auto& c : cases) {
        auto strip = std::make_shared<PixelStrip>(std::vector<uint8_t>(c.bytes), c.width, c.height, 8, 8, 0);
        // Reports a line length of the test's choosing over an ordinary strip. It shares ownership
        // of the strip so that the pixel data lives as long as the image.
        struct Padded final : TerminalViewImage {
            Padded(std::shared_ptr<PixelStrip> s, int64_t bpl) : TerminalViewImage(8, 8, 0), strip(s), bpl(bpl) {}
            std::optional<TerminalViewImagePixels> pixels() const override
            {
                auto p = *strip->pixels();
                p.bytesPerLine = bpl;
                return p;
            }
            std::shared_ptr<PixelStrip> strip;
            int64_t bpl;
        };
        const SnapshotImage image{std::make_shared<Padded>(strip, c.bytesPerLine), 8, 8, 0};
        EXPECT_EQ(checkedImagePixels(image).has_value(), c.accepted) << c.bytes << " bytes, " << c.bytesPerLine;
    }
    // An image without a strip gives an empty result, just like one whose strip has no pixels.
    EXPECT_FALSE(checkedImagePixels(SnapshotImage{nullptr, 8, 8, 0}));
    EXPECT_FALSE(checkedImagePixels(SnapshotImage{std::make_shared<TerminalViewImage>(8, 8, 0), 8, 8, 0}))
        << "a strip without pixels";
}

TEST(RowImagesTest, aRightToLeftRowListsItsCellsInVisualOrder)
{
    TerminalRows rows(12, 2);
    rows.feed("\x1b[2 k\x1b[?2501lab"); // right-to-left without autodetection: "ab" at the right edge
    const auto cells = bidiVisualCells(rows.row(0));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 12u);
    // Indexed by visual column: two letters in twelve columns start at 12 - 2 = 10, and "a" still
    // comes before "b".
    EXPECT_EQ((*cells)[10].logicalCol, 0);
    EXPECT_EQ((*cells)[11].logicalCol, 1);
    EXPECT_FALSE(bidiVisualCells(rows.row(1))) << "a row in logical order";
}
