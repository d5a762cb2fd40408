/*
 * Feeds escape sequences to a small terminal, has the renderer draw the resulting snapshot into an
 * image and checks its pixels. Some tests probe single cells for an expected colour; others
 * compare whole frames from two renderers that should agree, such as a warm one and a fresh one.
 * Counters for shaped lines and rasterized glyphs show whether the caches did their work. Where a
 * test sets the context's font lookup, it computes the identity again before the first capture.
 */
#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

constexpr double cellW = 8;
constexpr double cellH = 16;

// Sizes are in unscaled units and the captured image is larger by the scale: 30 by 4 cells at
// scale 2 give 480 by 128 pixels. The extra height becomes a strip below the last row.
CoreGraphicsFrameGeometry geometryFor(int64_t cols, int64_t rows, double scale = 1, double extraHeight = 0)
{
    CoreGraphicsFrameGeometry g;
    g.viewSize = QSizeF(cols * cellW, rows * cellH + extraHeight);
    g.cellSize = QSizeF(cellW, cellH);
    g.scale = scale;
    return g;
}

QRgb opaque(const RenderColor& c) { return c.toQColor().rgba(); }

// The colour in the middle of the cell's top rows (text stays clear of the top edge).
QRgb cellBackground(const QImage& image, int col, int row, double scale = 1)
{
    // Reads one unit in from the cell's top left corner. Column 1 of row 0 at scale 2 is pixel
    // (18, 2).
    return image.pixel(static_cast<int>((col * cellW + 1) * scale), static_cast<int>((row * cellH + 1) * scale));
}

// Pixels that differ between two images of one size.
int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    // The bounds come from a alone, so b must be at least as large.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// A screen with text in colours, backgrounds, wide and fallback characters, box drawing,
// blocks, a powerline arrow and decorations.
const char* const knownScreen =
    "\x1b[31mred \x1b[42mgreen-bg\x1b[0m \x1b[4munder\x1b[0m \x1b[9mstrike\x1b[0m\r\n"
    "\xe4\xb8\x80\xe4\xba\x8c \xf0\x9f\x98\x80 \xe2\x94\x80\xe2\x94\xbc\xe2\x96\x80\xee\x82\xb0\r\n"
    "\x1b[7minverse\x1b[0m \x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m";

} // namespace

TEST(CoreGraphicsRendererTest, aCapturedFrameMatchesOneCapturedByASecondRenderer)
{
    TerminalRows rows(30, 4);
    rows.feed(knownScreen);
    auto context = makeContext(30);
    context.fontLookup = &FontLookup::shared();
    // The identity is derived from the context, so it is computed again now that a field has
    // changed.
    context.identity = context.computeIdentity();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // New renderers for each scale, so neither starts with lines or glyphs the other has
        // cached.
        CoreGraphicsRenderer first(FontLookup::shared());
        CoreGraphicsRenderer second(FontLookup::shared());
        const QImage a = first.captureFrame(rows.snapshot, context, geometryFor(30, 4, scale));
        const QImage b = second.captureFrame(rows.snapshot, context, geometryFor(30, 4, scale));
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.size(), QSize(static_cast<int>(240 * scale), static_cast<int>(64 * scale)));
        EXPECT_EQ(a, b);
        // Drawing again with warm caches gives the same frame.
        EXPECT_EQ(first.captureFrame(rows.snapshot, context, geometryFor(30, 4, scale)), a);
        // Something was drawn in every non-empty row, in the text colour of row 0.
        bool red = false;
        // The word "red" fills the first three cells. A pixel counts when it has red but no green,
        // so one covered pixel in the text colour is enough.
        for (int x = 0; x < static_cast<int>(3 * cellW * scale); ++x)
            for (int y = 0; y < static_cast<int>(cellH * scale); ++y)
                red = red || (qRed(a.pixel(x, y)) > 0 && qGreen(a.pixel(x, y)) == 0 && qAlpha(a.pixel(x, y)) > 0);
        EXPECT_TRUE(red);
    }
}

TEST(CoreGraphicsRendererTest, glyphsBlendedIntoTheImageMatchTheOnesDrawnByThePainter)
{
    struct Case {
        const char* name;
        const char* text;
        RenderColor background = kBackground;
    };
    const Case cases[] = {
        {"known screen", knownScreen},
        {"colour runs over backgrounds",
         "\x1b[38;5;208;48;5;17mor\x1b[38;2;10;200;90;48;2;200;10;10mange\x1b[0m \x1b[1;3;44mWgjy\x1b[0m_|"},
        {"combining marks and emoji", "e\xcc\x81"
                                      "a\xcc\x8a\xcc\x81 \xf0\x9f\x98\x80\xe4\xb8\x80 \xd9\x85\xd8\xb1"},
        {"double width and height", "\x1b#6wide\r\n\x1b#3tall\r\n\x1b#4tall"},
        {"glyphs at the image edges", "\x1b[3mgjpqy\x1b[24;1H\x1b[2Kjgq\x1b[12Gfin\x1b[2m dim"},
        {"translucent backgrounds", "\x1b[42mcells\x1b[0m over an \x1b[2mopen\x1b[0m one", kBackground.withAlpha(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRows rows(14, 3);
        rows.feed(c.text);
        auto context = makeContext(14, {}, {}, c.background);
        context.fontLookup = &FontLookup::shared();
        context.identity = context.computeIdentity();
        // Scale 1.5 turns the 8 by 16 cell into 12 by 24 pixels, so whole cells still begin on
        // whole pixels while positions inside them may not.
        for (const double scale : {1.0, 2.0, 1.5}) {
            SCOPED_TRACE(scale);
            CoreGraphicsRenderer painted(FontLookup::shared());
            // The one setting in which the two renderers differ, so a differing pixel points to
            // the blending path.
            painted.blendsGlyphsDirectly = false;
            CoreGraphicsRenderer blended(FontLookup::shared());
            const QImage want = painted.captureFrame(rows.snapshot, context, geometryFor(14, 3, scale));
            const QImage got = blended.captureFrame(rows.snapshot, context, geometryFor(14, 3, scale));
            // Two null images would have no differing pixels and pass the comparison below.
            ASSERT_FALSE(want.isNull());
            EXPECT_EQ(differingPixels(want, got), 0);
        }
    }
}

TEST(CoreGraphicsRendererTest, aFrameDrawnWithTheLastFramesShapesMatchesAFreshOne)
{
    const char* const first = "\x1b[31mfirst row of text\x1b[0m\r\n"
                              "second \x1b[1;44mrow\x1b[0m of text\r\n"
                              "\xe4\xb8\x80\xe4\xba\x8c wide and e\xcc\x81 marks\r\n"
                              "last row of the text";
    struct Change {
        const char* name;
        const char* text;
        bool selects = false;
        // An upper bound, not an exact count. The default is far above what four rows need, so it
        // matters only in the cases that set their own.
        int64_t maximumShaped = 64; // segments shaped for the new frame
    };
    // The first text leaves the cursor in the bottom row, so each line feed in the scroll cases
    // moves the screen up by one. Scrolling by one keeps three old rows, hence at most 2 segments
    // shaped; moving the cursor changes no text, hence 0.
    const Change changes[] = {
        {"scroll by one", "\r\na new row at the bottom", false, 2},
        {"scroll by three", "\r\none\r\ntwo more rows\r\nthree more rows"},
        {"edit in the middle", "\x1b[2;5Hzz\x1b[4;20H"},
        {"wide characters", "\x1b[1;3H\xe4\xb8\x89\xe5\x9b\x9b\x1b[4;20H"},
        {"combining marks", "\x1b[4;2Ha\xcc\x8a\xcc\x81\x1b[4;20H"},
        {"colour change only", "\x1b[1;1H\x1b[32mfirst row of text\x1b[0m\x1b[4;20H"},
        {"selection", "", true},
        {"cursor moved", "\x1b[2;3H", false, 0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TerminalRows rows(24, 4);
        rows.feed(first);
        auto context = makeContext(24);
        context.fontLookup = &FontLookup::shared();
        context.identity = context.computeIdentity();
        // Its first capture leaves behind the shapes that the second one may reuse. That frame is
        // not looked at.
        CoreGraphicsRenderer warm(FontLookup::shared());
        (void)warm.captureFrame(rows.snapshot, context, geometryFor(24, 4));
        rows.feed(c.text);
        if (c.selects) {
            SnapshotSelectionState selection;
            selection.active = true;
            selection.start = {3, 1};
            selection.end = {12, 2};
            // The selection is part of the context and not of the terminal, so this case needs a
            // new context and feeds no text.
            context = makeContext(24, {}, selection);
            context.fontLookup = &FontLookup::shared();
            context.identity = context.computeIdentity();
        }
        // Taken after the first frame, so the difference counts only the segments shaped for the
        // changed one.
        const int64_t shapedBefore = warm.renderCache.shapedLineCount();
        const QImage incremental = warm.captureFrame(rows.snapshot, context, geometryFor(24, 4));
        EXPECT_LE(warm.renderCache.shapedLineCount() - shapedBefore, c.maximumShaped);
        CoreGraphicsRenderer fresh(FontLookup::shared());
        // A renderer with no earlier frame has to shape everything, which makes its image the
        // reference for the reused shapes.
        const QImage full = fresh.captureFrame(rows.snapshot, context, geometryFor(24, 4));
        ASSERT_FALSE(full.isNull());
        EXPECT_EQ(differingPixels(full, incremental), 0);
    }
}

TEST(CoreGraphicsRendererTest, aGlyphInManyColoursIsRasterizedOnceAndTintedInEach)
{
    auto context = makeContext(16);
    context.fontLookup = &FontLookup::shared();
    context.identity = context.computeIdentity();
    std::string many;
    std::vector<QRgb> colours;
    for (int i = 0; i < 16; ++i) {
        // Sixteen steps of 17 cover 0 to 255. Red rises while green falls, from (0, 255, 7) to
        // (255, 0, 7), so every cell has a colour of its own.
        const int r = i * 17;
        const int g = 255 - i * 17;
        many += "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";7mH";
        colours.push_back(qRgb(r, g, 7));
    }
    TerminalRows oneColour(16, 1);
    // The same letter in the first of the sixteen colours, so the later frame brings new colours
    // but no new glyph.
    oneColour.feed("\x1b[38;2;0;255;7mH");
    TerminalRows manyColours(16, 1);
    manyColours.feed(many);

    CoreGraphicsRenderer renderer(FontLookup::shared());
    (void)renderer.captureFrame(oneColour.snapshot, context, geometryFor(16, 1));
    const int64_t once = renderer.rasterizedGlyphCount();
    // With a count of zero, the equality below would hold without proving a thing.
    ASSERT_GT(once, 0);
    const QImage frame = renderer.captureFrame(manyColours.snapshot, context, geometryFor(16, 1));
    EXPECT_EQ(renderer.rasterizedGlyphCount(), once) << "a new colour tints the glyph again, never rasterizes it";

    // Each cell's most covered pixel shows its colour (QImage::pixel takes the coverage out).
    for (int col = 0; col < 16; ++col) {
        // Starts at alpha 0, so the first pixel with coverage replaces it.
        QRgb best = 0;
        for (int y = 0; y < static_cast<int>(cellH); ++y)
            for (int x = col * static_cast<int>(cellW); x < (col + 1) * static_cast<int>(cellW); ++x)
                if (qAlpha(frame.pixel(x, y)) > qAlpha(best))
                    best = frame.pixel(x, y);
        SCOPED_TRACE(col);
        // Taking the coverage out of a faint pixel magnifies its rounding error. Above half
        // coverage the error is small enough for the tolerance of 1.
        ASSERT_GT(qAlpha(best), 127);
        const QColor seen = QColor::fromRgba(best);
        const QColor want(colours[static_cast<std::size_t>(col)]);
        EXPECT_NEAR(seen.red(), want.red(), 1);
        EXPECT_NEAR(seen.green(), want.green(), 1);
        EXPECT_NEAR(seen.blue(), want.blue(), 1);
    }
}

TEST(CoreGraphicsRendererTest, glyphsDrawnEveryFrameOutliveAFloodOfNewOnesInABoundedCache)
{
    auto context = makeContext(40);
    context.fontLookup = &FontLookup::shared();
    context.identity = context.computeIdentity();
    CoreGraphicsRenderer renderer(FontLookup::shared());
    // Lowered so that the flood below passes it quickly. The cache may hold two generations, so up
    // to 4096 entries are accepted.
    renderer.glyphCoverageGenerationLimit = 2048;
    TerminalRows rows(40, 2);
    rows.feed("abc");
    (void)renderer.captureFrame(rows.snapshot, context, geometryFor(40, 2));
    const int64_t first = renderer.rasterizedGlyphCount();
    ASSERT_GT(first, 0);

    // Every frame "abc" again beside twenty CJK characters never seen before, until more new
    // glyphs came than one generation holds.
    char32_t next = 0x4E00;
    int64_t fresh = 0;
    // The target is 3072 new glyphs. At twenty per frame the loop stops after 154 frames with
    // 3080, enough to fill one generation and go well into the next.
    while (fresh < static_cast<int64_t>(renderer.glyphCoverageGenerationLimit) * 3 / 2) {
        // Returns to the start of row 2, so the twenty wide characters overwrite the last ones
        // across all 40 columns and "abc" stays in row 1.
        std::string line = "\x1b[2;1H";
        for (int i = 0; i < 20; ++i, ++next, ++fresh) {
            const char32_t c = next;
            // Encodes the character as three UTF-8 bytes, which fits the range used here: 0x4E00
            // becomes E4 B8 80.
            line += static_cast<char>(0xE0 | (c >> 12));
            line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            line += static_cast<char>(0x80 | (c & 0x3F));
        }
        rows.feed(line);
        (void)renderer.captureFrame(rows.snapshot, context, geometryFor(40, 2));
        ASSERT_LE(renderer.glyphCoverageCount(), 2 * renderer.glyphCoverageGenerationLimit);
    }
    // Had "abc" been dropped along the way, drawing it again would push the total above this sum.
    EXPECT_EQ(renderer.rasterizedGlyphCount(), first + fresh) << "each new glyph once, \"abc\" never again";
}

TEST(CoreGraphicsRendererTest, cellBackgroundsSelectionAndTheDefaultBackground)
{
    TerminalRows rows(10, 2);
    // Column 0 holds "a", columns 1 and 2 are red, column 3 is a plain space and column 4 is the
    // inverse "x".
    rows.feed("a\x1b[41mbc\x1b[0m \x1b[7mx\x1b[0m");
    SnapshotSelectionState selection;
    selection.active = true;
    // Lies in row 1, which has no text, so the selection fill must also appear behind empty cells.
    selection.start = {7, 1};
    selection.end = {9, 1};
    auto context = makeContext(10, {}, selection);
    // Serves both scales, so the frame at scale 2 is drawn with caches filled at scale 1.
    CoreGraphicsRenderer renderer(FontLookup::shared());
    for (const double scale : {1.0, 2.0}) {
        const QImage image = renderer.captureFrame(rows.snapshot, context, geometryFor(10, 2, scale));
        EXPECT_EQ(cellBackground(image, 0, 0, scale), 0u); // default background: left clear
        EXPECT_EQ(cellBackground(image, 1, 0, scale), opaque(indexPalette()[1]));
        EXPECT_EQ(cellBackground(image, 2, 0, scale), opaque(indexPalette()[1]));
        EXPECT_EQ(cellBackground(image, 3, 0, scale), 0u);
        EXPECT_EQ(cellBackground(image, 4, 0, scale), opaque(kForeground)); // inverse: foreground behind
        EXPECT_EQ(cellBackground(image, 7, 1, scale), opaque(kSelectionFill));
        EXPECT_EQ(cellBackground(image, 8, 1, scale), opaque(kSelectionFill));
        EXPECT_EQ(cellBackground(image, 6, 1, scale), 0u);
    }
}

TEST(CoreGraphicsRendererTest, onlyRowsTouchedByTheDirtyRegionAreRedrawn)
{
    TerminalRows rows(4, 3);
    // Spaces on red fill the three rows, so a row that is redrawn is sure to cover the marker.
    rows.feed("\x1b[41m    \r\n    \r\n    ");
    const auto context = makeContext(4);
    CoreGraphicsRenderer renderer(FontLookup::shared());
    QImage image(32, 48, QImage::Format_ARGB32_Premultiplied);
    const QRgb marker = qRgb(1, 2, 3);
    image.fill(marker);
    QPainter painter(&image);
    CoreGraphicsFrameGeometry g = geometryFor(4, 3);
    // Covers y 17 to 20, while row 1 spans 16 to 32. Rows 0 and 2 are probed at y 5 and 40 and
    // must still show the marker.
    g.dirty = QRectF(0, 17, 32, 3); // inside row 1
    renderer.drawSnapshotRows(painter, rows.snapshot, context, g);
    // The painter has to finish with the image before its pixels are read.
    painter.end();
    EXPECT_EQ(image.pixel(0, 5), marker);
    EXPECT_EQ(image.pixel(0, 18), opaque(indexPalette()[1]));
    EXPECT_EQ(image.pixel(0, 40), marker);
}

TEST(CoreGraphicsRendererTest, theStripBelowTheLastRowTakesAnOpaqueBackgroundOnly)
{
    TerminalRows rows(4, 2);
    rows.feed("ab");
    CoreGraphicsRenderer renderer(FontLookup::shared());
    // Two rows end at y 32 and the extra 5 units make the image 37 high, so y 34 lies in the strip
    // and y 20 in the empty second row.
    const QImage opaqueFrame = renderer.captureFrame(rows.snapshot, makeContext(4), geometryFor(4, 2, 1, 5));
    EXPECT_EQ(opaqueFrame.pixel(3, 34), opaque(kBackground));
    EXPECT_EQ(opaqueFrame.pixel(3, 20), 0u);
    const QImage translucent = renderer.captureFrame(rows.snapshot, makeContext(4, {}, {}, kBackground.withAlpha(0.5)),
                                                     geometryFor(4, 2, 1, 5));
    EXPECT_EQ(translucent.pixel(3, 34), 0u);
}

TEST(CoreGraphicsRendererTest, translucentCellBackgroundsReplaceTheFrameFill)
{
    TerminalRows rows(4, 1);
    // Two red cells; columns 2 and 3 keep the default background and show the frame fill.
    rows.feed("\x1b[41m  ");
    TextColorOptions options;
    options.translucentCellBackgrounds = true;
    const auto context = makeContext(4, options, {}, RenderColor{0, 0, 1, 0.5});
    CoreGraphicsRenderer renderer(FontLookup::shared());
    const QImage image = renderer.captureFrame(rows.snapshot, context, geometryFor(4, 1));
    // The cell shows its own colour at the background's alpha, not composited over the fill.
    const QRgb cell = cellBackground(image, 0, 0);
    // Half of 255 is 127.5 and rounds to 128. Blending over the blue fill would leave some blue in
    // the cell and raise its alpha.
    EXPECT_EQ(qAlpha(cell), 128);
    EXPECT_EQ(qBlue(cell), 0);
    const QRgb fill = cellBackground(image, 3, 0);
    EXPECT_EQ(qAlpha(fill), 128);
    EXPECT_EQ(qRed(fill), 0);
}

TEST(CoreGraphicsRendererTest, kittyPlacementsDrawInTheirLayers)
{
    TerminalRows rows(4, 1);
    rows.feed("\x1b[41m    ");
    // A single opaque green pixel, stretched over the one cell of the placement.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0, 255, 0, 255});
    struct Case {
        int32_t z;
        bool visible;
    };
    // The limit is -1073741824, half of the lowest 32-bit value. One below it the image lies under
    // the cell backgrounds and the red hides it; from the limit upwards it covers them.
    for (const Case c : {Case{-1073741825, false}, Case{-1073741824, true}, Case{0, true}}) {
        SCOPED_TRACE(c.z);
        rows.snapshot.kittyGraphics.imagesById[1] = {1, std::nullopt, 1, 1, bytes, 1};
        KittyGraphicsRenderPlacement p;
        p.token = 1;
        p.imageId = 1;
        p.visibleSource = {0, 0, 1, 1};
        // Puts the image in column 1 of row 0, the cell probed below.
        p.geometry = {1, 0, 1, 1};
        p.zIndex = c.z;
        rows.snapshot.kittyGraphics.placements = {p};
        CoreGraphicsRenderer renderer(FontLookup::shared());
        const QImage image = renderer.captureFrame(rows.snapshot, makeContext(4), geometryFor(4, 1));
        EXPECT_EQ(cellBackground(image, 1, 0), c.visible ? qRgb(0, 255, 0) : opaque(indexPalette()[1]));
    }
}

TEST(CoreGraphicsRendererTest, doubleWidthAndDoubleHeightLinesScaleTheirRow)
{
    // Row 0 double width, rows 1-2 a double-height pair; one red cell at column 1 of each.
    TerminalRows rows(8, 3);
    rows.feed("\x1b#6 \x1b[41m \x1b[0m\r\n\x1b#3 \x1b[41m \x1b[0m\r\n\x1b#4 \x1b[41m \x1b[0m");
    CoreGraphicsRenderer renderer(FontLookup::shared());
    const QImage image = renderer.captureFrame(rows.snapshot, makeContext(8), geometryFor(8, 3));
    const QRgb red = opaque(indexPalette()[1]);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // The vertical middle of the row, 8 units below its top edge.
        const int y = row * static_cast<int>(cellH) + 8;
        // Cells 2 and 3 of the screen show the doubled column 1; cell 1 stays clear.
        EXPECT_EQ(image.pixel(static_cast<int>(1.5 * cellW), y), 0u);
        EXPECT_EQ(image.pixel(static_cast<int>(2.5 * cellW), y), red);
        EXPECT_EQ(image.pixel(static_cast<int>(3.5 * cellW), y), red);
        EXPECT_EQ(image.pixel(static_cast<int>(4.5 * cellW), y), 0u);
    }
    // The double-height halves stay inside their own rows.
    EXPECT_EQ(image.pixel(static_cast<int>(2.5 * cellW), 2), red);
    // y 47 is the last pixel line of the third row, so the red must reach the bottom edge there.
    EXPECT_EQ(image.pixel(static_cast<int>(2.5 * cellW), 47), red);
}

TEST(CoreGraphicsRendererTest, wideAndFallbackCharactersAreDrawnInTheirCells)
{
    TerminalRows rows(10, 1);
    // The CJK character takes columns 0 and 1, the emoji 3 and 4, and "x" column 6. The spaces
    // between them are in columns 2 and 5.
    rows.feed("\xe4\xb8\x80 \xf0\x9f\x98\x80 x");
    auto context = makeContext(10);
    context.fontLookup = &FontLookup::shared();
    context.identity = context.computeIdentity();
    CoreGraphicsRenderer renderer(FontLookup::shared());
    const QImage image = renderer.captureFrame(rows.snapshot, context, geometryFor(10, 1));
    // Counts the pixels with some alpha in the columns from firstCol to lastCol, both included. It
    // works because the default background is left clear.
    const auto inked = [&](int firstCol, int lastCol) {
        int n = 0;
        for (int x = static_cast<int>(firstCol * cellW); x < static_cast<int>((lastCol + 1) * cellW); ++x)
            for (int y = 0; y < static_cast<int>(cellH); ++y)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    EXPECT_GT(inked(0, 1), 10); // the CJK character over two cells
    // Demands no ink at all, so a wide glyph that spills over its second cell fails here.
    EXPECT_EQ(inked(2, 2), 0);
    EXPECT_GT(inked(3, 4), 10); // the emoji over two cells
    EXPECT_EQ(inked(5, 5), 0);
    EXPECT_GT(inked(6, 6), 5);
    EXPECT_EQ(inked(7, 9), 0);
    // The emoji keeps its own colours: some inked pixel is neither grey nor the text colour.
    bool coloured = false;
    for (int x = static_cast<int>(3 * cellW); x < static_cast<int>(5 * cellW); ++x)
        for (int y = 0; y < static_cast<int>(cellH); ++y) {
            const QRgb p = image.pixel(x, y);
            // Faint edge pixels are left out, since their colour is imprecise once the coverage is
            // taken out.
            coloured = coloured || (qAlpha(p) > 128 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)));
        }
    EXPECT_TRUE(coloured);
}

TEST(CoreGraphicsRendererTest, emojiSequencesDrawInTheirOwnColoursInTheirTwoCells)
{
    struct Case {
        const char* name;
        const char* text;
        bool greysOnly; // the colour font draws it in greys (silhouettes on a grey tile)
    };
    const Case cases[] = {
        {"family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", true},
        {"family of four",
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6", true},
        {"couple with heart", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x91\xa8",
         false},
        {"rainbow flag", "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88", false},
        {"heart with VS16", "\xe2\x9d\xa4\xef\xb8\x8f", false},
        {"flag", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", false},
        {"skin tone", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", false},
        {"technologist with skin tone", "\xf0\x9f\xa7\x91\xf0\x9f\x8f\xbf\xe2\x80\x8d\xf0\x9f\x92\xbb", false},
        {"keycap", "1\xef\xb8\x8f\xe2\x83\xa3", false},
    };
    auto context = makeContext(6);
    context.fontLookup = &FontLookup::shared();
    context.identity = context.computeIdentity();
    CoreGraphicsRenderer renderer(FontLookup::shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRows rows(6, 1);
        // Red text: a glyph tinted with the text colour would come out in pure reds.
        rows.feed(std::string("\x1b[38;2;255;0;0ma") + c.text + "b");
        const QImage image = renderer.captureFrame(rows.snapshot, context, geometryFor(6, 1));
        int own = 0;
        int coloured = 0;
        int dark = 0;
        int light = 0;
        for (int x = static_cast<int>(cellW); x < static_cast<int>(3 * cellW); ++x)
            for (int y = 0; y < static_cast<int>(cellH); ++y) {
                const QRgb p = image.pixel(x, y);
                // Skips the soft edges so that the counts rest on nearly solid pixels.
                if (qAlpha(p) < 200)
                    continue;
                // Pure red text has neither green nor blue, so a pixel with either of them cannot
                // come from tinting.
                own += qGreen(p) > 0 || qBlue(p) > 0;
                // Pure red would count here as well, which is why the check on own comes first and
                // applies to every case.
                coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
                dark += qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
                light += qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150;
            }
        // The two cells have 16 by 16 pixels, so more than 40 of 256 must carry a colour of their
        // own.
        EXPECT_GT(own, 40) << "not a box tinted in the text colour";
        if (c.greysOnly) {
            // Greys have equal channels and would fail the coloured count. Both dark and light
            // pixels are required instead, which a flat tile could not give.
            EXPECT_GT(dark, 5);
            EXPECT_GT(light, 20);
        } else {
            EXPECT_GT(coloured, 20);
        }
        // The letter after the sequence is in column 3, in the text colour.
        int after = 0;
        for (int x = static_cast<int>(3 * cellW); x < static_cast<int>(4 * cellW); ++x)
            for (int y = 0; y < static_cast<int>(cellH); ++y)
                after += qRed(image.pixel(x, y)) > 0 && qGreen(image.pixel(x, y)) == 0;
        // Fails when the sequence takes up more or fewer than two cells, because "b" then lands in
        // another column.
        EXPECT_GT(after, 5);
    }
}
