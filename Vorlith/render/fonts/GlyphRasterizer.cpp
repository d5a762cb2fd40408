/*
 * Turns one glyph into pixels with FreeType and tells whether a bitmap holds colour. rasterize
 * rounds the glyph box out to whole pixels, allocates a clear bitmap of that size and fills it
 * inside Font::withFace, where the face is at hand. Colour bitmaps are painted in by Qt, while
 * plain coverage is copied pixel by pixel, through the smoothing curve if that is on. The outcome
 * of the callback then decides between a bitmap, an empty result and a transient failure.
 */
#include "Vorlith/render/fonts/GlyphRasterizer.h"

#include "common/Log.h"

#include <QImage>
#include <QPainter>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <array>
#include <cstring>

namespace vorlith {

bool bitmapHasColor(const std::vector<uint8_t>& bgra) noexcept
{
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        if (bgra[i] != bgra[i + 1] || bgra[i] != bgra[i + 2]) {
            return true;
        }
    }
    return false;
}

namespace {

// Coverage curve of font smoothing: a little more ink at partial coverage, none added at 0 or 1.
const std::array<uint8_t, 256>& smoothingCurve()
{
    static const std::array<uint8_t, 256> curve = [] {
        std::array<uint8_t, 256> c{};
        for (int i = 0; i < 256; ++i) {
            // The exponent below 1 lifts the middle of the range: 128 becomes 156, while 0 and 255
            // stay put.
            c[static_cast<std::size_t>(i)] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 1 / 1.4)));
        }
        return c;
    }();
    return curve;
}

} // namespace

GlyphRasterizationResult GlyphRasterizer::rasterize(const Font& font, uint16_t glyph, const QRectF& box) const
{
    // Converting NaN or infinity to int is undefined, so this comes before the rounding.
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width())
        || !std::isfinite(box.height())) {
        corvane::fatalError("GlyphRasterizer: glyph box is not finite"); // the box comes from our own metrics
    }
    if (box.width() <= 0 || box.height() <= 0) {
        return GlyphRasterizationResult::empty();
    }
    const int x0 = static_cast<int>(std::floor(box.x()));
    const int y0 = static_cast<int>(std::floor(box.y()));
    // A box from x -0.3 with width 5.5 ends at 5.2, so x0 is -1 and W is 6 - (-1) = 7.
    const int W = static_cast<int>(std::ceil(box.x() + box.width())) - x0;
    const int H = static_cast<int>(std::ceil(box.y() + box.height())) - y0;
    if (W < 1 || H < 1) {
        return GlyphRasterizationResult::empty();
    }
    GlyphBitmap bitmap;
    bitmap.width = W;
    bitmap.height = H;
    bitmap.bearing = QPointF(x0, y0);
    bitmap.pixels.assign(static_cast<std::size_t>(W) * H * 4, 0);

    enum class Outcome { drawn, drawnInColour, blank, noFace };
    const Outcome outcome = font.withFace([&](FT_Face face) {
        if (!face) {
            return Outcome::noFace;
        }
        FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        if (font.isScaledBitmap()) {
            // Replaces the flags rather than adding to them: a scaled bitmap font needs its
            // embedded bitmaps, which FT_LOAD_NO_BITMAP would shut out.
            flags = FT_LOAD_COLOR;
        } else if (font.isColor()) {
            flags |= FT_LOAD_COLOR;
        }
        // A glyph FreeType cannot load or render never will be: it counts as blank.
        if (FT_Load_Glyph(face, glyph, flags) != 0) {
            return Outcome::blank;
        }
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return Outcome::blank;
        }
        const FT_Bitmap& src = face->glyph->bitmap;
        const double k = font.isScaledBitmap() ? font.bitmapScale() : 1.0;
        // Rows of the target counted down from its top, which lies at y0 + H (y up).
        const double left = face->glyph->bitmap_left * k - x0;
        // With y0 -3, H 15, bitmap_top 10 and k 1 the box top is at 12, so the glyph starts on
        // target row 2.
        const double top = (y0 + H) - face->glyph->bitmap_top * k;
        if (src.pixel_mode == FT_PIXEL_MODE_BGRA) {
            QImage source(src.buffer, static_cast<int>(src.width), static_cast<int>(src.rows), src.pitch,
                          QImage::Format_ARGB32_Premultiplied);
            // Wraps the result's own bytes, so the painter writes straight into bitmap.pixels; on
            // a little-endian machine this format is stored as B, G, R, A.
            QImage target(bitmap.pixels.data(), W, H, W * 4, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(left, top, src.width * k, src.rows * k), source);
            return Outcome::drawnInColour;
        }
        const int ox = static_cast<int>(std::lround(left));
        const int oy = static_cast<int>(std::lround(top));
        const auto& curve = smoothingCurve();
        for (unsigned row = 0; row < src.rows; ++row) {
            const int y = oy + static_cast<int>(row);
            // Ink outside the box is cut off here and in the column test, which keeps the write
            // below within the buffer.
            if (y < 0 || y >= H) {
                continue;
            }
            const unsigned char* line = src.buffer + static_cast<std::ptrdiff_t>(row) * src.pitch;
            for (unsigned col = 0; col < src.width; ++col) {
                const int x = ox + static_cast<int>(col);
                if (x < 0 || x >= W) {
                    continue;
                }
                uint8_t a = 0;
                if (src.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    a = line[col];
                } else if (src.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // Eight pixels share a byte, leftmost in the highest bit: col 10 is byte 1,
                    // mask 0x20.
                    a = (line[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
                }
                if (fontSmoothing) {
                    a = curve[a];
                }
                uint8_t* p = &bitmap.pixels[(static_cast<std::size_t>(y) * W + x) * 4];
                // White premultiplied by its coverage has all four bytes equal, so bitmapHasColor
                // stays false for it.
                p[0] = p[1] = p[2] = p[3] = a;
            }
        }
        return Outcome::drawn;
    });
    if (outcome == Outcome::noFace) {
        return GlyphRasterizationResult::transientFailure();
    }
    if (outcome == Outcome::blank) {
        return GlyphRasterizationResult::empty();
    }
    // A glyph the font draws in its own colours keeps them even where they are all greys.
    bitmap.isColor = outcome == Outcome::drawnInColour || bitmapHasColor(bitmap.pixels);
    return GlyphRasterizationResult::of(std::move(bitmap));
}

} // namespace vorlith
