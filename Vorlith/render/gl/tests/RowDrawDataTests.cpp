/*
 * Feeds terminal output through a snapshot into the row builder and checks the draw data that
 * comes out: background cells, glyph cells, decorations, cursor quads and images. Most tests use a
 * memory device, so the atlas texels can be read directly, while the GlFrame test renders the same
 * kind of screen with OpenGL and reads pixels. The builder keeps prepared rows between builds, so
 * tests that build repeatedly depend on the order of their steps. Draw positions have y upwards:
 * in the 48-high view, screen row 0 occupies y 32 to 48.
 */
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/Log.h"

using namespace vorlith;
using vorlith::testing::TerminalRows;

namespace {

// Ten columns of 8 points and three rows of 16 give the 80 x 48 view that geometry() sets, so
// these values have to change together.
constexpr int64_t kCols = 10;
constexpr int64_t kRows = 3;
const RenderColor kBlack{0, 0, 0, 1};

// Cell and view sizes are in points; the scale turns them into pixels, so at scale 2 a cell is 16
// x 32. The same font fills all four slots.
FrameGeometry geometry(double scale = 1)
{
    FrameGeometry g;
    g.cellWidth = 8;
    g.cellHeight = 16;
    g.viewWidth = 80;
    g.viewHeight = 48;
    g.renderingScale = scale;
    auto font = FontLookup::shared().fontNamed("DejaVu Sans Mono", 12);
    g.fonts = {font, font, font, font};
    return g;
}

// The caret is blue and its text white, so cursor quads and the redrawn character can be told
// apart by colour.
SnapshotRenderContext context()
{
    auto c = vorlith::testing::makeContext(kCols, {}, {}, kBlack);
    c.caretColor = {0, 0, 1, 1};
    c.caretTextColor = {1, 1, 1, 1};
    return c;
}

// The device is declared first so that it is destroyed after the builder made with it.
struct Builder {
    MemoryGpuDevice device;
    std::unique_ptr<RowDrawDataBuilder> builder;
    Builder()
    {
        std::string error;
        builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
        // ASSERT cannot be used in a constructor, so a failed make is reported without stopping
        // the test here.
        EXPECT_NE(builder, nullptr) << error;
    }
};

} // namespace

TEST(RowDrawData, backgroundsAndCustomGlyphsOfAKnownScreen)
{
    ASSERT_NE(geometry().fonts[0], nullptr) << "DejaVu Sans Mono is a test font";
    Builder b;
    TerminalRows rows(kCols, kRows);
    // Row 0: two red cells, then a green full block and a box-drawing line.
    rows.feed("\x1b[48;2;255;0;0m  \x1b[0m\x1b[38;2;0;255;0m\xe2\x96\x88\xe2\x94\x80\x1b[0m");
    auto g = geometry();
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), g);
    ASSERT_TRUE(data.frame);
    // Two neighbouring cells with the same background merge into one cell 16 wide.
    ASSERT_EQ(data.frame->backgroundCells.size(), 1u);
    EXPECT_EQ(data.frame->backgroundCells[0], (ColorCell{{0, 32}, {16, 16}, {1, 0, 0, 1}}));
    // Full block then box line, both from the grayscale atlas in the cell's foreground.
    ASSERT_EQ(data.frame->glyphCellsGray.size(), 2u);
    // Glyph cells do not come in column order: the box line of column 3 is first, the full block
    // of column 2 second.
    const auto& line = data.frame->glyphCellsGray[0];
    const auto& block = data.frame->glyphCellsGray[1];
    EXPECT_EQ(line.position, (Float2{24, 32}));
    EXPECT_EQ(line.size, (Float2{8, 16}));
    EXPECT_EQ(block.position, (Float2{16, 32}));
    EXPECT_EQ(block.size, (Float2{8, 16}));
    EXPECT_EQ(block.color, (Float4{0, 1, 0, 1}));
    // The block's atlas texels are fully covered.
    const auto& atlas = b.builder->grayscaleAtlas();
    // Texture coordinates are fractions of the atlas size; multiplying by that size gives back the
    // texel.
    const int64_t x = static_cast<int64_t>(block.texOrigin.x * atlas.size());
    const int64_t y = static_cast<int64_t>(block.texOrigin.y * atlas.size());
    for (int64_t dy = 0; dy < 16; ++dy) {
        for (int64_t dx = 0; dx < 8; ++dx) {
            ASSERT_EQ(atlas.data()[(y + dy) * atlas.size() + x + dx], 255) << dx << "," << dy;
        }
    }
    EXPECT_TRUE(data.frame->decorationCells.empty());
}

TEST(RowDrawData, textGlyphsUnderlinesAndTheirPlacement)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    // AB is underlined in columns 0 and 1, column 2 is a plain space and C is struck through in
    // column 3.
    rows.feed("\x1b[4mAB\x1b[0m \x1b[9mC");
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), geometry());
    ASSERT_TRUE(data.frame);
    ASSERT_EQ(data.frame->glyphCellsGray.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& cell = data.frame->glyphCellsGray[i];
        // The space yields no glyph, so the third glyph, index 2, belongs to column 3 and starts
        // at x = 24.
        const double cellLeft = (i < 2 ? i : 3) * 8.0;
        EXPECT_GE(cell.position.x, cellLeft) << i;
        EXPECT_LE(cell.position.x + cell.size.x, cellLeft + 8) << i;
        EXPECT_GE(cell.position.y, 32) << i;
        EXPECT_LE(cell.position.y + cell.size.y, 48) << i;
        EXPECT_EQ(cell.position.x, std::round(cell.position.x)); // snapped to whole pixels
    }
    // One underline span per cell of AB, one strikethrough span for C.
    ASSERT_EQ(data.frame->decorationCells.size(), 3u);
    EXPECT_EQ(data.frame->decorationCells[0].position.x, 0);
    EXPECT_EQ(data.frame->decorationCells[1].position.x, 8);
    EXPECT_EQ(data.frame->decorationCells[2].position.x, 24);
    // With y upwards, a strikethrough lies above an underline.
    EXPECT_GT(data.frame->decorationCells[2].position.y, data.frame->decorationCells[0].position.y);
    // A space has no ink: remembered and never rasterised again.
    EXPECT_GE(b.builder->permanentEmpty().size(), 1u);
}

TEST(RowDrawData, emojiDrawnInGreysByTheColourFontKeepTheirOwnColours)
{
    // The colour font draws the family as dark silhouettes on a grey tile: no pixel has a hue.
    Builder b;
    TerminalRows rows(kCols, kRows);
    // Three emoji joined by zero-width joiners form one family glyph; after a space comes a single
    // face. The red text colour would show if either were drawn as a tinted mask.
    rows.feed("\x1b[38;2;255;0;0m\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
              "\xf0\x9f\x98\x80");
    auto c = context();
    c.fontLookup = &FontLookup::shared();
    // Computed after the font lookup is set, so that the identity can take it into account.
    c.identity = c.computeIdentity();
    const auto data = b.builder->buildDrawData(rows.snapshot, c, geometry());
    ASSERT_TRUE(data.frame);
    EXPECT_TRUE(data.frame->glyphCellsGray.empty()) << "never a mask tinted in the text colour";
    // Two cells for four emoji: the joined family counts as one glyph.
    ASSERT_EQ(data.frame->glyphCellsColor.size(), 2u);
    const auto& atlas = b.builder->colorAtlas();
    for (const auto& cell : data.frame->glyphCellsColor)
        EXPECT_EQ(cell.color, (Float4{1, 1, 1, 1})) << "drawn as they are";
    // The family's texels hold dark and light greys.
    const auto& family = *std::min_element(data.frame->glyphCellsColor.begin(), data.frame->glyphCellsColor.end(),
                                           [](const auto& l, const auto& r) { return l.position.x < r.position.x; });
    const auto x0 = static_cast<int64_t>(family.texOrigin.x * atlas.size());
    const auto y0 = static_cast<int64_t>(family.texOrigin.y * atlas.size());
    int dark = 0;
    int light = 0;
    const auto w = static_cast<int64_t>(family.texSize.x * atlas.size());
    const auto h = static_cast<int64_t>(family.texSize.y * atlas.size());
    // Guards the counts below against a region that is nearly empty.
    ASSERT_GT(w * h, 50);
    for (int64_t y = y0; y < y0 + h; ++y)
        for (int64_t x = x0; x < x0 + w; ++x) {
            const uint8_t* p = &atlas.data()[static_cast<size_t>((y * atlas.size() + x) * atlas.bytesPerPixel())];
            // Each test adds 0 or 1. Nearly opaque texels alone are counted, which leaves out soft
            // edges, and the three channels share one limit, so their byte order does not matter.
            dark += p[3] > 200 && p[0] < 64 && p[1] < 64 && p[2] < 64;
            light += p[3] > 200 && p[0] > 150 && p[1] > 150 && p[2] > 150;
        }
    EXPECT_GT(dark, 5);
    EXPECT_GT(light, 20);
}

TEST(RowDrawData, scrollingReplacesRowsWithoutPreparingThemAgain)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    rows.feed("one\r\ntwo\r\nthree");
    auto g = geometry();
    auto ctx = context();
    (void)b.builder->buildDrawData(rows.snapshot, ctx, g);
    EXPECT_EQ(b.builder->rowsRebuiltLastBuild(), 3);
    (void)b.builder->buildDrawData(rows.snapshot, ctx, g);
    // Nothing changed, so all three rows come from the cache.
    EXPECT_EQ(b.builder->rowsRebuiltLastBuild(), 0);
    rows.feed("\r\nfour"); // scrolls by one line: only the new line is prepared
    const auto data = b.builder->buildDrawData(rows.snapshot, ctx, g);
    // "two" and "three" are found again although their screen rows changed, so a prepared row
    // cannot depend on where it is shown.
    EXPECT_EQ(b.builder->rowsRebuiltLastBuild(), 1);
    // The row that scrolled away has left the cache, which therefore does not grow with the
    // scrollback.
    EXPECT_EQ(b.builder->rowCacheCount(), 3u);
    // "two" moved from screen row 1 to row 0: its glyphs sit in the top band.
    ASSERT_TRUE(data.frame);
    EXPECT_GE(data.frame->glyphCellsGray.front().position.y, 32);
    // A change of the cell size prepares every row again.
    g.cellHeight = 17;
    g.viewHeight = 51;
    (void)b.builder->buildDrawData(rows.snapshot, ctx, g);
    EXPECT_EQ(b.builder->rowsRebuiltLastBuild(), 3);
}

TEST(RowDrawData, cursorShapesByStyleAndFocus)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    rows.feed("ab");
    // The expected quads are in pixels, listed in the order they are emitted. For an unfocused
    // block these are the bottom, top, left and right edges; the sides run between the other two,
    // so corners are not painted twice. An edge is 3 pixels at scale 2 and 1 pixel at scale 0.5.
    struct Case {
        CursorStyle style;
        bool focus;
        double scale;
        std::vector<PlainQuad> quads;
    };
    // Cursor at column 2 of screen row 0; at scale 2 the cell is 16 x 32 px, row band 64..96.
    const Case cases[] = {
        {CursorStyle::steadyUnderline, true, 2, {{{32, 64}, {48, 68}}}},
        {CursorStyle::steadyBar, true, 2, {{{32, 64}, {36, 96}}}},
        {CursorStyle::steadyBlock,
         false,
         2,
         {{{32, 64}, {48, 67}}, {{32, 93}, {48, 96}}, {{32, 67}, {35, 93}}, {{45, 67}, {48, 93}}}},
        {CursorStyle::steadyBlock,
         false,
         0.5,
         {{{8, 16}, {12, 17}}, {{8, 23}, {12, 24}}, {{8, 17}, {9, 23}}, {{11, 17}, {12, 23}}}},
    };
    for (const auto& c : cases) {
        rows.snapshot.cursorStyle = c.style;
        auto g = geometry(c.scale);
        g.cursorHasFocus = c.focus;
        const auto data = b.builder->buildDrawData(rows.snapshot, context(), g);
        // A quad is two triangles, six vertices.
        ASSERT_EQ(data.cursorColorVertices.size(), c.quads.size() * 6) << int(c.style) << " " << c.scale;
        for (size_t q = 0; q < c.quads.size(); ++q) {
            // Vertex 0 is the low corner of a quad and vertex 4 the high corner, which together
            // fix the whole rectangle.
            EXPECT_EQ(data.cursorColorVertices[q * 6].position, c.quads[q].lo) << q;
            EXPECT_EQ(data.cursorColorVertices[q * 6 + 4].position, c.quads[q].hi) << q;
            EXPECT_EQ(data.cursorColorVertices[q * 6].color, (Float4{0, 0, 1, 1}));
        }
        // The cursor stands on the blank cell after "ab", so there is no character to redraw.
        EXPECT_TRUE(data.cursorGlyphVerticesGray.empty());
    }
    // A blinking cursor in its hidden phase draws nothing; a steady one always draws.
    rows.snapshot.cursorStyle = CursorStyle::blinkBar;
    // The phase stays off for the next build too, which shows that a steady style ignores it.
    b.builder->cursorBlinkOn = false;
    EXPECT_TRUE(b.builder->buildDrawData(rows.snapshot, context(), geometry()).cursorColorVertices.empty());
    rows.snapshot.cursorStyle = CursorStyle::steadyBar;
    EXPECT_EQ(b.builder->buildDrawData(rows.snapshot, context(), geometry()).cursorColorVertices.size(), 6u);
}

TEST(RowDrawData, blockCursorRedrawsTheCharacterUnderIt)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    rows.feed("ab\x1b[D"); // cursor on b
    rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), geometry());
    ASSERT_EQ(data.cursorColorVertices.size(), 6u);
    // The character is drawn again over the block in the caret's text colour. Its quad has to stay
    // within column 1, x 8 to 16, or it would spill onto the neighbouring cells.
    ASSERT_EQ(data.cursorGlyphVerticesGray.size(), 6u);
    for (const auto& v : data.cursorGlyphVerticesGray) {
        EXPECT_GE(v.position.x, 8);
        EXPECT_LE(v.position.x, 16);
        EXPECT_EQ(v.color, (Float4{1, 1, 1, 1}));
    }
}

TEST(RowDrawData, kittyImagesWhoseBytesDoNotMatchTheirSizeAreNotDrawn)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    rows.feed("x");
    auto& kitty = rows.snapshot.kittyGraphics;
    KittyGraphicsRenderImage good;
    good.imageId = 1;
    good.width = 2;
    good.height = 2;
    // 2 x 2 pixels of 4 bytes make 16, the length that the size calls for.
    good.rgba = std::make_shared<std::vector<uint8_t>>(16, 255);
    KittyGraphicsRenderImage bad = good;
    bad.imageId = 2;
    bad.rgba = std::make_shared<std::vector<uint8_t>>(15, 255); // one byte short
    kitty.imagesById = {{1, good}, {2, bad}};
    KittyGraphicsRenderPlacement placement;
    // Both placements share source and geometry and differ in the image id alone, so the missing
    // draw can be put down to the byte count.
    placement.imageId = 1;
    placement.visibleSource = {0, 0, 2, 2};
    placement.geometry = {0, 0, 1, 1};
    kitty.placements.push_back(placement);
    placement.imageId = 2;
    kitty.placements.push_back(placement);
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), geometry());
    ASSERT_TRUE(data.frame);
    // The short image is skipped and the good one still drawn, so one bad image does not cost the
    // frame its others.
    ASSERT_EQ(data.frame->overImageDraws.size(), 1u);
    EXPECT_EQ(data.frame->overImageDraws[0].texture->width(), 2);
}

TEST(RowDrawData, perRowModeKeepsPreparedRowsAndOnlyReplacesThem)
{
    Builder b;
    TerminalRows rows(kCols, kRows);
    rows.feed("\x1b[48;2;0;0;255mhi");
    auto g = geometry();
    (void)b.builder->buildDrawData(rows.snapshot, context(), g);
    // The first build ran in the default mode. Switching the mode must reuse those prepared rows,
    // which is why none are rebuilt below.
    g.bufferingMode = MetalBufferingMode::perRowPersistent;
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), g);
    EXPECT_EQ(b.builder->rowsRebuiltLastBuild(), 0);
    EXPECT_FALSE(data.frame);
    ASSERT_EQ(data.rows.size(), 3u);
    // Both letters share the blue background, so row 0 holds one merged record and its buffer is
    // exactly one ColorCell long.
    EXPECT_EQ(data.rows[0].backgroundCount, 1);
    ASSERT_NE(data.rows[0].backgroundBuffer, nullptr);
    EXPECT_EQ(data.rows[0].backgroundBuffer->length(), sizeof(ColorCell));
}

TEST(GlFrame, backgroundsColoursAndBlockGlyphsDrawnPixelExact)
{
    std::string error;
    auto renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
    ASSERT_NE(renderer, nullptr) << error;
    renderer->waitForCompletionAfterCommit = true;
    // The text fed in ends by hiding the cursor, which would otherwise cover the cell after the
    // last block.
    TerminalRows rows(kCols, kRows);
    // Row 0: a red cell, a green full block, a blue lower half block (U+2584) on yellow.
    rows.feed("\x1b[48;2;255;0;0m \x1b[0m\x1b[38;2;0;255;0m\xe2\x96\x88\x1b[38;2;0;0;255;48;2;255;255;0m"
              "\xe2\x96\x84\x1b[0m\x1b[?25l");
    // Both buffering modes have to give the same pixels for the same snapshot.
    for (auto mode : {MetalBufferingMode::perFrameAggregated, MetalBufferingMode::perRowPersistent}) {
        auto g = geometry();
        g.bufferingMode = mode;
        ASSERT_TRUE(renderer->draw(rows.snapshot, context(), g));
        const auto pixels = renderer->readPixels();
        ASSERT_EQ(pixels.size(), 80u * 48 * 4);
        auto at = [&](int x, int y) {
            // The read-back starts with the top row, so screen row 0 is y 0 to 15 here, unlike in
            // the draw positions.
            const size_t i = (static_cast<size_t>(y) * 80 + x) * 4;
            return std::array<int, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
        };
        using P = std::array<int, 4>;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(at(x, y), (P{255, 0, 0, 255})) << x << "," << y;
                ASSERT_EQ(at(8 + x, y), (P{0, 255, 0, 255})) << x << "," << y;
                // The lower half block leaves the upper 8 pixel rows in the yellow background and
                // fills the lower 8 with blue.
                ASSERT_EQ(at(16 + x, y), (y < 8 ? P{255, 255, 0, 255} : P{0, 0, 255, 255})) << x << "," << y;
            }
        }
        // A cell nothing was written to, in column 5 of row 1, shows the black background.
        EXPECT_EQ(at(40, 30), (P{0, 0, 0, 255}));
    }
}

TEST(RowDrawData, aWorkingSetLargerThanTheAtlasBuildsSixTimesThenSkipsGlyphs)
{
    // The limit has to be set while the builder makes its atlases. It is removed straight
    // afterwards so that other tests get the usual size.
    setenv("VORLITH_ATLAS_MAX", "256", 1);
    Builder b;
    unsetenv("VORLITH_ATLAS_MAX");
    std::vector<std::string> log;
    // Installed after construction, so it collects the messages of this one frame. It refers to a
    // local vector and has to be removed before that goes out of scope.
    corvane::setSystemLogSink([&](std::string_view line) { log.emplace_back(line); });
    TerminalRows rows(kCols, kRows);
    // Thirty different characters, so no two cells can share a glyph in the atlas; the cursor is
    // hidden and adds none.
    rows.feed("\x1b[?25lABCDEFGHIJ\r\nKLMNOPQRST\r\nUVWXYZabcd");
    auto g = geometry(6); // glyphs of some 40 x 55 pixels: fewer than 30 fit in 256 x 256
    g.viewWidth = 80;
    const auto data = b.builder->buildDrawData(rows.snapshot, context(), g);
    corvane::setSystemLogSink({});
    // One first build and five rebuilds, matching the "5/5" in the log. The limit is what stops a
    // frame that can never fit from being rebuilt without end.
    EXPECT_EQ(b.builder->buildPassesLastFrame(), 6);
    // Freezing must end with the frame, otherwise later frames could neither grow nor reset their
    // atlases.
    EXPECT_FALSE(b.builder->grayscaleAtlas().frozen);
    EXPECT_FALSE(b.builder->colorAtlas().frozen);
    auto logged = [&](std::string_view text) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("rebuild pass 5/5"));
    EXPECT_TRUE(logged("glyph working set exceeds max atlas capacity; some glyphs will be skipped this frame"));
    EXPECT_TRUE(logged("glyph atlas (grayscale) frozen and full"));
    ASSERT_TRUE(data.frame);
    // Some glyphs are drawn and some left out: the frame is incomplete, but it is not empty.
    EXPECT_GT(data.frame->glyphCellsGray.size(), 0u);
    EXPECT_LT(data.frame->glyphCellsGray.size(), 30u);
}
