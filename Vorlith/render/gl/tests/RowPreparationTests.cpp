// Row preparation: the plain-text way against the general way, right-to-left rows, inline image
// strips and fallback glyph placement, with frames compared against the CPU path.

#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <set>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// Cell size in points. drawBoth draws at scale 1, where a point is a pixel, so inkOf can divide a
// pixel x by cellW to get its column.
constexpr double cellW = 8;
constexpr double cellH = 16;
// Has to be black: inkOf takes any pixel with a non-zero colour channel as ink, so with another
// background the whole frame would count.
const RenderColor kOpaqueBackground{0, 0, 0, 1};

// Takes the fonts from the context, so a change to context.fonts has to come before this call;
// otherwise the geometry and the context would hold different fonts.
FrameGeometry geometryFor(const SnapshotRenderContext& context, int64_t cols, int64_t rows, double scale = 1)
{
    FrameGeometry g;
    g.cellWidth = cellW;
    g.cellHeight = cellH;
    g.viewWidth = static_cast<double>(cols) * cellW;
    g.viewHeight = static_cast<double>(rows) * cellH;
    g.renderingScale = scale;
    g.fonts = context.fonts;
    return g;
}

// Sets no scale, so its frames can be compared with GL frames only while geometryFor is left at
// scale 1.
CoreGraphicsFrameGeometry cpuGeometryFor(int64_t cols, int64_t rows)
{
    CoreGraphicsFrameGeometry g;
    g.viewSize = QSizeF(static_cast<double>(cols) * cellW, static_cast<double>(rows) * cellH);
    g.cellSize = QSizeF(cellW, cellH);
    return g;
}

// DejaVu Sans Mono in its four styles without its layout tables: plain fonts.
const std::array<FontPtr, 4>& plainFonts()
{
    // Built once on first use, so all callers share the same font objects. Index 0 is the regular
    // face, the one unstyled text is drawn with.
    static const std::array<FontPtr, 4> fonts = [] {
        std::array<FontPtr, 4> out;
        const char* const files[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                                     "DejaVuSansMono-BoldOblique.ttf"};
        for (size_t i = 0; i < 4; ++i)
            out[i] = FontLookup::shared().fontForFile(
                testfonts::fontWithout(std::string("/usr/share/fonts/truetype/dejavu/") + files[i],
                                       {"GPOS", "GSUB", "GDEF"}, std::string("plain-") + files[i]),
                0, 12);
        return out;
    }();
    return fonts;
}

// makeContext worked out the identity for the fonts it chose itself, so it is computed again once
// they are replaced. The tests that change a font or the fallback provider do the same.
SnapshotRenderContext plainContext(int64_t cols, const SnapshotSelectionState& selection = {})
{
    auto context = makeContext(cols, {}, selection);
    context.fonts = plainFonts();
    context.identity = context.computeIdentity();
    return context;
}

// Records a failed make as a test failure and still returns the null pointer, as gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::unique_ptr<RowDrawDataBuilder> makeBuilder(GpuDevice& device)
{
    std::string error;
    auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
    EXPECT_NE(builder, nullptr) << error;
    return builder;
}

// Box, block and powerline lists are not compared but have to be empty on both sides. This suits
// rows of ordinary text alone: a row with such characters fails here even if both ways agree.
void expectSameRecords(const PreparedRow& a, const PreparedRow& b)
{
    EXPECT_EQ(a.renderMode, b.renderMode);
    EXPECT_EQ(a.backgrounds, b.backgrounds);
    EXPECT_EQ(a.glyphs, b.glyphs);
    EXPECT_EQ(a.decorations, b.decorations);
    EXPECT_EQ(a.images, b.images);
    EXPECT_TRUE(a.boxDrawings.empty() && b.boxDrawings.empty() && a.blockElements.empty() && b.blockElements.empty()
                && a.powerlineGlyphs.empty() && b.powerlineGlyphs.empty());
}

// Both paths' frames as premultiplied R G B A bytes, top row first, over the opaque background.
struct Frames {
    std::vector<uint8_t> gl;
    std::vector<uint8_t> cpu;
    int width = 0;
    int height = 0;
};

// Draws one snapshot with the given GL renderer and with a fresh CPU renderer, and brings both to
// the same byte layout. The CPU image is painted over a fill of the context's background, so
// pixels it leaves transparent take that colour instead of staying zero.
Frames drawBoth(GlTerminalRenderer& renderer, const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                int64_t cols, int64_t rows)
{
    Frames f;
    f.width = static_cast<int>(static_cast<double>(cols) * cellW);
    f.height = static_cast<int>(static_cast<double>(rows) * cellH);
    EXPECT_TRUE(renderer.draw(snapshot, context, geometryFor(context, cols, rows)));
    f.gl = renderer.readPixels();
    CoreGraphicsRenderer cpu(FontLookup::shared());
    const QImage drawn = cpu.captureFrame(snapshot, context, cpuGeometryFor(cols, rows));
    // This format stores its bytes as R, G, B, A whatever the machine's byte order, which the
    // byte-wise comparison with readPixels depends on.
    QImage over(f.width, f.height, QImage::Format_RGBA8888_Premultiplied);
    over.fill(context.effectiveBackgroundColor.toQColor());
    {
        // The inner block ends the painter, so that the drawing is finished before the scan lines
        // are read below.
        QPainter painter(&over);
        painter.drawImage(0, 0, drawn);
    }
    for (int y = 0; y < f.height; ++y)
        f.cpu.insert(f.cpu.end(), over.constScanLine(y), over.constScanLine(y) + static_cast<ptrdiff_t>(f.width) * 4);
    return f;
}

// The columns and pixel rows holding anything other than the background.
struct Ink {
    std::set<int> columns;
    // Starts as an empty range: without ink, left stays INT32_MAX and right stays -1. Two blank
    // frames would thus have equal edges, so a test also has to check the columns or that right is
    // not negative.
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

// Alpha is ignored, as the background itself is opaque. A pixel at x 85 counts for column 85 / 8 =
// 10, and a single faint pixel is enough to mark a column.
Ink inkOf(const std::vector<uint8_t>& pixels, int width, int height)
{
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4;
            if (pixels[i] + pixels[i + 1] + pixels[i + 2] == 0)
                continue;
            ink.columns.insert(x / static_cast<int>(cellW));
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

class GlRowFrames : public ::testing::Test {
protected:
    // If the ASSERT fails, gtest does not run the test body, so the tests can use renderer without
    // checking it again.
    void SetUp() override
    {
        std::string error;
        renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
        ASSERT_NE(renderer, nullptr) << error;
        // drawBoth reads the pixels back right after draw, so the frame has to be complete when
        // draw returns.
        renderer->waitForCompletionAfterCommit = true;
    }
    std::unique_ptr<GlTerminalRenderer> renderer;
};

} // namespace

TEST(PlainRowPreparation, bothWaysGiveTheSameRecordsForAPlainRow)
{
    // Each screen brings in different styles, in text the plain way can still take. The last is
    // only spaces on a coloured background, which is why the final check of the loop accepts
    // backgrounds without glyphs.
    const char* const screens[] = {
        "plain text 0123 !~",
        "\x1b[38;2;10;200;30;48;2;1;2;3mcoloured\x1b[0m tail",
        "\x1b[31;42mpalette\x1b[0m \x1b[2mdim\x1b[0m \x1b[7minverse",
        "\x1b[1mbold\x1b[0;3mitalic\x1b[0;1;3mboth",
        "\x1b[4msingle\x1b[0m \x1b[4:2mdouble\x1b[0m \x1b[4:3mcurly\x1b[0m \x1b[4:4mdots",
        "\x1b[9mstruck\x1b[0m \x1b[4;58;2;255;0;0mred line",
        "\x1b[44m      \x1b[0m",
    };
    SnapshotSelectionState selection;
    selection.active = true;
    selection.start = {2, 0};
    selection.end = {5, 0};
    for (const char* screen : screens) {
        for (const bool selected : {false, true}) {
            for (const double scale : {1.0, 2.0}) {
                SCOPED_TRACE(::testing::Message() << screen << (selected ? " selected" : "") << " at " << scale);
                TerminalRows rows(30, 1);
                rows.feed(screen);
                const auto context = plainContext(30, selected ? selection : SnapshotSelectionState{});
                const auto g = geometryFor(context, 30, 1, scale);
                // Both builders get the same snapshot, so one token finds the prepared row in each
                // of them.
                const uint64_t token = *rows.row().sourceIdentityToken;
                // New devices and builders each time round, so both rows are prepared afresh and
                // the counters below describe this build alone. The flag has to be cleared before
                // the general builder's first build.
                MemoryGpuDevice plainDevice, generalDevice;
                auto plain = makeBuilder(plainDevice);
                auto general = makeBuilder(generalDevice);
                general->plainTextEnabled = false;
                (void)plain->buildDrawData(rows.snapshot, context, g);
                (void)general->buildDrawData(rows.snapshot, context, g);
                // Shows that the two builders really took different ways. Without these checks the
                // comparison could pass by holding the general way against itself.
                EXPECT_EQ(plain->plainRowsLastBuild(), 1);
                EXPECT_EQ(general->plainRowsLastBuild(), 0);
                ASSERT_TRUE(plain->preparedRow(token) && general->preparedRow(token));
                const PreparedRow& prepared = *plain->preparedRow(token);
                expectSameRecords(prepared, *general->preparedRow(token));
                // Two empty rows would be equal too; this rules that out.
                EXPECT_FALSE(prepared.glyphs.empty() && prepared.backgrounds.empty());
            }
        }
    }
}

TEST(PlainRowPreparation, rowsOrFontsThatDoNotQualifyTakeTheGeneralWay)
{
    const auto& fonts = plainFonts();
    const FontPtr positioned = frameFonts()[0]; // with its positioning table
    ASSERT_TRUE(fonts[0] && positioned);
    struct Case {
        // plainRows is the expected count for a screen of one row: 1 if it took the plain way, 0
        // if not. Only the first case qualifies.
        const char* text;
        bool positionedFont;
        int64_t plainRows;
    } cases[] = {
        {"abc", false, 1},
        {"caf\xc3\xa9", false, 0},           // U+00E9
        {"\xe4\xb8\x80", false, 0},          // a wide character
        {"e\xcc\x81", false, 0},             // a grapheme cluster
        {"\xe2\x94\x80", false, 0},          // box drawing
        {"\x1b[2 k\x1b[?2501lab", false, 0}, // a row with a bidi layout
        {"abc", true, 0},                    // a font whose glyphs may be moved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TerminalRows rows(12, 1);
        rows.feed(c.text);
        auto context = plainContext(12);
        if (c.positionedFont) {
            // Only the regular slot changes, the one unstyled text uses. The text is the same as
            // in the first case, so the font alone makes the difference.
            context.fonts[0] = positioned;
            context.identity = context.computeIdentity();
        }
        MemoryGpuDevice device;
        auto builder = makeBuilder(device);
        (void)builder->buildDrawData(rows.snapshot, context, geometryFor(context, 12, 1));
        EXPECT_EQ(builder->plainRowsLastBuild(), c.plainRows);
        // The row was prepared in every case, so a plain count of 0 means the general way and not
        // a row that was passed over.
        EXPECT_EQ(builder->rowsRebuiltLastBuild(), 1);
    }
    // Both answers are cached per font.
    MemoryGpuDevice device;
    // A new builder, so its count of analyses starts from nothing. Two fonts give two analyses,
    // and asking again adds none, for the font that failed as well as for the one that passed.
    auto builder = makeBuilder(device);
    EXPECT_TRUE(builder->plainTextFonts().plainFont(fonts[0]));
    EXPECT_FALSE(builder->plainTextFonts().plainFont(positioned));
    EXPECT_EQ(builder->plainTextFonts().analyses(), 2u);
    (void)builder->plainTextFonts().plainFont(fonts[0]);
    (void)builder->plainTextFonts().plainFont(positioned);
    EXPECT_EQ(builder->plainTextFonts().analyses(), 2u);
}

TEST_F(GlRowFrames, aRightToLeftRowIsDrawnInVisualOrderOnBothPaths)
{
    TerminalRows rows(12, 2);
    // The first escape hides the cursor, which could otherwise count as ink. The last escape ends
    // with the letter l, so just two characters are printed, and at the right edge of 12 columns
    // they fill 10 and 11.
    rows.feed("\x1b[?25l\x1b[2 k\x1b[?2501lab"); // "ab" at the right edge
    // Without a bidi layout the row would not exercise right-to-left drawing at all.
    ASSERT_TRUE(rows.row(0).bidiLayout);
    auto context = makeContext(12, {}, {}, kOpaqueBackground);
    const Frames f = drawBoth(*renderer, rows.snapshot, context, 12, 2);
    const Ink gl = inkOf(f.gl, f.width, f.height);
    const Ink cpu = inkOf(f.cpu, f.width, f.height);
    EXPECT_EQ(gl.columns, (std::set<int>{10, 11}));
    EXPECT_EQ(cpu.columns, gl.columns);
    // The test asks for the same cells and nearly the same edges, not for equal antialiasing,
    // hence the tolerance of one pixel.
    EXPECT_NEAR(gl.left, cpu.left, 1);
    EXPECT_NEAR(gl.right, cpu.right, 1);
}

TEST_F(GlRowFrames, backgroundsBlocksAndInlineImagesMatchTheCpuPathPixelForPixel)
{
    TerminalRows rows(12, 3);
    // Row 0 holds two red cells, then a green full block and a lower half block in columns 2 and
    // 3. Row 1 is blue across all 12 columns, so the strip attached to it lies over a background
    // everywhere.
    rows.feed("\x1b[?25l\x1b[48;2;200;0;0m  \x1b[0m\x1b[38;2;0;255;0m\xe2\x96\x88\xe2\x96\x84\x1b[0m\r\n"
              "\x1b[48;2;0;0;90m            \x1b[0m");
    // Row 0: a half-transparent strip of two columns; row 1: one running past the right edge over
    // a background; row 2: one whose bytes do not hold its size (refused by both paths).
    rows.attach(0, PixelStrip::filled(16, 16, 5, {0, 0, 128, 128}));
    // Each column and each line has its own colour, so a shift or a flip shows even if it is one
    // pixel. The factors stay within a byte: 39 x 6 = 234 and 15 x 16 = 240.
    std::vector<uint8_t> gradient;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x)
            gradient.insert(gradient.end(), {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 16), 40, 255});
    rows.attach(1, std::make_shared<PixelStrip>(gradient, 40, 16, 40, 16, 9));
    auto broken = PixelStrip::filled(8, 16, 1, {255, 255, 255, 255});
    // The strip still claims 8 x 16 pixels, which take 512 bytes, but now holds 508: one pixel
    // short.
    broken->bytes_.resize(8 * 16 * 4 - 4);
    rows.attach(2, broken);
    ASSERT_EQ(rows.row(0).images.size(), 1u);
    auto context = makeContext(12, {}, {}, kOpaqueBackground);
    const Frames f = drawBoth(*renderer, rows.snapshot, context, 12, 3);
    // The loop below uses one index for both buffers, so they have to be equally long.
    ASSERT_EQ(f.gl.size(), f.cpu.size());
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * f.width + x) * 4;
            // ASSERT stops at the first pixel that differs; EXPECT could report up to 96 x 48 =
            // 4608 of them.
            ASSERT_EQ(std::vector<int>(f.gl.begin() + i, f.gl.begin() + i + 4),
                      std::vector<int>(f.cpu.begin() + i, f.cpu.begin() + i + 4))
                << x << "," << y;
        }
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * f.width + x) * 4;
        return std::vector<int>(f.gl.begin() + i, f.gl.begin() + i + 4);
    };
    // The strip starts in column 5, at x 40. Its colour is premultiplied, so over black blue stays
    // 128, and alpha becomes 128 + 255 x 127 / 255 = 255.
    EXPECT_EQ(at(41, 3), (std::vector<int>{0, 0, 128, 255}));   // the strip over the background
    // The strip starts in column 9, at x 72, so x 95 shows its column 95 - 72 = 23 and red is 23 x
    // 6 = 138. y 16 is the first line of row 1, so green is 0. The strip's last 16 columns fall
    // outside the view.
    EXPECT_EQ(at(95, 16), (std::vector<int>{138, 0, 40, 255})); // the gradient's column 23, cut at the edge
    EXPECT_EQ(at(9, 40), (std::vector<int>{0, 0, 0, 255}));     // nothing of the refused strip
    // Three strips were attached but only two have a texture: the refused one gets none.
    EXPECT_EQ(renderer->builder().inlineImageTextureCount(), 2u);
}

TEST_F(GlRowFrames, fallbackGlyphsFollowThePlacementPolicyAsOnTheCpuPath)
{
    // A glyph three times too large for its two cells: fitted into them on both paths.
    struct Provider final : TerminalGlyphFallbackProvider {
        std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t codePoint) const override
        {
            if (codePoint != 0x3042)
                return std::nullopt;
            return TerminalGlyphPlacementPolicy{};
        }
        std::shared_ptr<const Font> fallbackFont(double pointSize) const override
        {
            return FontLookup::shared().fontForFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0,
                                                    pointSize * 3);
        }
        int64_t fallbackIdentity() const override { return 1; }
    };
    auto provider = std::make_shared<Provider>();
    // Fails early if the font file cannot be loaded, so that this is not mistaken for a placement
    // error.
    ASSERT_NE(provider->fallbackFont(12), nullptr);
    TerminalRows rows(12, 2);
    rows.feed("\x1b[?25l\x1b[2C\xe3\x81\x82"); // U+3042 in columns 2 and 3
    auto context = makeContext(12, {}, {}, kOpaqueBackground);
    context.glyphFallbackProvider = provider;
    context.identity = context.computeIdentity();
    const Frames f = drawBoth(*renderer, rows.snapshot, context, 12, 2);
    const Ink gl = inkOf(f.gl, f.width, f.height);
    const Ink cpu = inkOf(f.cpu, f.width, f.height);
    ASSERT_GE(gl.right, 0);
    EXPECT_EQ(gl.columns, (std::set<int>{2, 3}));
    EXPECT_EQ(cpu.columns, gl.columns);
    // Row 0 covers y 0..15. A glyph left at three times its size would reach into row 1 or into
    // other columns, and these checks would catch it.
    EXPECT_LT(gl.bottom, 16);
    EXPECT_NEAR(gl.left, cpu.left, 1);
    EXPECT_NEAR(gl.right, cpu.right, 1);
    EXPECT_NEAR(gl.top, cpu.top, 1);
    EXPECT_NEAR(gl.bottom, cpu.bottom, 1);
}

// A font's cascade draws what it lacks on both paths: the first entry that has the character.
TEST_F(GlRowFrames, aCascadesFirstFaceWithTheCharacterDrawsItOnBothPaths)
{
    auto& lookup = FontLookup::shared();
    const FontPtr base = frameFonts()[0];
    const FontPtr serif = lookup.fontForFile("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0, 12);
    const FontPtr sans = lookup.fontForFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, 12);
    const FontPtr lacking = lookup.fontForFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, 12);
    ASSERT_TRUE(base && serif && sans && lacking);
    TerminalRows rows(12, 2);
    rows.feed("\x1b[?25l\xe6\xbc\xa2"); // 漢 in columns 0 and 1
    // The fixture's one renderer draws the same snapshot for each cascade. A row kept from an
    // earlier context would appear in the wrong face, which the comparisons below would catch.
    auto framesWith = [&](const std::vector<FontPtr>& cascade) {
        auto context = makeContext(12, {}, {}, kOpaqueBackground);
        context.fonts[0] = lookup.cascadedFont(base, cascade);
        context.identity = context.computeIdentity();
        return drawBoth(*renderer, rows.snapshot, context, 12, 2);
    };
    const Frames serifFrames = framesWith({serif});
    const Frames sansFrames = framesWith({sans});
    for (const Frames* f : {&serifFrames, &sansFrames}) {
        const Ink gl = inkOf(f->gl, f->width, f->height);
        const Ink cpu = inkOf(f->cpu, f->width, f->height);
        EXPECT_EQ(gl.columns, (std::set<int>{0, 1}));
        EXPECT_EQ(cpu.columns, gl.columns);
        EXPECT_NEAR(gl.left, cpu.left, 1);
        EXPECT_NEAR(gl.right, cpu.right, 1);
    }
    // The checks after this tell the faces apart only by their pixels, so the frames have to
    // differ before an equal frame can prove which face was used.
    EXPECT_NE(serifFrames.gl, sansFrames.gl) << "the two faces draw differently";
    EXPECT_NE(serifFrames.cpu, sansFrames.cpu);
    // DejaVu Sans has no Han characters, so it is passed over. The serif face comes next and draws
    // the character, although the sans face after it has it too.
    const Frames lackingFirst = framesWith({lacking, serif, sans});
    EXPECT_EQ(lackingFirst.gl, serifFrames.gl);
    EXPECT_EQ(lackingFirst.cpu, serifFrames.cpu);
    // The same two faces the other way round give the sans frame, so it is the order that decides
    // and not a preference for one face.
    EXPECT_EQ(framesWith({sans, serif}).gl, sansFrames.gl);
}

// Nimbus Mono PS joins "fi" into one glyph a cell wide; drawn, every character keeps its cell.
TEST_F(GlRowFrames, typesettingLigaturesLeaveNoEmptyCellOnBothPaths)
{
    // The font comes from an optional package, so its absence skips the test instead of failing
    // it.
    if (!testfonts::hasUrwMono())
        GTEST_SKIP() << "fonts-urw-base35 is needed";
    const FontPtr urw = FontLookup::shared().fontNamed(testfonts::urwMonoFamily, 12);
    ASSERT_TRUE(urw);
    TerminalRows rows(12, 2);
    rows.feed("\x1b[?25lfififi");
    auto context = makeContext(12, {}, {}, kOpaqueBackground);
    context.fonts[0] = urw;
    context.identity = context.computeIdentity();
    const Frames f = drawBoth(*renderer, rows.snapshot, context, 12, 2);
    const Ink gl = inkOf(f.gl, f.width, f.height);
    const Ink cpu = inkOf(f.cpu, f.width, f.height);
    // Six characters need six inked cells. Were each pair drawn as its joined glyph, one cell
    // wide, every second column could stay empty.
    EXPECT_EQ(gl.columns, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(cpu.columns, gl.columns);
}

TEST(InlineImageTextures, aStripIsUploadedOnceAndDroppedWhenNoRowDrawsIt)
{
    TerminalRows rows(12, 2);
    rows.feed("x");
    rows.attach(0, PixelStrip::filled(16, 16, 1, {10, 20, 30, 255}));
    const auto context = makeContext(12);
    const auto g = geometryFor(context, 12, 2);
    MemoryGpuDevice device;
    auto builder = makeBuilder(device);
    (void)builder->buildDrawData(rows.snapshot, context, g);
    ASSERT_TRUE(rows.row().sourceIdentityToken);
    const uint64_t token = *rows.row().sourceIdentityToken;
    ASSERT_TRUE(builder->preparedRow(token));
    ASSERT_EQ(builder->preparedRow(token)->images.size(), 1u);
    // Kept only to compare addresses: the same pointer after the second build shows that the row
    // still uses the first upload.
    const GpuTexture* first = builder->preparedRow(token)->images[0].texture.get();
    EXPECT_EQ(builder->inlineImageTextureCount(), 1u);
    // Prepared again (a selection on the row): the same texture.
    SnapshotSelectionState selection;
    selection.active = true;
    selection.end = {1, 0};
    (void)builder->buildDrawData(rows.snapshot, makeContext(12, {}, selection), g);
    // The selection touches one row, so of the two rows on screen only that one is prepared again.
    EXPECT_EQ(builder->rowsRebuiltLastBuild(), 1);
    ASSERT_TRUE(builder->preparedRow(token) && builder->preparedRow(token)->images.size() == 1);
    EXPECT_EQ(builder->preparedRow(token)->images[0].texture.get(), first);
    // Scrolled out of view: gone once no row of a frame draws it.
    rows.feed("\r\n\r\n\r\n");
    (void)builder->buildDrawData(rows.snapshot, context, g);
    (void)builder->buildDrawData(rows.snapshot, context, g);
    // On a screen of two rows the first line break just moves the cursor down and the next two
    // scroll, which pushes the strip's row out. The count has to be 0 after the second build; the
    // test leaves open whether it already is after the first.
    EXPECT_EQ(builder->inlineImageTextureCount(), 0u);
}
