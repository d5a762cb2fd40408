#pragma once

#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphBitmap.h"

#include <QRectF>

namespace vorlith {

// Draws one glyph of one font into a premultiplied BGRA bitmap in white, anti-aliased and
// unhinted, at the origin the glyph box puts it (whole pixels, so no quantisation of positions).
// Colour fonts give their colour bitmaps, scaled to the font's size.
class GlyphRasterizer {
public:
    // Darkens coverage slightly, as platform font smoothing does; the renderer copies the frame's
    // setting here before each draw.
    bool fontSmoothing = true;

    // box: the glyph's box in pixels relative to its origin, y up (the font is at pixel size).
    [[nodiscard]] GlyphRasterizationResult rasterize(const Font& font, uint16_t glyph, const QRectF& box) const;
};

} // namespace vorlith
