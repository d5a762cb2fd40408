#pragma once

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlith {

// One rasterised glyph: premultiplied B, G, R, A bytes, top row first, drawn in opaque white so
// that alpha is the coverage.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    QPointF bearing; // lower-left corner relative to the glyph origin, pixels, y up
    std::vector<uint8_t> pixels;
    bool isColor = false; // the glyph's own colours, drawn as they are and never tinted

    [[nodiscard]] uint8_t alphaAt(int x, int y) const
    {
        return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
    }
};

struct GlyphRasterizationResult {
    enum class Kind : uint8_t { bitmap, empty, transientFailure };
    Kind kind = Kind::empty;
    std::optional<GlyphBitmap> bitmap; // set for Kind::bitmap

    static GlyphRasterizationResult empty() { return {}; }
    static GlyphRasterizationResult transientFailure() { return {Kind::transientFailure, std::nullopt}; }
    static GlyphRasterizationResult of(GlyphBitmap b) { return {Kind::bitmap, std::move(b)}; }
};

// True when some pixel's B, G and R bytes are not all equal (alpha is not looked at).
[[nodiscard]] bool bitmapHasColor(const std::vector<uint8_t>& bgra) noexcept;

} // namespace vorlith
