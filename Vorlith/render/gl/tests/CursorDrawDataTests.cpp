// The cursor's draw data for known screens, and the caret cell of GL frames against the CPU caret.

#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"
#include "Vorlith/render/glyphs/CaretLine.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// The view is 80 x 32 points. With y up from the lower-left, row 0 covers y 16 to 32, and the
// expected coordinates in these tests follow from that.
constexpr int64_t kCols = 10;
constexpr int64_t kRows = 2;
constexpr double kCellW = 8;
constexpr double kCellH = 16;
const RenderColor kBlack{0, 0, 0, 1};
// Must agree with the colours set in contextWith; the blue is also what inkOf takes for the
// background of the character.
const Float4 kCaret{0, 0, 1, 1};
const Float4 kCaretText{1, 1, 1, 1};

// Places U+FF71 (which the terminal's fonts lack) as an icon from a CJK font three times too large.
struct IconProvider final : TerminalGlyphFallbackProvider {
    // Code points other than U+FF71 get no policy, so for them the provider changes nothing and
    // the usual fallback applies.
    std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t codePoint) const override
    {
        if (codePoint != 0xFF71)
            return std::nullopt;
        return TerminalGlyphPlacementPolicy{};
    }
    // Fonts are kept by the requested size, not the tripled one, so a request for 12 points is
    // stored under 12 and loads 36. The map is mutable because the method is const. A failed load
    // leaves a null entry, which is tried again on the next call.
    std::shared_ptr<const Font> fallbackFont(double pointSize) const override
    {
        auto& font = fonts[pointSize];
        if (!font)
            font = FontLookup::shared().fontForFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0,
                                                    pointSize * 3);
        return font;
    }
    int64_t fallbackIdentity() const override { return 1; }
    mutable std::map<double, FontPtr> fonts;
};

SnapshotRenderContext contextWith(std::shared_ptr<const TerminalGlyphFallbackProvider> provider = nullptr)
{
    auto c = makeContext(kCols, {}, {}, kBlack);
    c.caretColor = {0, 0, 1, 1};
    c.caretTextColor = {1, 1, 1, 1};
    c.glyphFallbackProvider = std::move(provider);
    // Computed last, so that the identity is taken from a context that already has its caret
    // colours and provider.
    c.identity = c.computeIdentity();
    return c;
}

// Sizes stay in points whatever the scale; the builder applies renderingScale, so at scale 2 the
// same 80 x 32 view yields records up to 160 x 64 pixels.
FrameGeometry geometryFor(const SnapshotRenderContext& context, double scale = 1)
{
    FrameGeometry g;
    g.cellWidth = kCellW;
    g.cellHeight = kCellH;
    g.viewWidth = kCols * kCellW;
    g.viewHeight = kRows * kCellH;
    g.renderingScale = scale;
    g.fonts = context.fonts;
    return g;
}

struct Quad {
    Float2 lo, hi, uvLo, uvHi;
    Float4 color;
};

// Folds a triangle list back into rectangles, six vertices at a time. Vertices 0 and 4 are
// opposite corners, lower-left and upper-right, so they are enough to give the bounds. The colour
// is read from vertex 0 alone. Vertex types without texture coordinates leave both uv corners at
// zero.
template <typename Vertex>
std::vector<Quad> quadsOf(const std::vector<Vertex>& vertices)
{
    std::vector<Quad> quads;
    // Writing the bound as i + 5 < size drops an incomplete last group and avoids unsigned
    // underflow on an empty list: 12 vertices give quads at 0 and 6, while 11 give one.
    for (size_t i = 0; i + 5 < vertices.size(); i += 6) {
        Quad q{vertices[i].position, vertices[i + 4].position, {}, {}, vertices[i].color};
        if constexpr (std::is_same_v<Vertex, GlyphVertex>) {
            q.uvLo = vertices[i].texCoord;
            q.uvHi = vertices[i + 4].texCoord;
        }
        quads.push_back(q);
    }
    return quads;
}

struct Screen {
    const char* name;
    const char* text; // fed to the terminal; leaves the cursor on the character
    bool withProvider;
};

} // namespace

TEST(CursorDrawData, theCharacterUnderABlockIsTheRowsGlyphInTheCaretTextColour)
{
    // The cursor redraws exactly the glyph the row drew for that cell: same quad, same atlas texels.
    const Screen screens[] = {
        {"ascii", "ab\x1b[D", false},
        {"wide CJK", "\xe3\x81\x82\x1b[2D", false},
        {"narrow fallback that fits its cell", "\xef\xbd\xb1\x1b[D", false},
        {"placed icon", "\xef\xbd\xb1\x1b[D", true},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            // A new device and builder for every screen and scale means the texture coordinates
            // compared below come from one atlas, filled by this build alone.
            MemoryGpuDevice device;
            std::string error;
            auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
            ASSERT_NE(builder, nullptr) << error;
            TerminalRows rows(kCols, kRows);
            rows.feed(screen.text);
            rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
            const auto context = contextWith(screen.withProvider ? std::make_shared<IconProvider>() : nullptr);
            const auto data = builder->buildDrawData(rows.snapshot, context, geometryFor(context, scale));
            const auto shape = quadsOf(data.cursorColorVertices);
            const auto glyphs = quadsOf(data.cursorGlyphVerticesGray);
            ASSERT_EQ(shape.size(), 1u);
            // A wide character covers two columns, so its block is 16 points across instead of 8.
            const float cells = static_cast<float>(rows.snapshot.cursor->columnWidth);
            const float s = static_cast<float>(scale);
            // After "ab" and one step back the cursor is on column 1, so x0 is 8 at scale 1 and 16
            // at scale 2.
            const float x0 = static_cast<float>(rows.snapshot.cursor->visualCol) * 8 * s;
            EXPECT_EQ(shape[0].lo, (Float2{x0, 16 * s}));
            EXPECT_EQ(shape[0].hi, (Float2{x0 + 8 * cells * s, 32 * s}));
            // The row's glyph of the cursor's cell.
            ASSERT_TRUE(data.frame);
            const auto& rowGlyphs = data.frame->glyphCellsGray;
            // The row's glyph is found by its left edge lying in the cursor's cell. For "ab" that
            // range is 8 to 16 at scale 1, which leaves out the glyph of the first column.
            const auto it = std::find_if(rowGlyphs.begin(), rowGlyphs.end(), [&](const TextCell& c) {
                return c.position.x >= x0 && c.position.x < x0 + 8 * cells * s;
            });
            ASSERT_NE(it, rowGlyphs.end());
            const TextCell& row = *it;
            ASSERT_EQ(glyphs.size(), 1u);
            EXPECT_TRUE(data.cursorGlyphVerticesColor.empty());
            // The row stores an origin and a size, the cursor two corners. The lower corner is
            // therefore compared exactly, and the upper one, being a sum of floats, with a
            // tolerance.
            EXPECT_EQ(glyphs[0].lo, row.position);
            EXPECT_FLOAT_EQ(glyphs[0].hi.x, row.position.x + row.size.x);
            EXPECT_FLOAT_EQ(glyphs[0].hi.y, row.position.y + row.size.y);
            EXPECT_EQ(glyphs[0].uvLo, row.texOrigin);
            EXPECT_FLOAT_EQ(glyphs[0].uvHi.x, row.texOrigin.x + row.texSize.x);
            EXPECT_FLOAT_EQ(glyphs[0].uvHi.y, row.texOrigin.y + row.texSize.y);
            EXPECT_EQ(glyphs[0].color, kCaretText);
            // Shows that the caret text colour belongs to the cursor's copy and that the row's own
            // record was not recoloured.
            EXPECT_NE(row.color, kCaretText);
        }
    }
}

TEST(CursorDrawData, placedAndLoneFallbackGlyphsUnderTheCursor)
{
    MemoryGpuDevice device;
    std::string error;
    auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
    ASSERT_NE(builder, nullptr) << error;
    auto provider = std::make_shared<IconProvider>();
    // Loads the face at 36 points, three times the size asked for, to measure the icon before it
    // is shrunk.
    const FontPtr big = provider->fallbackFont(12);
    ASSERT_NE(big, nullptr);

    // The placed icon is shrunk into its cell (never past the normal font's ascent), not cut.
    TerminalRows rows(kCols, kRows);
    rows.feed("\xef\xbd\xb1\x1b[D");
    rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
    auto context = contextWith(provider);
    auto data = builder->buildDrawData(rows.snapshot, context, geometryFor(context));
    auto glyphs = quadsOf(data.cursorGlyphVerticesGray);
    ASSERT_EQ(glyphs.size(), 1u);
    const QRectF unscaled = big->glyphBounds(big->glyphForCodePoint(0xFF71));
    // The tripled font makes the unscaled icon far too wide, so a width below half of it shows
    // real shrinking and not a rounding difference.
    EXPECT_LT(glyphs[0].hi.x - glyphs[0].lo.x, unscaled.width() / 2);
    EXPECT_LE(glyphs[0].hi.y - glyphs[0].lo.y, context.fonts[0]->ascent() + 1);
    // The cursor is on column 0 of the top row, so the icon has to lie within x 0 to 8 and start
    // above the cell's bottom edge at y 16.
    EXPECT_GE(glyphs[0].lo.x, 0);
    EXPECT_LE(glyphs[0].hi.x, 8);
    EXPECT_GT(glyphs[0].lo.y, 16);

    // A lone fallback glyph wider than its cell: the row shrinks it, the cursor draws it unscaled
    // from the cell's left edge and its rectangle cuts it.
    TerminalRows dash(kCols, kRows);
    dash.feed("\xe2\xb8\xba\x1b[D"); // U+2E3A, one column, two ems wide in the CJK font
    // The cut at x = 8 expected below holds just for a one-column cursor; two columns would move
    // the right edge to 16.
    ASSERT_EQ(dash.snapshot.cursor->columnWidth, 1);
    dash.snapshot.cursorStyle = CursorStyle::steadyBlock;
    context = contextWith();
    data = builder->buildDrawData(dash.snapshot, context, geometryFor(context));
    ASSERT_TRUE(data.frame);
    ASSERT_EQ(data.frame->glyphCellsGray.size(), 1u);
    const TextCell& row = data.frame->glyphCellsGray[0];
    // Half a pixel beyond the 8-point cell is tolerated for the shrunk row glyph.
    EXPECT_LE(row.size.x, 8.5f);
    glyphs = quadsOf(data.cursorGlyphVerticesGray);
    ASSERT_EQ(glyphs.size(), 1u);
    // An exact 8 is the mark of the cut: the unscaled glyph runs past the cell and is trimmed to
    // the cursor's right edge.
    EXPECT_EQ(glyphs[0].hi.x, 8);
    // Shrinking reduces height as well as width, so the cursor's unscaled copy is taller than the
    // row's glyph.
    EXPECT_GT(glyphs[0].hi.y - glyphs[0].lo.y, row.size.y);
    EXPECT_LT(glyphs[0].uvHi.x - glyphs[0].uvLo.x, row.texSize.x); // the texture is cut in proportion
}

// The presentation decides which of two vertex lists receives the glyph, and with it which colour
// is used. The cursor steps back two columns for U+1F600 because that character is two columns
// wide.
TEST(CursorDrawData, emojiUnderTheCursorByPresentation)
{
    struct Case {
        const char* text;
        bool color;
    };
    const Case cases[] = {
        {"\xe2\x98\xba\x1b[D", false},     // U+263A: text presentation by default, asked for with U+FE0E
        {"\xf0\x9f\x98\x80\x1b[2D", true}, // U+1F600: a colour bitmap drawn as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryGpuDevice device;
        std::string error;
        auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
        ASSERT_NE(builder, nullptr) << error;
        TerminalRows rows(kCols, kRows);
        rows.feed(c.text);
        // A blinking block has to redraw its character just as a steady one does.
        rows.snapshot.cursorStyle = CursorStyle::blinkBlock;
        const auto context = contextWith();
        const auto data = builder->buildDrawData(rows.snapshot, context, geometryFor(context));
        const auto gray = quadsOf(data.cursorGlyphVerticesGray);
        const auto color = quadsOf(data.cursorGlyphVerticesColor);
        // One quad in both lists together rules out a glyph drawn twice, once in grey and once in
        // colour.
        ASSERT_EQ(gray.size() + color.size(), 1u);
        EXPECT_EQ(color.size(), c.color ? 1u : 0u);
        // White multiplies a bitmap's texels by one and so keeps its own colours; a grey mask has
        // no colour of its own and takes the caret's text colour.
        EXPECT_EQ((c.color ? color : gray)[0].color, c.color ? (Float4{1, 1, 1, 1}) : kCaretText);
    }
}

TEST(CursorDrawData, aDoubleWidthRowWidensTheBlockAndItsGlyph)
{
    MemoryGpuDevice device;
    std::string error;
    auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
    ASSERT_NE(builder, nullptr) << error;
    TerminalRows rows(kCols, kRows);
    // ESC # 6 makes the line double width, so a column is 16 points across. The cursor steps back
    // to column 1, whose block spans x 16 to 32 while its height stays 16.
    rows.feed("\x1b#6ab\x1b[D");
    // Checks the mode first, since a normal row would put the block at x 8 to 16 and the failures
    // below would look like placement errors.
    ASSERT_EQ(rows.snapshot.cursor->renderMode, BufferLine::RenderLineMode::doubleWidth);
    rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
    const auto context = contextWith();
    const auto data = builder->buildDrawData(rows.snapshot, context, geometryFor(context));
    const auto shape = quadsOf(data.cursorColorVertices);
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(shape[0].lo, (Float2{16, 16}));
    EXPECT_EQ(shape[0].hi, (Float2{32, 32}));
    EXPECT_EQ(shape[0].color, kCaret);
    const auto glyphs = quadsOf(data.cursorGlyphVerticesGray);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_GE(glyphs[0].lo.x, 16);
    EXPECT_LE(glyphs[0].hi.x, 32);
}

TEST(CursorDrawData, aPowerlineSeparatorUnderTheBlockIsItsCustomGlyphCutToTheCursor)
{
    struct Case {
        const char* lineMode; // escape sequence of the row's mode
        Float2 lo, hi;        // the glyph quad after the cut
        float textureShare;   // of the glyph's texture height that stays
        // Texture v grows with y here, so a start of .5 selects the shape's upper half and 0 its
        // lower half.
        float textureFrom;    // where the kept part starts, as a share of the texture height
    };
    // Row 0 of two: the cursor band is y 16..32; the glyph is one cell (8 x 16) large.
    const Case cases[] = {
        {"", {0, 16}, {8, 32}, 1, 0},
        {"\x1b#6", {0, 16}, {16, 32}, 1, 0},     // double width: twice as wide
        {"\x1b#3", {0, 16}, {16, 32}, .5f, .5f}, // top half: the shape's upper half
        {"\x1b#4", {0, 16}, {16, 32}, .5f, 0},   // bottom half: its lower half
    };
    // One builder: every case draws the same atlas entry, whose texture the first case shows whole.
    MemoryGpuDevice device;
    std::string error;
    auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
    ASSERT_NE(builder, nullptr) << error;
    // Set by the first case and used as the reference by the later ones, so the normal-width line
    // has to stay first in the table.
    std::optional<Quad> whole;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineMode);
        TerminalRows rows(kCols, kRows);
        rows.feed(std::string(c.lineMode) + "\xee\x82\xb0\x1b[D"); // U+E0B0
        rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
        const auto context = contextWith();
        const auto data = builder->buildDrawData(rows.snapshot, context, geometryFor(context));
        const auto glyphs = quadsOf(data.cursorGlyphVerticesGray);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_TRUE(data.cursorGlyphVerticesColor.empty());
        EXPECT_EQ(glyphs[0].lo, c.lo);
        EXPECT_EQ(glyphs[0].hi, c.hi);
        EXPECT_EQ(glyphs[0].color, kCaretText);
        if (!whole) {
            whole = glyphs[0];
            // Texture coordinates are fractions of the atlas side, so a glyph 8 texels wide spans
            // 8 divided by that side.
            const float texel = 1.0f / static_cast<float>(builder->grayscaleAtlas().size());
            EXPECT_FLOAT_EQ(whole->uvHi.x - whole->uvLo.x, 8 * texel);
            EXPECT_FLOAT_EQ(whole->uvHi.y - whole->uvLo.y, 16 * texel);
        }
        const float height = whole->uvHi.y - whole->uvLo.y;
        // The width is stretched but not cut, so the doubled rows sample the same columns of
        // texels as the normal one.
        EXPECT_EQ(glyphs[0].uvLo.x, whole->uvLo.x);
        EXPECT_EQ(glyphs[0].uvHi.x, whole->uvHi.x);
        // For the top half the 16 texel rows are kept from 8 to 16, for the bottom half from 0 to
        // 8. The doubled shape is 32 points tall and the cursor's band 16, which is why half
        // remains.
        EXPECT_FLOAT_EQ(glyphs[0].uvLo.y, whole->uvLo.y + c.textureFrom * height);
        EXPECT_FLOAT_EQ(glyphs[0].uvHi.y, whole->uvLo.y + (c.textureFrom + c.textureShare) * height);
    }
}

namespace {

// The caret cell of a GL frame and of the CPU frame with the CPU caret drawn over it, as
// premultiplied R G B A bytes, top row first.
struct CaretCells {
    std::vector<uint8_t> gl, cpu;
    int width = 0, height = 0;
};

// Renders the same snapshot twice and cuts the cursor's cell out of both frames. The snapshot must
// have a cursor, and it must lie inside the 10 x 2 screen, because the cell's offsets are used
// unchecked. The geometry keeps its default scale of 1, so points and pixels are equal and the
// casts to int lose nothing.
CaretCells drawCaretCell(GlTerminalRenderer& renderer, const TerminalSnapshot& snapshot,
                         const SnapshotRenderContext& context)
{
    const SnapshotCursor& cursor = *snapshot.cursor;
    const int x0 = static_cast<int>(cursor.visualCol * kCellW);
    // Counted from the top, as both images store their top row first, unlike the vertex
    // coordinates with y up.
    const int y0 = static_cast<int>(cursor.screenRow * kCellH);
    CaretCells cells;
    cells.width = static_cast<int>(cursor.columnWidth * kCellW);
    cells.height = static_cast<int>(kCellH);
    const int frameWidth = static_cast<int>(kCols * kCellW);
    const int frameHeight = static_cast<int>(kRows * kCellH);

    EXPECT_TRUE(renderer.draw(snapshot, context, geometryFor(context)));
    const auto gl = renderer.readPixels();
    for (int y = y0; y < y0 + cells.height; ++y) {
        // Rows are packed at 4 bytes a pixel. For a cursor on column 1, x0 is 8, so the cell's
        // first line starts at byte 32 and its second at (80 + 8) * 4 = 352.
        const auto* line = gl.data() + (static_cast<size_t>(y) * frameWidth + x0) * 4;
        cells.gl.insert(cells.gl.end(), line, line + static_cast<ptrdiff_t>(cells.width) * 4);
    }

    CoreGraphicsRenderer cpu(FontLookup::shared());
    CoreGraphicsFrameGeometry g;
    g.viewSize = QSizeF(frameWidth, frameHeight);
    g.cellSize = QSizeF(kCellW, kCellH);
    // This format has the same premultiplied R, G, B, A byte order as the GL pixels, so inkOf can
    // read both without conversion.
    QImage frame(frameWidth, frameHeight, QImage::Format_RGBA8888_Premultiplied);
    // The new image's memory is uninitialised, so it gets the background colour before anything is
    // painted over it.
    frame.fill(context.effectiveBackgroundColor.toQColor());
    QPainter painter(&frame);
    painter.drawImage(0, 0, cpu.captureFrame(snapshot, context, g));

    // The caret as the caret view makes it from the same cell.
    const CaretRenderData& data = cursor.renderData;
    RunShaper shaper(FontLookup::shared());
    // The attributes come before the text, because caretText needs to know whether a glyph policy
    // was found for the character.
    const CaretTextAttributes attributes = caretTextAttributes(data.cellAttribute, data.character, context.fonts,
                                                               context.glyphFallbackProvider.get());
    const QString text = caretText(data.character, attributes.glyphPolicy.has_value());
    CaretViewState caret;
    caret.ctline = typesetCaretLine(text, attributes, shaper);
    caret.glyphColumnWidth = static_cast<int>(cursor.columnWidth);
    caret.renderCursorColor = context.caretColor.toQColor();
    caret.renderTextColor = context.caretTextColor.toQColor();
    caret.renderNormalFont = context.fonts[0];
    caret.style = snapshot.cursorStyle;
    caret.bounds = QRectF(x0, y0, cells.width, cells.height);
    CaretTerminalState terminal;
    terminal.fonts = context.fonts;
    terminal.cellSize = QSizeF(kCellW, kCellH);
    // Painted after the captured frame, so the block covers the character drawn there and the
    // caret's own copy goes on top.
    drawCaret(painter, caret, &terminal, true);
    // Painting is finished before the image's bytes are read.
    painter.end();
    for (int y = y0; y < y0 + cells.height; ++y) {
        // constScanLine accounts for the image's own line stride, so just the column offset is
        // added.
        const auto* line = frame.constScanLine(y) + static_cast<ptrdiff_t>(x0) * 4;
        cells.cpu.insert(cells.cpu.end(), line, line + static_cast<ptrdiff_t>(cells.width) * 4);
    }
    return cells;
}

// The box of the pixels other than the cursor colour (the character's ink).
struct InkBox {
    // These starting values let the first ink pixel set all four edges. Without ink the box stays
    // inverted, with left above right, and pixels stays 0.
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    int pixels = 0;
};

InkBox inkOf(const std::vector<uint8_t>& pixels, int width, int height)
{
    InkBox box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4;
            // Only exact blue is background, so a blended edge pixel such as (128, 128, 255)
            // counts as ink and widens the box. Alpha is not compared.
            if (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 255)
                continue;
            ++box.pixels;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

} // namespace

// Compares where the ink lies rather than the bytes, since two rasterizers may blend edges
// differently; each side of the box may differ by one pixel.
TEST(CursorFrame, theCaretCellMatchesTheCpuCaret)
{
    std::string error;
    auto renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
    ASSERT_NE(renderer, nullptr) << error;
    // readPixels follows the draw directly, so the draw has to wait until the frame is complete.
    renderer->waitForCompletionAfterCommit = true;
    const Screen screens[] = {
        {"ascii", "ab\x1b[D", false},
        {"wide CJK", "x\xe3\x81\x82\x1b[2D", false},
        {"narrow fallback that fits its cell", "\xef\xbd\xb1\x1b[D", false},
        {"placed icon", "\xef\xbd\xb1\x1b[D", true},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        TerminalRows rows(kCols, kRows);
        rows.feed(screen.text);
        rows.snapshot.cursorStyle = CursorStyle::steadyBlock;
        const auto context = contextWith(screen.withProvider ? std::make_shared<IconProvider>() : nullptr);
        const CaretCells cells = drawCaretCell(*renderer, rows.snapshot, context);
        const InkBox gl = inkOf(cells.gl, cells.width, cells.height);
        const InkBox cpu = inkOf(cells.cpu, cells.width, cells.height);
        // The block fills the cell's corners on both; the character sits in the same place.
        for (const auto& pixels : {cells.gl, cells.cpu}) {
            // The first four bytes are the cell's upper-left pixel and the last four its
            // lower-right one.
            EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.begin() + 4), (std::vector<int>{0, 0, 255, 255}));
            EXPECT_EQ(std::vector<int>(pixels.end() - 4, pixels.end()), (std::vector<int>{0, 0, 255, 255}));
        }
        // Two empty boxes would agree on all four sides, so both must contain ink before the
        // comparison means anything.
        ASSERT_GT(gl.pixels, 0);
        ASSERT_GT(cpu.pixels, 0);
        EXPECT_NEAR(gl.left, cpu.left, 1);
        EXPECT_NEAR(gl.right, cpu.right, 1);
        EXPECT_NEAR(gl.top, cpu.top, 1);
        EXPECT_NEAR(gl.bottom, cpu.bottom, 1);
    }
}

// Compares metrics for a font at raster size with its ink bounds at that size. The advance, left
// edge and vertical middle follow one rule in every case; width and height are corrected just for
// a colour font at a scale other than 1.
TEST(GlyphFittingMetrics, aColourStrikeFitsByTheFittingFontsSizeAboutItsMiddle)
{
    auto& fonts = FontLookup::shared();
    struct Case {
        const char* file;
        char32_t codePoint;
        double scale;
    };
    for (const auto& c : {Case{"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", U'\U0001F600', 2},
                          Case{"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", U'\U0001F600', 1},
                          Case{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", U'g', 2}}) {
        const auto fitting = fonts.fontForFile(c.file, 0, 13);
        // At scale 2 the raster font is loaded at 26 points against 13 for the fitting font.
        const auto raster = fonts.fontForFile(c.file, 0, 13 * c.scale);
        ASSERT_TRUE(fitting && raster) << c.file;
        // Both fonts come from the same face of the same file, so the glyph index found in one is
        // valid in the other. Index 0 is the missing glyph and would make the test meaningless.
        const auto glyph = fitting->glyphForCodePoint(c.codePoint);
        ASSERT_NE(glyph, 0u) << c.file;
        const QRectF ink = raster->glyphBounds(glyph);
        const auto m = glyphFittingMetrics(*raster, *fitting, glyph, c.scale);
        EXPECT_DOUBLE_EQ(m.horizontalAdvance, fitting->advance(glyph) * c.scale) << c.file;
        EXPECT_DOUBLE_EQ(m.inkX, ink.x()) << c.file;
        // The middle is compared instead of inkY because a resized box grows or shrinks evenly
        // above and below it.
        EXPECT_NEAR(m.inkY + m.inkHeight / 2, ink.y() + ink.height() / 2, 1e-9) << c.file;
        if (!raster->isColor() || c.scale == 1) {
            EXPECT_EQ(QRectF(m.inkX, m.inkY, m.inkWidth, m.inkHeight), ink) << c.file << " at " << c.scale;
            continue;
        }
        // The strike's ink is taken at the size the fitting font's ascent says it has.
        const double k = c.scale * fitting->ascent() / raster->ascent();
        EXPECT_NEAR(m.inkHeight, ink.height() * k, 1e-9);
        EXPECT_NEAR(m.inkWidth, ink.width() * k, 1e-9);
    }
}
