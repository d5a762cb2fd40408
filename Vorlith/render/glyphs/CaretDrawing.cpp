/*
 * Paints the terminal caret: it clears the caret's bounds, then draws a hollow frame, block,
 * underline or bar, and on a focused block redraws the character in the text colour. drawCaret
 * runs the sequence. Each glyph gets its fit from caretGlyphTransform, its position from
 * caretGlyphOrigin and its pixels from drawGlyph, while Powerline characters with a known shape
 * are painted as shapes instead. Baselines are measured upward from the bottom of the cell until
 * caretGlyphOrigin converts them to the painter's y-down coordinates.
 */
#include "Vorlith/render/glyphs/CaretDrawing.h"

#include "Vorlith/render/fonts/GlyphRasterizer.h"
#include "Vorlith/render/glyphs/CellGlyphFit.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlith {

namespace {

bool isBlock(CursorStyle s) { return s == CursorStyle::blinkBlock || s == CursorStyle::steadyBlock; }

// The glyph drawn in a colour at a point-space origin (the baseline, y down), scaled.
void drawGlyph(QPainter& painter, const Font& font, uint16_t glyph, QPointF origin, double sx, double sy, double k,
               const QColor& color)
{
    // Rasterise at the device size; a uniform scale gets a font of its own size, a stretched glyph
    // is drawn at scale 1 and transformed.
    const bool uniform = sx == sy;
    // A 12-point font at k = 2 with sx = sy = 0.5 is rasterised at 12 pixels; with sx = 0.5 and sy
    // = 1 it is rasterised at 24 and squeezed by the painter below.
    const double pixelSize = font.pointSize() * k * (uniform ? sx : 1.0);
    const FontPtr sized = font.withPointSize(pixelSize);
    if (!sized) {
        return;
    }
    const QRectF box = sized->glyphBounds(glyph);
    const GlyphRasterizationResult r = GlyphRasterizer{}.rasterize(*sized, glyph, box);
    if (r.kind != GlyphRasterizationResult::Kind::bitmap) {
        return;
    }
    const GlyphBitmap& b = *r.bitmap;
    QImage image(b.width, b.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < b.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * 4];
            if (b.isColor) {
                // Colour glyphs ignore the requested colour: their bytes, read in B, G, R, A
                // order, go in unchanged as premultiplied pixels.
                line[x] = qRgba(p[2], p[1], p[0], p[3]);
            } else {
                // The fourth byte is the coverage. It scales the colour's alpha, so 128 with a
                // half-transparent colour gives 64; the image format then needs the channels
                // premultiplied.
                const double a = p[3] / 255.0 * color.alphaF();
                line[x] = qPremultiply(
                    qRgba(color.red(), color.green(), color.blue(), static_cast<int>(std::lround(a * 255))));
            }
        }
    }
    // Bitmap rectangle in device pixels relative to the origin (y down).
    const QRectF pixels(b.bearing.x(), -(b.bearing.y() + b.height), b.width, b.height);
    painter.save();
    // The order matters: moving to the origin first makes the stretch act around the glyph's
    // origin, and the final 1 / k turns bitmap pixels into points.
    painter.translate(origin);
    if (!uniform) {
        painter.scale(sx, sy);
    }
    painter.scale(1 / k, 1 / k);
    // Only a stretched glyph is resampled, so only it needs smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !uniform);
    painter.drawImage(pixels, image);
    painter.restore();
}

} // namespace

// Returns the baseline's height above the bottom of a cell of height h, with half the spare space,
// rounded down, below the text. For ascent 11.2, descent 3.1, no leading and h = 20, the line
// height is 15, so the result is 2 + 4 = 6. A cell shorter than the line counts as having no spare
// space.
double caretBaselineOffset(const Font& font, double h) noexcept
{
    const double height = std::ceil(font.ascent() + font.descent() + font.leading());
    return std::floor(std::max(0.0, h - height) / 2) + std::ceil(font.descent() + font.leading());
}

CaretGlyphTransform caretGlyphTransform(const CaretGlyphContext& c,
                                        const std::optional<TerminalGlyphPlacementPolicy>& policy, double advance,
                                        const QRectF& g) noexcept
{
    CaretGlyphTransform t;
    // Without a cell size there is nothing to fit to, so the default transform is returned.
    if (!c.cellSize) {
        return t;
    }
    // The last field is true only for a lone glyph in a single column whose font is not one of the
    // terminal's own.
    const CellGlyphFitInput input{c.cellSize->width(),
                                  c.cellSize->height(),
                                  c.normalBaseline,
                                  c.glyphColumnWidth,
                                  c.normalAscent,
                                  advance,
                                  g,
                                  c.glyphColumnWidth == 1 && c.lineGlyphCount == 1 && !c.isViewFont};
    const CellGlyphFit fit = fitGlyphInCells(input, policy);
    t.sx = fit.sx;
    t.sy = fit.sy;
    t.ox = fit.dx;
    t.oy = fit.dy;
    return t;
}

QPointF caretGlyphOrigin(const QRectF& bounds, const CaretGlyphTransform& t, double baseline, double k) noexcept
{
    // Only the offsets are rounded, so the result lies on device pixels if the bounds do. At k = 2
    // an x offset of 0.3 becomes 0.5, and a baseline of 6.2 becomes 6.
    const double x = std::round(t.ox * k) / k;
    const double up = std::round((t.oy + baseline) * k) / k;
    return {bounds.left() + x, bounds.bottom() - up};
}

void drawCaret(QPainter& painter, const CaretViewState& caret, const CaretTerminalState* terminal, bool focused)
{
    if (!caret.ctline || !terminal) {
        return;
    }
    const double k = terminal->backingScale > 0 ? terminal->backingScale : 1.0;
    // The font can still be null here, so each later use checks it.
    const FontPtr font = caret.renderNormalFont ? caret.renderNormalFont : terminal->fonts[0];
    const QRectF bounds = caret.bounds;
    const double h = terminal->cellSize ? terminal->cellSize->height() : bounds.height();

    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    // Source mode overwrites the pixels under the caret with transparency; blending a transparent
    // fill over them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Without focus the style is ignored and the character is not redrawn, so the inside of the
    // frame stays cleared.
    if (!focused) {
        // A hollow rectangle: a 3-point stroke on the edge of which the clip keeps the inner 1.5.
        QPainterPath frame;
        // The odd-even rule turns the inner rectangle into a hole.
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRect(bounds);
        frame.addRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(frame, caret.renderCursorColor);
        painter.restore();
        return;
    }
    switch (caret.style) {
    case CursorStyle::blinkBlock:
    case CursorStyle::steadyBlock: painter.fillRect(bounds, caret.renderCursorColor); break;
    case CursorStyle::blinkUnderline:
    case CursorStyle::steadyUnderline:
        painter.fillRect(QRectF(bounds.left(), bounds.bottom() - 2, bounds.width(), 2), caret.renderCursorColor);
        break;
    case CursorStyle::blinkBar:
    case CursorStyle::steadyBar:
        painter.fillRect(QRectF(bounds.left(), bounds.top(), 2, bounds.height()), caret.renderCursorColor);
        break;
    }
    if (!isBlock(caret.style)) {
        painter.restore();
        return;
    }

    // If any of the three conditions fails, the character is drawn from its font glyphs further
    // down.
    if (caret.powerlineCodePoint && caret.renderCustomBlockGlyphs
        && PowerlineRenderer::shape(*caret.powerlineCodePoint)) {
        using Mode = BufferLine::RenderLineMode;
        const Mode mode = caret.powerlineRenderMode;
        const double underline = font ? font->underlineThickness() : 1.0;
        // The line width in device pixels: an underline thickness of 1 at k = 2 gives round(2.7) =
        // 3, which beats the minimum of round(k) = 2.
        const double lw = std::max({1.0, std::round(underline * k * 1.35), std::round(k)});
        const double sx = mode == Mode::single ? 1 : 2;
        const double sy = (mode == Mode::doubledTop || mode == Mode::doubledDown) ? 2 : 1;
        painter.save();
        // y down: the upper half of a double-height row shows the top of a shape twice as tall,
        // the lower half its bottom.
        painter.translate(bounds.left(), bounds.top() - (mode == Mode::doubledDown ? bounds.height() : 0));
        painter.scale(sx, sy);
        // Width is divided by sx but height is not divided by sy. Bounds 16 wide with sx = 2 give
        // a cell 8 wide that scales back to 16, while sy = 2 makes the shape twice as tall as the
        // bounds and the clip keeps the wanted half.
        const QRectF cell(0, 0, bounds.width() / sx, bounds.height());
        PowerlineRenderer::paint(painter, *caret.powerlineCodePoint, cell, k * sx, k * sy, std::max(1.0, lw * sy) / k,
                                 caret.renderTextColor);
        // Two restores match the two saves open at this point.
        painter.restore();
        painter.restore();
        return;
    }

    // The character: every glyph placed from the caret's origin, on whole device pixels.
    CaretGlyphContext context;
    context.cellSize = terminal->cellSize;
    context.glyphColumnWidth = caret.glyphColumnWidth;
    // Cell metrics come from the terminal's first font even when the caret has its own normal
    // font; the drawing baseline below uses the caret's font.
    const FontPtr& normal = terminal->fonts[0];
    context.normalAscent = normal ? normal->ascent() : 0;
    context.normalBaseline = normal && terminal->cellSize ? caretBaselineOffset(*normal, terminal->cellSize->height())
                                                          : 0;
    // Counted over all runs before drawing, because the fit of each glyph depends on whether it is
    // the only one.
    context.lineGlyphCount = 0;
    for (const CaretGlyphRun& run : *caret.ctline) {
        context.lineGlyphCount += static_cast<int>(run.glyphs.size());
    }
    const double baseline = font ? caretBaselineOffset(*font, h) : 0;
    for (const CaretGlyphRun& run : *caret.ctline) {
        const FontPtr runFont = run.font ? run.font : font;
        if (!runFont) {
            continue;
        }
        // Set again for each run, since runs can use different fonts.
        context.isViewFont = std::find(terminal->fonts.begin(), terminal->fonts.end(), runFont)
                             != terminal->fonts.end();
        for (const uint16_t glyph : run.glyphs) {
            const CaretGlyphTransform t = caretGlyphTransform(context, run.policy, runFont->advance(glyph),
                                                              runFont->glyphBounds(glyph));
            drawGlyph(painter, *runFont, glyph, caretGlyphOrigin(bounds, t, baseline, k), t.sx, t.sy, k,
                      caret.renderTextColor);
        }
    }
    painter.restore();
}

} // namespace vorlith
