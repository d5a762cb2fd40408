/*
 * Draws the rows of a terminal snapshot with a QPainter and turns glyphs into cached pixels for
 * that. drawSnapshotRows clears the dirty area and calls drawRow for the lines it touches; drawRow
 * paints backgrounds, custom glyphs, text, decorations and images in a fixed order and hands the
 * text to drawRunGlyphs, which places glyphs on the cell grid. drawGlyph then either blends
 * coverage straight into the target image's memory or draws a coloured QImage through the painter.
 * drawRow makes that choice per row through directTarget_, which is set only while its runs are
 * drawn. captureFrame runs the same path into a fresh image.
 */
#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"

#include "Vorlith/render/cpu/CoreGraphicsDecorations.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/RowImages.h"

#include <QPainter>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlith {

namespace {

// Device-pixel snapping: halves away from zero.
double snap(double v, double scale) noexcept { return std::round(v * scale) / scale; }

// x * a / 255 in each 8-bit channel, rounded as QPainter's source-over blend rounds.
inline uint32_t byteMul(uint32_t x, uint32_t a) noexcept
{
    // Spreads the four bytes over 16-bit lanes, so one multiplication scales them all. The largest
    // product, 255 * 255 = 65025, still fits its lane, so nothing carries into a neighbour.
    uint64_t t = ((uint64_t{x} | (uint64_t{x} << 24)) & 0x00ff00ff00ff00ffULL) * a;
    // Divides each lane by 255 with rounding and no real division: (p + (p >> 8) + 128) >> 8. For
    // channel 200 and a = 128, p is 25600, the sum is 25600 + 100 + 128 = 25828, and the shift
    // gives 100.
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    // The upper half holds the alpha and green lanes; moving it down by 24 bits puts them back
    // between red and blue.
    return static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
}

#ifdef __SSE2__
// byteMul of four pixels by their sources' remaining alpha (255 - source alpha).
inline __m128i byteMul4(__m128i dst, __m128i src) noexcept
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i alpha = _mm_srli_epi32(src, 24);
    // Copies the inverse alpha into both 16-bit halves of a pixel, so that one 16-bit
    // multiplication serves two channels. The low 16 bits that mullo keeps are the full product,
    // which is at most 65025.
    alpha = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(dst, 8), alpha);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(dst, mask), alpha);
    ag = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half), 8);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    return _mm_or_si128(_mm_slli_epi16(ag, 8), rb);
}
#endif

// A premultiplied pixel over another.
inline void blendPixel(uint32_t& dst, uint32_t s) noexcept
{
    // Relies on s being premultiplied: each of its channels is then at most its alpha, and the
    // scaled destination is at most 255 minus that alpha, so the plain addition cannot carry
    // between channels. (~s) >> 24 is 255 minus the source alpha.
    if (s >= 0xff000000u)
        dst = s;
    else if (s != 0)
        dst = s + byteMul(dst, (~s) >> 24);
}

// How the bytes of a glyph's rasterization hold its pixels.
enum class BlendSource {
    bgra,     // premultiplied B, G, R, A bytes (a colour glyph's bitmap)
    coverage, // a coverage byte a pixel, coloured through a tint
};

// A w x h source at (x, y) over premultiplied pixels, clipped to their bounds.
template <BlendSource kind>
void blendArea(uchar* bits, qsizetype bytesPerLine, int width, int height, int x, int y, int w, int h,
               const uint8_t* source, size_t sourceStride, const std::array<uint32_t, 256>* tint = nullptr)
{
    // The clipped rectangle is half open, and a source wholly outside the target leaves one of the
    // loops with nothing to do. With x = -3 and w = 10, drawing covers columns 0 to 6 and reading
    // starts three pixels into each source row.
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(width, x + w);
    const int bottom = std::min(height, y + h);
    for (int row = top; row < bottom; ++row) {
        auto* dst = reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(row) * bytesPerLine);
        constexpr size_t step = kind == BlendSource::bgra ? 4 : 1;
        const uint8_t* in = source + static_cast<size_t>(row - y) * sourceStride + static_cast<size_t>(left - x) * step;
        // Yields a premultiplied ARGB pixel for either kind of source. The coverage kind
        // dereferences tint, so its callers must pass a table; the bgra kind ignores it.
        const auto sourcePixel = [&](const uint8_t* p) -> uint32_t {
            if constexpr (kind == BlendSource::bgra)
                return qRgba(p[2], p[1], p[0], p[3]);
            else
                return (*tint)[p[0]];
        };
        int column = left;
#ifdef __SSE2__
        // Four pixels at a time, with the same rounding: a clear source pixel leaves its
        // destination as it is and an opaque one replaces it, as in the loop below.
        for (; column + 4 <= right; column += 4, in += 4 * step) {
            const __m128i s = _mm_set_epi32(
                static_cast<int>(sourcePixel(in + 3 * step)), static_cast<int>(sourcePixel(in + 2 * step)),
                static_cast<int>(sourcePixel(in + step)), static_cast<int>(sourcePixel(in)));
            auto* at = reinterpret_cast<__m128i*>(dst + column);
            // Adding whole 32-bit pixels is enough, because premultiplied channels cannot overflow
            // here, just as in blendPixel.
            _mm_storeu_si128(at, _mm_add_epi32(s, byteMul4(_mm_loadu_si128(at), s)));
        }
#endif
        // Finishes the columns that do not fill a group of four, or the whole row without SSE2: 11
        // visible pixels leave three for this loop. It carries on from the column and in that the
        // vector loop has advanced.
        for (; column < right; ++column, in += step)
            blendPixel(dst[column], sourcePixel(in));
    }
}

// A colour's premultiplied pixel at a glyph coverage, as glyph images and tints take it.
class GlyphTint {
public:
    // The round trip through rgba() fails for a colour with finer channels than 8 bits, or one not
    // held as RGB, and such a colour takes the float path.
    explicit GlyphTint(const QColor& color)
        : r_(color.redF()), g_(color.greenF()), b_(color.blueF()), a_(color.alphaF()),
          // An opaque colour of 8-bit channels tints in integers: the same values as the float
          // path, whose products are never within its rounding error of a half.
          opaque8_(a_ == 1.0f && QColor::fromRgba(color.rgba()) == color), r8_(color.red()), g8_(color.green()),
          b8_(color.blue())
    {}

    // Coverage must lie in 0 to 255. The result is premultiplied on both paths: colour channels
    // are scaled by the same coverage that becomes the alpha.
    [[nodiscard]] QRgb operator()(int coverage) const noexcept
    {
        // Adding 127 before dividing rounds to the nearest value: channel 200 at coverage 128
        // gives (25600 + 127) / 255 = 100. The alpha needs no arithmetic, since the colour is
        // opaque.
        if (opaque8_)
            return qRgba((r8_ * coverage + 127) / 255, (g8_ * coverage + 127) / 255, (b8_ * coverage + 127) / 255,
                         coverage);
        const float c = static_cast<float>(coverage) / 255.0f * a_;
        return qRgba(static_cast<int>(std::lround(r_ * c * 255)), static_cast<int>(std::lround(g_ * c * 255)),
                     static_cast<int>(std::lround(b_ * c * 255)), static_cast<int>(std::lround(c * 255)));
    }

private:
    float r_, g_, b_, a_;
    // Must stay declared after a_, because members are initialised in declaration order and this
    // one's initialiser reads a_.
    bool opaque8_;
    int r8_, g8_, b8_;
};

} // namespace

// Mixes in every field that tells one glyph image from another. The multiplication by a large odd
// constant spreads the colour's bits over the word, so that similar colours do not just flip a few
// low bits.
size_t CoreGraphicsRenderer::GlyphImageKeyHash::operator()(const GlyphImageKey& k) const noexcept
{
    return std::hash<const void*>{}(k.font) ^ (size_t{k.glyph} << 1) ^ (size_t{k.color} * 0x9E3779B97F4A7C15ULL)
           ^ (k.smoothing ? 1u : 0u);
}

// Shifting the glyph up by one leaves bit 0 for the smoothing flag, so neighbouring glyph numbers
// and the two smoothing states do not cancel each other out.
size_t CoreGraphicsRenderer::GlyphCoverageKeyHash::operator()(const GlyphCoverageKey& k) const noexcept
{
    return std::hash<const void*>{}(k.font) ^ (size_t{k.glyph} << 1) ^ (k.smoothing ? 1u : 0u);
}

CoreGraphicsRenderer::CoreGraphicsRenderer(FontLookup& lookup) : renderCache(lookup) {}

// Looks in the current generation, then in the older one, and rasterizes only if both miss. The
// returned reference points into a cache or into transientCoverage_, so use it before asking for
// another glyph.
const CoreGraphicsRenderer::GlyphCoverage& CoreGraphicsRenderer::glyphCoverage(const FontPtr& pixelFont, uint16_t glyph,
                                                                               bool smoothing)
{
    const GlyphCoverageKey key{pixelFont.get(), glyph, smoothing};
    if (const auto it = glyphCoverage_.find(key); it != glyphCoverage_.end())
        return it->second;
    // Stores an entry in the current generation. When the entry count or the byte budget would be
    // passed, the current map becomes the older one, whose previous contents are dropped, and the
    // entry starts a new map. Glyphs still in use therefore survive a rotation. The byte count
    // covers only the current map, so both maps together can hold about twice the limit.
    const auto keep = [&](GlyphCoverage coverage) -> const GlyphCoverage& {
        const size_t bytes = coverage.pixels.size();
        if (glyphCoverage_.size() >= glyphCoverageGenerationLimit || glyphCoverageBytes_ + bytes > glyphCoverageBytes) {
            olderCoverage_ = std::move(glyphCoverage_);
            glyphCoverage_.clear();
            glyphCoverageBytes_ = 0;
        }
        glyphCoverageBytes_ += bytes;
        return glyphCoverage_.emplace(key, std::move(coverage)).first->second;
    };
    // A hit in the older generation moves to the current one. It is extracted first because keep
    // may replace olderCoverage_, which would destroy an entry still inside it.
    if (auto older = olderCoverage_.extract(key))
        return keep(std::move(older.mapped()));

    // Smoothing is state of the rasterizer rather than an argument, so it has to be set before
    // each rasterization.
    rasterizer_.fontSmoothing = smoothing;
    GlyphRasterizationResult result = rasterizer_.rasterize(*pixelFont, glyph, pixelFont->glyphBounds(glyph));
    ++rasterizedGlyphs_;
    GlyphCoverage made;
    // The key holds only the font's address. Keeping the font beside the pixels stops that address
    // from being reused by another font while the entry exists.
    made.font = pixelFont;
    if (result.kind == GlyphRasterizationResult::Kind::bitmap && result.bitmap && result.bitmap->width > 0
        && result.bitmap->height > 0) {
        // As an example of the offset below, a bearing of -3 and a height of 12 give 3 - 12 = -9:
        // the top row lies nine pixels above the baseline and the bitmap ends three below it.
        GlyphBitmap& b = *result.bitmap;
        made.width = b.width;
        made.height = b.height;
        made.isColor = b.isColor;
        // The bitmap's lower-left corner is its bearing (y up); the top-left is above it.
        made.offset = QPoint(static_cast<int>(std::lround(b.bearing.x())),
                             -static_cast<int>(std::lround(b.bearing.y())) - b.height);
        if (b.isColor) {
            made.pixels = std::move(b.pixels);
        } else {
            // Drawn in white: alpha is the coverage.
            made.pixels.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
            // Keeps one byte out of four, so a monochrome glyph takes a quarter of the bitmap's
            // memory and can be tinted in any colour later.
            for (size_t i = 0; i < made.pixels.size(); ++i)
                made.pixels[i] = b.pixels[i * 4 + 3];
        }
    }
    // A transient failure stays out of the cache, so the next lookup here rasterizes again. The
    // member exists so that a reference can still be returned; the next such failure overwrites
    // it. Other results without a bitmap are cached as empty coverage and are not tried again
    // while they stay cached.
    if (result.kind == GlyphRasterizationResult::Kind::transientFailure) {
        transientCoverage_ = std::move(made);
        return transientCoverage_;
    }
    return keep(std::move(made));
}

// Returns the font at the given size from a map keyed by font address and size. The reference
// lasts only until a later call clears the map, so a caller that makes further look-ups must copy
// the pointer.
const FontPtr& CoreGraphicsRenderer::pixelFont(const FontPtr& font, double pixelSize)
{
    const auto key = std::make_pair(font.get(), pixelSize);
    auto it = pixelFonts_.find(key);
    if (it == pixelFonts_.end()) {
        if (pixelFonts_.size() >= 256)
            pixelFonts_.clear();
        // A font already at that size is used as it is, and if no resized font can be made the
        // original stands in, so a non-null font never yields null.
        FontPtr sized = font->pointSize() == pixelSize ? font : font->withPointSize(pixelSize);
        it = pixelFonts_.emplace(key, sized ? sized : font).first;
    }
    return it->second;
}

// Builds the coloured image that the painter path needs from the shared coverage, and caches it
// per colour. An empty glyph is cached with a null image, which drawGlyph takes as nothing to
// draw.
const CoreGraphicsRenderer::GlyphImage& CoreGraphicsRenderer::glyphImage(const FontPtr& pixelFont, uint16_t glyph,
                                                                         const QColor& color, bool smoothing)
{
    const GlyphImageKey key{pixelFont.get(), glyph, color.rgba(), smoothing};
    if (const auto it = glyphImages_.find(key); it != glyphImages_.end())
        return it->second;
    // Clearing comes before the insertion, so the reference returned below is to an entry that has
    // just been added.
    if (glyphImages_.size() >= glyphImageLimit)
        glyphImages_.clear();
    GlyphImage made;
    made.font = pixelFont;
    const GlyphCoverage& coverage = glyphCoverage(pixelFont, glyph, smoothing);
    if (!coverage.isEmpty()) {
        made.image = QImage(coverage.width, coverage.height, QImage::Format_ARGB32_Premultiplied);
        const GlyphTint tint(color);
        // Coverage rows are packed without padding, so this pointer simply runs on from one row to
        // the next, by four bytes a pixel for colour glyphs and one for the others.
        const uint8_t* in = coverage.pixels.data();
        for (int y = 0; y < coverage.height; ++y) {
            auto* out = reinterpret_cast<QRgb*>(made.image.scanLine(y));
            for (int x = 0; x < coverage.width; ++x)
                if (coverage.isColor) {
                    out[x] = qRgba(in[2], in[1], in[0], in[3]); // premultiplied B, G, R, A
                    in += 4;
                } else {
                    out[x] = tint(*in++);
                }
        }
        made.offset = coverage.offset;
    }
    return glyphImages_.emplace(key, std::move(made)).first->second;
}

// Takes an origin in logical units on the baseline, y down. The direct path needs both
// directTarget_ and a tint, and it ignores the painter's transform, which is why a null tint
// forces the painter path.
void CoreGraphicsRenderer::drawGlyph(QPainter& painter, const FontPtr& sizedFont, uint16_t glyph, QPointF origin,
                                     const QColor& color, const std::array<uint32_t, 256>* tint,
                                     const CoreGraphicsFrameGeometry& geometry)
{
    const double s = geometry.scale;
    if (directTarget_ && tint) {
        const DirectTarget& t = *directTarget_;
        // The caller has already snapped the origin to device pixels, so rounding only removes
        // floating-point error: 10.5 at scale 2 is column 21, and an offset of -3 starts the glyph
        // at column 18.
        const int x = static_cast<int>(std::lround(origin.x() * s));
        const int y = static_cast<int>(std::lround(origin.y() * s));
        // Straight from the rasterization: colour glyphs as they are, others through the tint.
        const GlyphCoverage& b = glyphCoverage(sizedFont, glyph, geometry.fontSmoothing);
        if (b.isEmpty())
            return;
        if (b.isColor)
            blendArea<BlendSource::bgra>(t.bits, t.bytesPerLine, t.width, t.height, x + b.offset.x(), y + b.offset.y(),
                                         b.width, b.height, b.pixels.data(), static_cast<size_t>(b.width) * 4);
        else
            blendArea<BlendSource::coverage>(t.bits, t.bytesPerLine, t.width, t.height, x + b.offset.x(),
                                             y + b.offset.y(), b.width, b.height, b.pixels.data(),
                                             static_cast<size_t>(b.width), tint);
        return;
    }
    const GlyphImage& image = glyphImage(sizedFont, glyph, color, geometry.fontSmoothing);
    if (image.image.isNull())
        return;
    // Whole device pixels: the origin is snapped and the offset is whole.
    const QRectF target((origin.x() * s + image.offset.x()) / s, (origin.y() * s + image.offset.y()) / s,
                        image.image.width() / s, image.image.height() / s);
    painter.drawImage(target, image.image);
}

// Precomputes GlyphTint for all 256 coverages, so that blending does one table look-up per pixel.
// The reference is valid until a later call clears the map; drawRunGlyphs fetches it once per run.
const std::array<uint32_t, 256>& CoreGraphicsRenderer::tintOf(const QColor& color)
{
    // A colour's 16-bit channels fix its tint.
    const uint64_t key = color.rgba64();
    if (const auto it = tints_.find(key); it != tints_.end())
        return it->second;
    if (tints_.size() >= tintLimit)
        tints_.clear();
    auto& table = tints_[key];
    const GlyphTint tint(color);
    for (int coverage = 0; coverage < 256; ++coverage)
        table[static_cast<size_t>(coverage)] = tint(coverage);
    return table;
}

// Gives the raw pixels only if writing them by hand would match what the painter does; anything
// else returns nothing and leaves drawing to the painter. Clipping, opacity, other composition
// modes, rotation and translation are refused because blendArea knows none of them.
std::optional<CoreGraphicsRenderer::DirectTarget>
CoreGraphicsRenderer::directTargetOf(QPainter& painter, const CoreGraphicsFrameGeometry& geometry) const
{
    QPaintDevice* device = painter.device();
    if (!blendsGlyphsDirectly || !device || device->devType() != QInternal::Image || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied away from under the painter by a write.
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached())
        return std::nullopt;
    // Whole scales only: at a fractional one the painter places images its own way.
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != geometry.scale || t.m22() != geometry.scale || t.dx() != 0
        || t.dy() != 0 || geometry.scale != std::round(geometry.scale))
        return std::nullopt;
    // Writing through the painter's own pointer: bits() on a detached image copies nothing.
    return DirectTarget{image->bits(), image->bytesPerLine(), image->width(), image->height()};
}

// Draws one run's glyphs, fixing each to its cell's column instead of adding up the shaped
// advances, so that text stays on the grid even if a font's advances differ from the cell width.
void CoreGraphicsRenderer::drawRunGlyphs(QPainter& painter, const PreparedSegment& segment, const PreparedRun& run,
                                         const SnapshotRenderContext& context,
                                         const CoreGraphicsFrameGeometry& geometry, double rowTop,
                                         double baselineOffset)
{
    if (run.glyphs.empty())
        return;
    const FontPtr& font = run.font ? run.font : context.fonts[0];
    if (!font)
        return;
    const QColor color = renderCache.color(run.foregroundColor ? *run.foregroundColor
                                                               : context.effectiveForegroundColor);
    const double cellWidth = geometry.cellSize.width();
    const double baselineY = rowTop + geometry.cellSize.height() - baselineOffset;
    const std::vector<int64_t>& map = segment.segment->utf16ToCellOrdinal;
    const size_t n = run.glyphs.size();

    std::vector<int64_t> ordinals(n);
    // Finds the cell each glyph belongs to, by way of its index in the segment's string. A glyph
    // without an index falls back to index 0.
    for (size_t i = 0; i < n; ++i)
        ordinals[i] = cellOrdinalAt(map, i < run.stringIndices.size() ? run.stringIndices[i] : 0);

    // Fits, chosen once per run.
    std::vector<GlyphSlotFit> fits;
    const GlyphFitGeometry fitGeometry = context.fonts[0] ? GlyphFitGeometry::of(geometry.cellSize, *context.fonts[0])
                                                          : GlyphFitGeometry{};
    // The order matters: an explicit policy wins, then wide segments are fitted to their columns,
    // then narrow glyphs from a font outside the context's own. Otherwise fits stays empty and
    // each glyph gets the default fit below.
    if (run.glyphPolicy) {
        fits.reserve(n);
        for (size_t i = 0; i < n; ++i)
            fits.push_back(
                policyFit(*font, run.glyphs[i], static_cast<int>(segment.columnWidth), *run.glyphPolicy, fitGeometry));
    } else if (segment.columnWidth >= 2) {
        fits.reserve(n);
        for (size_t i = 0; i < n; ++i)
            fits.push_back(fitGlyphInCells(*font, run.glyphs[i], static_cast<int>(segment.columnWidth), fitGeometry));
    } else if (!isOneOfFonts(font.get(), context.fonts)) {
        fits = narrowFallbackFits(*font, run.glyphs, ordinals, run.sourceCells.upper, fitGeometry);
    }

    // The run's font in device pixels (a copy: later look-ups may empty the map).
    const FontPtr sized = pixelFont(font, font->pointSize() * geometry.scale);
    const std::array<uint32_t, 256>* tint = directTarget_ ? &tintOf(color) : nullptr;
    double cellStartX = 0;
    for (size_t i = 0; i < n; ++i) {
        // Glyphs that share a cell with the one before, such as combining marks, keep their shaped
        // distance from the cell's first glyph. With cells 8 wide, x positions 0, 8.3 and 8.9 and
        // ordinals 0, 1, 1, the second glyph goes to 8 and the third to 8.6 before snapping.
        const bool sameCell = i > 0 && ordinals[i] == ordinals[i - 1];
        if (!sameCell)
            cellStartX = run.positions[i].x();
        const double offsetInCell = sameCell ? run.positions[i].x() - cellStartX : 0;
        // A segment starting at column 10 with two columns a cell puts ordinal 3 at column 10 + 2
        // * 3 = 16.
        const int64_t cellColumn = segment.column + segment.columnWidth * ordinals[i];
        const GlyphSlotFit fit = i < fits.size() ? fits[i] : GlyphSlotFit{};
        // Fits and shaping offsets are y up.
        const QPointF origin(snap(cellWidth * static_cast<double>(cellColumn) + offsetInCell + fit.dx, geometry.scale),
                             snap(baselineY - run.positions[i].y() - fit.dy, geometry.scale));
        if (fit.scaleX == 1 && fit.scaleY == 1) {
            drawGlyph(painter, sized, run.glyphs[i], origin, color, tint, geometry);
        } else if (fit.scaleX == fit.scaleY) {
            // Evenly scaled glyphs are rasterized at their final size, so they stay sharp: 12
            // points at a fit of 0.75 and scale 2 becomes 9, then 18. The first result is held by
            // value because the second look-up may clear the map.
            const FontPtr scaled = pixelFont(font, font->pointSize() * fit.scaleX);
            drawGlyph(painter, pixelFont(scaled, scaled->pointSize() * geometry.scale), run.glyphs[i], origin, color,
                      tint, geometry);
        } else {
            // Uneven scaling needs the painter's transform, which the direct path would ignore,
            // drawing the glyph at the image's corner. The target is put back afterwards for the
            // remaining glyphs.
            const auto direct = std::exchange(directTarget_, std::nullopt);
            painter.save();
            painter.translate(origin);
            painter.scale(fit.scaleX, fit.scaleY);
            drawGlyph(painter, sized, run.glyphs[i], QPointF(0, 0), color, nullptr, geometry);
            painter.restore();
            directTarget_ = direct;
        }
    }
}

// Paints one line in numbered steps whose order decides what covers what. It relies on
// context.fonts[0] being set, which drawSnapshotRows checks.
void CoreGraphicsRenderer::drawRow(QPainter& painter, const TerminalSnapshot& snapshot,
                                   const TerminalSnapshot::Row& row, int64_t line, const SnapshotRenderContext& context,
                                   const CoreGraphicsFrameGeometry& geometry,
                                   const KittyVirtualPlacements& virtualPlacements, double baselineOffset)
{
    using Mode = BufferLine::RenderLineMode;
    const double cellWidth = geometry.cellSize.width();
    const double cellHeight = geometry.cellSize.height();
    const int64_t screenRow = line - snapshot.yDisp;
    const double rowTop = cellHeight * static_cast<double>(screenRow);

    // 1. Render mode.
    const Mode mode = row.line ? row.line->renderMode() : Mode::single;
    if (mode != Mode::single) {
        painter.save();
        if (mode == Mode::doubleWidth) {
            painter.scale(2, 1);
        } else {
            // The clip is set before the transform, so it covers the row's real area and cuts off
            // the half that belongs to the other line.
            painter.setClipRect(QRectF(0, rowTop, geometry.dirty.width(), cellHeight), Qt::IntersectClip);
            // Scaling around the top edge shows the upper half, around the bottom edge the lower
            // half. For a row from 40 to 60, y = 50 lands on 60 with the first pivot and on 40
            // with the second.
            const double pivot = mode == Mode::doubledTop ? rowTop : rowTop + cellHeight;
            painter.translate(0, pivot);
            painter.scale(2, 2);
            painter.translate(0, -pivot);
        }
    }

    // 2-4. Build and prepare.
    const auto visualCells = bidiVisualCells(row);
    const AttributedRow built = textBuilder.attributedSegments(row, line, context,
                                                               visualCells ? &*visualCells : nullptr);
    std::vector<PreparedSegment> segments;
    segments.reserve(built.segments.size());
    for (const ViewLineSegment& segment : built.segments)
        if (auto prepared = renderCache.prepareSegment(segment, context.fonts[0]))
            segments.push_back(std::move(*prepared));

    const KittyRowGeometry kittyRow{screenRow, rowTop, cellWidth, cellHeight, geometry.scale, snapshot.cols};
    const KittyGraphicsRenderSnapshot& graphics = snapshot.kittyGraphics;

    // 5. Placements under the backgrounds.
    drawPlacementLayer(painter, KittyLayer::belowBackgrounds, graphics, kittyPlacementImageCache, kittyRow);

    // 6. Backgrounds.
    painter.save();
    // Without antialiasing, neighbouring fills that meet inside a pixel leave no half-covered seam
    // between them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Replaces the base fill from drawSnapshotRows instead of blending with it; otherwise the
    // alphas would add up, two layers at 0.5 giving 0.75.
    if (context.translucentCellBackgroundAlpha)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const PreparedSegment& segment : segments)
        for (const PreparedRun& run : segment.runs()) {
            if (!run.backgroundColor || !run.hasExplicitBackground)
                continue;
            // The upper cell is exclusive: in a segment at column 4 with two columns a cell, cells
            // 1 to 3 fill columns 6 up to 10.
            const int64_t start = segment.column + segment.columnWidth * run.sourceCells.lower;
            const int64_t end = segment.column + segment.columnWidth * run.sourceCells.upper;
            if (end - start >= 1)
                painter.fillRect(QRectF(cellWidth * static_cast<double>(start), rowTop,
                                        cellWidth * static_cast<double>(end - start), cellHeight),
                                 renderCache.color(*run.backgroundColor));
        }
    painter.restore();

    // 7. Placements over the backgrounds, under the text.
    drawPlacementLayer(painter, KittyLayer::belowText, graphics, kittyPlacementImageCache, kittyRow);

    // 8. Custom glyphs.
    const CustomGlyphRow glyphRow{cellWidth,      cellHeight,
                                  rowTop,         0,
                                  geometry.scale, context.fonts[0] ? context.fonts[0]->underlineThickness() : 1};
    drawBoxDrawings(painter, built.boxDrawings, glyphRow);
    drawBlockElements(painter, built.blockElements, glyphRow, geometry.antiAliasCustomBlockGlyphs);
    drawPowerlineGlyphs(painter, built.powerlineGlyphs, mode, glyphRow);

    // 9-10. Text and decorations.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Asked for only now, when the row's transform and clip are in place, so a doubled row is
    // refused and goes through the painter. The pointer is dropped again after the runs, before
    // other drawing follows.
    directTarget_ = directTargetOf(painter, geometry);
    const DecorationContext decorations{context.fonts[0].get(), renderCache.color(context.effectiveForegroundColor),
                                        geometry.scale};
    for (const PreparedSegment& segment : segments)
        for (const PreparedRun& run : segment.runs()) {
            drawRunGlyphs(painter, segment, run, context, geometry, rowTop, baselineOffset);
            if (run.hasDecorations && !run.positions.empty()) {
                // Decorations follow the run's first glyph vertically; shaped positions are y up,
                // hence the subtraction. They are drawn right after the run's glyphs and so lie
                // over them.
                const double baseline = rowTop + cellHeight - baselineOffset - run.positions.front().y();
                const auto origins = glyphPositions(run.sourceCells.lower, run.sourceCells.upper, segment.column,
                                                    segment.columnWidth, 0, baseline, cellWidth);
                drawRunDecorations(painter, *run.attributes, origins,
                                   std::ceil(cellWidth * static_cast<double>(segment.columnWidth)), decorations);
            }
        }

    directTarget_.reset();

    // 11-12. Placeholder cells, then placements over the text.
    drawPlaceholderCells(painter, built.placeholders, virtualPlacements, graphics, kittyPlacementImageCache, kittyRow);
    drawPlacementLayer(painter, KittyLayer::aboveText, graphics, kittyPlacementImageCache, kittyRow);

    // 13. Inline image strips hang from the row's top edge.
    for (const SnapshotImage& image : row.images) {
        const auto pixels = checkedImagePixels(image);
        const auto rect = pixels ? rowImageRect(image, *pixels, cellWidth, cellHeight, snapshot.cols) : std::nullopt;
        if (!rect)
            continue;
        // This image only wraps the existing buffer without copying it, so pixels must outlive the
        // draw call.
        const QImage strip(pixels->data, static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                           static_cast<qsizetype>(pixels->bytesPerLine), QImage::Format_RGBA8888_Premultiplied);
        painter.drawImage(
            QRectF(cellWidth * static_cast<double>(rect->column), rowTop, static_cast<double>(rect->width),
                   static_cast<double>(rect->height)),
            strip, QRectF(0, 0, static_cast<double>(rect->sourceWidth), static_cast<double>(rect->sourceHeight)));
    }

    if (mode != Mode::single)
        painter.restore();
}

// Repaints the dirty area from an empty state: base fill first, then each row, then the strip
// under the last whole row.
void CoreGraphicsRenderer::drawSnapshotRows(QPainter& painter, const TerminalSnapshot& snapshot,
                                            const SnapshotRenderContext& context,
                                            const CoreGraphicsFrameGeometry& geometry)
{
    const double cellHeight = geometry.cellSize.height();
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes,
    // before the divisions by the cell height.
    if (!(cellHeight > 0) || !(geometry.cellSize.width() > 0) || !context.fonts[0])
        return;
    const Font& normal = *context.fonts[0];
    const double baseline = baselineOffset(cellHeight, normal.ascent(), normal.descent(), normal.leading());

    const QRectF bounds(QPointF(0, 0), geometry.viewSize);
    // Both ends are inclusive absolute lines. With cells 20 high, yDisp 100 and a dirty area from
    // 45 to 90, the lines are 102 to 104.
    const int64_t first = snapshot.yDisp + static_cast<int64_t>(std::trunc(geometry.dirty.top() / cellHeight));
    const int64_t last = snapshot.yDisp + static_cast<int64_t>(std::trunc(geometry.dirty.bottom() / cellHeight));

    const KittyVirtualPlacements virtualPlacements = kittyPlacementImageCache.prepareFrame(snapshot.kittyGraphics);

    painter.save();
    // Source mode is what makes the transparent fill erase old pixels; blended normally it would
    // change nothing. The restore matters too, as direct glyph blending requires the source-over
    // mode.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(geometry.dirty, Qt::transparent);
    if (context.translucentCellBackgroundAlpha)
        painter.fillRect(geometry.dirty, renderCache.color(context.effectiveBackgroundColor));
    painter.restore();

    for (int64_t line = first; line <= last; ++line) {
        const int64_t i = line - snapshot.firstRow;
        if (i < 0 || i >= static_cast<int64_t>(snapshot.rows.size()) || !snapshot.rows[static_cast<size_t>(i)])
            continue;
        drawRow(painter, snapshot, *snapshot.rows[static_cast<size_t>(i)], line, context, geometry, virtualPlacements,
                baseline);
    }

    // The strip below the last whole row.
    const double leftover = std::fmod(bounds.height(), cellHeight);
    const QRectF strip(0, bounds.height() - leftover, bounds.width(), leftover);
    // A view 410 high with cells of 20 leaves a strip of 10 starting at 400. Only an opaque
    // background is painted there, so a translucent one is not laid over the base fill a second
    // time.
    if (leftover > 0 && strip.intersects(geometry.dirty) && context.effectiveBackgroundColor.alpha >= 1)
        painter.fillRect(strip, renderCache.color(context.effectiveBackgroundColor));
}

// Renders the whole view regardless of the caller's dirty rectangle, and returns a null image if
// the view or the cells have no area.
QImage CoreGraphicsRenderer::captureFrame(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                          const CoreGraphicsFrameGeometry& geometry)
{
    // Rounds up so that a partly covered last pixel is kept: 100.3 wide at scale 1.5 is 150.45 and
    // becomes 151.
    const QSize pixels(static_cast<int>(std::ceil(geometry.viewSize.width() * geometry.scale)),
                       static_cast<int>(std::ceil(geometry.viewSize.height() * geometry.scale)));
    if (pixels.isEmpty() || geometry.cellSize.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so drawing can use logical units and the painter's device
    // transform carries the scale that directTargetOf compares against.
    image.setDevicePixelRatio(geometry.scale);
    // A new QImage holds uninitialised memory, so it has to be filled before anything blends onto
    // it.
    image.fill(Qt::transparent);
    CoreGraphicsFrameGeometry whole = geometry;
    whole.dirty = QRectF(QPointF(0, 0), geometry.viewSize);
    QPainter painter(&image);
    drawSnapshotRows(painter, snapshot, context, whole);
    // Ends painting before the return, so the painter no longer holds the image that is handed
    // out.
    painter.end();
    return image;
}

} // namespace vorlith
