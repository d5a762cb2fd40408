#include "Vorlith/render/glyphs/CaretDrawing.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

const QColor cursorColor(255, 0, 0);
const QColor textColor(0, 0, 255);

// A caret of 8 x 16 points drawn at two pixels per point into a 16 x 32 image.
struct CaretImage {
    QImage image{16, 32, QImage::Format_ARGB32_Premultiplied};
    CaretViewState caret;
    CaretTerminalState terminal;

    CaretImage()
    {
        caret.ctline = std::vector<CaretGlyphRun>{};
        caret.renderCursorColor = cursorColor;
        caret.renderTextColor = textColor;
        caret.bounds = QRectF(0, 0, 8, 16);
        terminal.cellSize = QSizeF(8, 16);
        terminal.backingScale = 2;
    }

    const QImage& draw(bool focused, bool withTerminal = true)
    {
        image.fill(Qt::green); // whatever was there is cleared
        QPainter p(&image);
        p.scale(2, 2);
        drawCaret(p, caret, withTerminal ? &terminal : nullptr, focused);
        p.end();
        return image;
    }
};

// Pixels of the image inside the rectangles (device pixels) must be `inside`, the rest `outside`.
void expectRects(const QImage& image, const std::vector<QRect>& rects, QColor inside, QColor outside, const char* what)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool in = std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.contains(x, y); });
            const QRgb want = in ? inside.rgba() : outside.rgba();
            ASSERT_EQ(image.pixel(x, y), want) << what << " at (" << x << ", " << y << ")";
        }
    }
}

} // namespace

TEST(CaretDrawing, focusedShapesFillTheirExactRectangles)
{
    CaretImage c;
    c.caret.style = CursorStyle::steadyBlock;
    expectRects(c.draw(true), {QRect(0, 0, 16, 32)}, cursorColor, Qt::transparent, "block");
    c.caret.style = CursorStyle::blinkUnderline;
    expectRects(c.draw(true), {QRect(0, 28, 16, 4)}, cursorColor, Qt::transparent, "underline");
    c.caret.style = CursorStyle::steadyBar;
    expectRects(c.draw(true), {QRect(0, 0, 4, 32)}, cursorColor, Qt::transparent, "bar");
}

TEST(CaretDrawing, unfocusedCaretOfAnyStyleIsAHollowRectangle)
{
    CaretImage c;
    for (const CursorStyle style : allCursorStyles) {
        c.caret.style = style;
        expectRects(c.draw(false), {QRect(0, 0, 16, 3), QRect(0, 29, 16, 3), QRect(0, 0, 3, 32), QRect(13, 0, 3, 32)},
                    cursorColor, Qt::transparent, "hollow");
    }
}

TEST(CaretDrawing, nothingIsDrawnWithoutALineOrWithoutTheTerminal)
{
    CaretImage c;
    expectRects(c.draw(true, false), {}, Qt::green, Qt::green, "no terminal");
    c.caret.ctline.reset();
    expectRects(c.draw(true), {}, Qt::green, Qt::green, "no line");
}

TEST(CaretDrawing, blockOverASpaceShowsOnlyTheBlock)
{
    CaretImage c;
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);
    c.terminal.fonts = {mono, mono, mono, mono};
    c.caret.ctline = std::vector<CaretGlyphRun>{{mono, {static_cast<uint16_t>(mono->glyphForCodePoint(' '))}, {}, {}}};
    expectRects(c.draw(true), {QRect(0, 0, 16, 32)}, cursorColor, Qt::transparent, "space");

    // A letter is drawn in the text colour inside the block.
    c.caret.ctline = std::vector<CaretGlyphRun>{{mono, {static_cast<uint16_t>(mono->glyphForCodePoint('M'))}, {}, {}}};
    const QImage& image = c.draw(true);
    int text = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 16; ++x) {
            text += image.pixel(x, y) == textColor.rgba() ? 1 : 0;
        }
    }
    EXPECT_GT(text, 20);
    EXPECT_EQ(image.pixel(0, 0), cursorColor.rgba());
}

TEST(CaretDrawing, powerlineSeparatorsAreDrawnAsTheirShapes)
{
    CaretImage c;
    c.caret.powerlineCodePoint = 0xE0B0;
    const QImage& image = c.draw(true);
    // The triangle (0, 0), (16, 16), (0, 32) in device pixels, y down.
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(16, 16);
    triangle.lineTo(0, 32);
    triangle.closeSubpath();
    int inside = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRectF square(x, y, 1, 1);
            if (triangle.contains(square)) {
                ++inside;
                ASSERT_EQ(image.pixel(x, y), textColor.rgba()) << x << ", " << y;
            } else if (!triangle.intersects(square)) {
                ASSERT_EQ(image.pixel(x, y), cursorColor.rgba()) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inside, 100);

    // The upper half of a double-height row shows the top half of a shape twice as tall: the
    // arrow's apex moves down to the caret's bottom edge.
    c.caret.powerlineRenderMode = BufferLine::RenderLineMode::doubledTop;
    const QImage& top = c.draw(true);
    QPainterPath big;
    big.moveTo(0, 0);
    big.lineTo(16, 32);
    big.lineTo(0, 64);
    big.closeSubpath();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRectF square(x, y, 1, 1);
            if (big.contains(square)) {
                ASSERT_EQ(top.pixel(x, y), textColor.rgba()) << x << ", " << y;
            } else if (!big.intersects(square)) {
                ASSERT_EQ(top.pixel(x, y), cursorColor.rgba()) << x << ", " << y;
            }
        }
    }

    // Without custom glyphs the separator is left to the font.
    c.caret.renderCustomBlockGlyphs = false;
    c.caret.powerlineRenderMode = BufferLine::RenderLineMode::single;
    expectRects(c.draw(true), {QRect(0, 0, 16, 32)}, cursorColor, Qt::transparent, "font glyph, none in the line");
}

TEST(CaretDrawing, glyphsAreFittedByPolicyOrShrunkWhenTheyOverflowTheirCells)
{
    CaretGlyphContext context;
    context.cellSize = QSizeF(8, 16);
    context.normalAscent = 12;
    context.normalBaseline = 4;

    // A wide fallback glyph larger than its two cells: uniformly scaled and centred.
    context.glyphColumnWidth = 2;
    const QRectF wide(1, -2, 30, 20);
    const CaretGlyphTransform w = caretGlyphTransform(context, std::nullopt, 32, wide);
    const double s = std::min(16.0 / 20, 16.0 / 30);
    EXPECT_DOUBLE_EQ(w.sx, s);
    EXPECT_DOUBLE_EQ(w.sy, s);
    EXPECT_DOUBLE_EQ(w.ox, (16 - 32 * s) / 2);
    EXPECT_DOUBLE_EQ(w.oy, 8 - 4 - (-2 + 10) * s);
    // A wide glyph that fits is only centred by its advance.
    const CaretGlyphTransform fits = caretGlyphTransform(context, std::nullopt, 12, QRectF(0, 0, 12, 12));
    EXPECT_DOUBLE_EQ(fits.sx, 1);
    EXPECT_DOUBLE_EQ(fits.ox, 2);
    EXPECT_DOUBLE_EQ(fits.oy, 0);
    // Never below 0.1.
    EXPECT_DOUBLE_EQ(caretGlyphTransform(context, std::nullopt, 500, QRectF(0, 0, 1000, 1000)).sx, 0.1);

    // A lone narrow fallback glyph wider than the cell shrinks to the cell width...
    context.glyphColumnWidth = 1;
    context.isViewFont = false;
    const CaretGlyphTransform narrow = caretGlyphTransform(context, std::nullopt, 12, QRectF(0, 0, 11, 10));
    EXPECT_DOUBLE_EQ(narrow.sx, 8.0 / 12);
    EXPECT_DOUBLE_EQ(narrow.sy, 8.0 / 12);
    EXPECT_DOUBLE_EQ(narrow.ox, 0);
    // ...but a glyph of the terminal's own fonts, or one of several, never is.
    context.isViewFont = true;
    EXPECT_DOUBLE_EQ(caretGlyphTransform(context, std::nullopt, 12, QRectF(0, 0, 11, 10)).sx, 1);
    context.isViewFont = false;
    context.lineGlyphCount = 2;
    EXPECT_DOUBLE_EQ(caretGlyphTransform(context, std::nullopt, 12, QRectF(0, 0, 11, 10)).sx, 1);

    // A policy places the glyph by the shared rules, relative to the baseline.
    context.lineGlyphCount = 1;
    const TerminalGlyphPlacementPolicy icon{TerminalGlyphPlacementPolicy::Placement::icon, {}, {}, {}};
    const CaretGlyphTransform placed = caretGlyphTransform(context, icon, 14, QRectF(1, -2, 14, 14));
    const GlyphPlacement rule = placeGlyph(icon, 8, 16, 1, 12, QRectF(1, -2, 14, 14));
    EXPECT_DOUBLE_EQ(placed.sx, rule.sx);
    EXPECT_DOUBLE_EQ(placed.ox, rule.gx);
    EXPECT_DOUBLE_EQ(placed.oy, rule.gy - 4);

    // Before the first layout there is no cell size: nothing is changed.
    context.cellSize.reset();
    const CaretGlyphTransform none = caretGlyphTransform(context, icon, 14, QRectF(1, -2, 14, 14));
    EXPECT_DOUBLE_EQ(none.sx, 1);
    EXPECT_DOUBLE_EQ(none.ox, 0);
}

TEST(CaretDrawing, baselineOffsetCentresTheFontsLineInTheCell)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);
    const double line = std::ceil(mono->ascent() + mono->descent() + mono->leading());
    const double below = std::ceil(mono->descent() + mono->leading());
    EXPECT_DOUBLE_EQ(caretBaselineOffset(*mono, line + 4), 2 + below);
    EXPECT_DOUBLE_EQ(caretBaselineOffset(*mono, line + 5), 2 + below);
    EXPECT_DOUBLE_EQ(caretBaselineOffset(*mono, line - 3), below) << "a short cell adds nothing";
}
