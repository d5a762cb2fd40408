/*
 * Rasterizes single glyphs from installed fonts and inspects the resulting bitmaps. A font found
 * through the shared lookup supplies a glyph index and its bounds, the rasterizer turns these into
 * a four-byte-per-pixel bitmap or an empty result, and the tests read size, bearing and pixel
 * values. Outline glyphs are expected as white coverage, emoji as colour. The result kind is
 * asserted before the bitmap is dereferenced, since an empty result is a normal outcome.
 */
#include "TestFonts.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/GlyphRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorlith;

namespace {

QRectF pixelBox(const Font& font, uint32_t glyph) { return font.glyphBounds(glyph); }

// Counts pixels with any alpha at all, so faint edge pixels weigh as much as solid ones.
int coveredPixels(const GlyphBitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            n += b.alphaAt(x, y) ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST(GlyphRasterizer, bitmapSizeAndBearingFollowTheBoxOnWholePixels)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 16);
    ASSERT_TRUE(mono);
    GlyphRasterizer rasterizer;
    const auto glyph = static_cast<uint16_t>(mono->glyphForCodePoint('H'));
    // Edges round outwards: x runs from 0.3 to 5.5 and covers pixels 0 to 6, y from -2.6 to 6.5
    // and covers -3 to 7. That gives 6 x 10 pixels, with the bearing at the rounded left and top.
    const auto r = rasterizer.rasterize(*mono, glyph, QRectF(0.3, -2.6, 5.2, 9.1));
    ASSERT_EQ(r.kind, GlyphRasterizationResult::Kind::bitmap);
    EXPECT_EQ(r.bitmap->width, 6);
    EXPECT_EQ(r.bitmap->height, 10);
    EXPECT_EQ(r.bitmap->bearing, QPointF(0, -3));
    EXPECT_EQ(r.bitmap->pixels.size(), 6u * 10u * 4u);

    // The box from 0.5 to 0.9 is narrower than a pixel but must still get one column, not round
    // away to nothing.
    const auto thin = rasterizer.rasterize(*mono, glyph, QRectF(0.5, 0, 0.4, 3));
    ASSERT_EQ(thin.kind, GlyphRasterizationResult::Kind::bitmap);
    EXPECT_EQ(thin.bitmap->width, 1);

    const auto space = static_cast<uint16_t>(mono->glyphForCodePoint(' '));
    // A space has no ink, and a box without width has no area; both are reported as empty, not as
    // a failure.
    EXPECT_EQ(rasterizer.rasterize(*mono, space, mono->glyphBounds(space)).kind, GlyphRasterizationResult::Kind::empty);
    EXPECT_EQ(rasterizer.rasterize(*mono, glyph, QRectF(0, 0, 0, 5)).kind, GlyphRasterizationResult::Kind::empty);
}

TEST(GlyphRasterizer, outlineGlyphsAreWhiteCoverageWithinTheirBox)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 32);
    ASSERT_TRUE(mono);
    GlyphRasterizer rasterizer;
    const auto glyph = static_cast<uint16_t>(mono->glyphForCodePoint('H'));
    const QRectF box = pixelBox(*mono, glyph);
    const auto r = rasterizer.rasterize(*mono, glyph, box);
    ASSERT_EQ(r.kind, GlyphRasterizationResult::Kind::bitmap);
    const GlyphBitmap& b = *r.bitmap;
    EXPECT_FALSE(b.isColor);
    // H: both stems are solid from top to bottom, the middle of the crossbar row is solid, and the
    // space between the stems above the bar is empty.
    EXPECT_EQ(b.alphaAt(1, b.height / 4), 255);
    // One pixel in from the edge avoids the outermost column, which may be only partly covered.
    EXPECT_EQ(b.alphaAt(b.width - 2, b.height / 4), 255);
    EXPECT_EQ(b.alphaAt(b.width / 2, b.height / 4), 0);
    EXPECT_GT(coveredPixels(b), b.width * b.height / 4);
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
        // Colour bytes equal to alpha are what white looks like when premultiplied.
        ASSERT_EQ(b.pixels[i], b.pixels[i + 3]);
        ASSERT_EQ(b.pixels[i + 1], b.pixels[i + 3]);
    }

    // Smoothing adds ink only at partly covered pixels.
    GlyphRasterizer plain;
    // The other rasterizer keeps its default setting, which the comparison below relies on being
    // smoothed.
    plain.fontSmoothing = false;
    const auto unsmoothed = plain.rasterize(*mono, static_cast<uint16_t>(mono->glyphForCodePoint('O')),
                                            pixelBox(*mono, mono->glyphForCodePoint('O')));
    const auto smoothed = rasterizer.rasterize(*mono, static_cast<uint16_t>(mono->glyphForCodePoint('O')),
                                               pixelBox(*mono, mono->glyphForCodePoint('O')));
    ASSERT_TRUE(unsmoothed.bitmap && smoothed.bitmap);
    bool darker = false;
    // Starting at 3 in steps of 4 visits the alpha bytes. Both bitmaps come from the same box, so
    // one index serves both.
    for (std::size_t i = 3; i < unsmoothed.bitmap->pixels.size(); i += 4) {
        const int a = unsmoothed.bitmap->pixels[i];
        const int s = smoothed.bitmap->pixels[i];
        ASSERT_GE(s, a);
        if (a == 0 || a == 255) {
            ASSERT_EQ(s, a);
        }
        darker |= s > a;
    }
    // Without this, smoothing that changed nothing would satisfy the checks in the loop.
    EXPECT_TRUE(darker);
}

TEST(GlyphRasterizer, colourEmojiKeepTheirColourScaledToTheFontSize)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 32);
    ASSERT_TRUE(mono);
    const FontPtr emoji = FontLookup::shared().fallbackFont(*mono, U"\U0001F600");
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->isScaledBitmap());
    const auto glyph = static_cast<uint16_t>(emoji->glyphForCodePoint(0x1F600));
    ASSERT_NE(glyph, 0);
    const QRectF box = emoji->glyphBounds(glyph);
    // At font size 32 the emoji should be roughly as wide as the size, hence the bounds of 24 and
    // 45.
    EXPECT_GT(box.width(), 24);
    EXPECT_LT(box.width(), 45) << "extents scale with the size, not the bitmap strike";
    GlyphRasterizer rasterizer;
    const auto r = rasterizer.rasterize(*emoji, glyph, box);
    ASSERT_EQ(r.kind, GlyphRasterizationResult::Kind::bitmap);
    EXPECT_TRUE(r.bitmap->isColor);
    EXPECT_GT(coveredPixels(*r.bitmap), r.bitmap->width * r.bitmap->height / 2);
    // The face is opaque yellow: red and green high, blue low.
    bool yellow = false;
    for (std::size_t i = 0; i < r.bitmap->pixels.size(); i += 4) {
        // The bytes are in blue, green, red, alpha order. One matching pixel is enough, as eyes,
        // mouth and edges have other colours.
        const auto* p = &r.bitmap->pixels[i];
        yellow |= p[3] == 255 && p[2] > 200 && p[1] > 150 && p[0] < 100;
    }
    EXPECT_TRUE(yellow);
}
