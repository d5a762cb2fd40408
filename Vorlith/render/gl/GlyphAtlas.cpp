/*
 * Packs glyph bitmaps into one square texture on shelves and keeps data_ as the CPU copy that
 * uploads read from. A caller takes a rectangle from allocate, which tries the current shelves,
 * then growth, then a reset, and hands that rectangle with the bitmap to upload. Growth keeps
 * texel positions but changes the size that texture coordinates are divided by, while a reset
 * gives up the positions too. A caller that keeps older regions therefore has to compare size()
 * and read didReset() straight after an allocate.
 */
#include "Vorlith/render/gl/GlyphAtlas.h"

#include "common/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vorlith {

namespace {

GpuPixelFormat pixelFormat(GlyphAtlasFormat format)
{
    return format == GlyphAtlasFormat::grayscale ? GpuPixelFormat::r8 : GpuPixelFormat::bgra8;
}

// "+12", "-3", "4096": a whole decimal number with an optional sign and nothing else.
std::optional<int64_t> wholeNumber(const char* text)
{
    // std::getenv gives null for an unset variable, so unset and empty both end as no value here.
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    const char* p = text;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (*p == '\0') {
        return std::nullopt;
    }
    // strtoll by itself would skip leading blanks and stop quietly at a trailing letter; this scan
    // refuses " 12" and "12k" beforehand.
    for (const char* q = p; *q != '\0'; ++q) {
        if (*q < '0' || *q > '9') {
            return std::nullopt;
        }
    }
    // strtoll reports overflow through errno but does not clear it on success, so an earlier
    // ERANGE would be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno == ERANGE || end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

} // namespace

std::string_view toString(GlyphAtlasFormat format) noexcept
{
    return format == GlyphAtlasFormat::grayscale ? "grayscale" : "bgra";
}

int64_t GlyphAtlas::maximumSize(GlyphAtlasFormat format, bool deviceSupports16k)
{
    if (auto value = wholeNumber(std::getenv("VORLITH_ATLAS_MAX"))) {
        // With 16k support, 100 becomes 256 and 20000 becomes 16384; without it, 20000 becomes
        // 8192.
        return std::min(std::max(*value, minimumSize), int64_t{deviceSupports16k ? 16384 : 8192});
    }
    return format == GlyphAtlasFormat::grayscale ? 8192 : 4096;
}

std::unique_ptr<GlyphAtlas> GlyphAtlas::make(GpuDevice& device, int64_t initialSize, int64_t maxSize,
                                             GlyphAtlasFormat format)
{
    // The minimum wins over maxSize: a maxSize of 100 still gives 256. The constructor then gets
    // the larger of the two as its limit, so size_ starts no greater than maxSize_.
    const int64_t size = std::max(std::min(initialSize, maxSize), minimumSize);
    auto texture = device.makeTexture(pixelFormat(format), static_cast<int>(size), static_cast<int>(size));
    if (!texture) {
        return nullptr;
    }
    return std::unique_ptr<GlyphAtlas>(
        new GlyphAtlas(device, format, size, std::max(maxSize, size), std::move(texture)));
}

GlyphAtlas::GlyphAtlas(GpuDevice& device, GlyphAtlasFormat format, int64_t size, int64_t maxSize, GpuTexturePtr texture)
    : device_(device), format_(format), bytesPerPixel_(format == GlyphAtlasFormat::grayscale ? 1 : 4),
      maxSize_(maxSize), size_(size), texture_(std::move(texture)),
      data_(static_cast<size_t>(size * size * bytesPerPixel_), 0)
{}

// Sizes here include the gutter. In a 256 atlas, 100x20 goes to (0, 0) and 100x30 to (100, 0); a
// third of width 100 would end at 300, so it opens a new shelf at (0, 30), below the tallest of
// the first.
std::optional<AtlasRegion> GlyphAtlas::pack(int64_t w, int64_t h)
{
    if (size_ < w || size_ < h) {
        return std::nullopt;
    }
    if (nextX_ + w > size_) {
        nextX_ = 0;
        nextY_ += rowHeight_;
        rowHeight_ = 0;
    }
    // A failed call may already have closed the shelf above; allocate's height test then works
    // with the advanced nextY_.
    if (nextY_ + h > size_) {
        return std::nullopt;
    }
    AtlasRegion region{nextX_, nextY_, w, h};
    nextX_ += w;
    rowHeight_ = std::max(rowHeight_, h);
    return region;
}

std::optional<AtlasRegion> GlyphAtlas::allocate(int64_t width, int64_t height)
{
    // The flag describes the latest call alone, so it has to be read before the next allocate.
    didReset_ = false;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // One texel on each side: a 10x12 bitmap takes 12x14, and the region handed back starts one
    // texel inside it.
    const int64_t pw = width + 2;
    const int64_t ph = height + 2;
    auto inner = [&](const AtlasRegion& r) { return AtlasRegion{r.x + 1, r.y + 1, width, height}; };
    if (auto r = pack(pw, ph)) {
        return inner(*r);
    }
    // While frozen, positions and size stay as they are, so coordinates already taken this frame
    // remain valid; the new glyph is given up instead.
    if (frozen) {
        if (!loggedFrozenMiss_) {
            loggedFrozenMiss_ = true;
            corvane::systemLogf("Fault: Vorlith MetalAtlas: glyph atlas (%s) frozen and full; glyphs will be "
                                "skipped this frame",
                                std::string(toString(format_)).c_str());
        }
        return std::nullopt;
    }
    // Too large even for a full-grown atlas; leaving here spares the other glyphs a useless reset.
    if (maxSize_ < pw || maxSize_ < ph) {
        return std::nullopt;
    }
    int64_t target = size_;
    while (target < maxSize_) {
        // Doubling stops once the rectangle fits below the current shelf's top: size 1024, nextY_
        // 1000 and height 40 need 1040, so the target is 2048.
        if (target >= std::max(pw, ph) && target >= nextY_ + ph) {
            break;
        }
        target *= 2;
    }
    target = std::min(maxSize_, target);
    if (target > size_) {
        grow(target);
        // grow leaves size_ unchanged when no texture can be made; pack then fails again and the
        // reset below is the last resort.
        if (auto r = pack(pw, ph)) {
            return inner(*r);
        }
    }
    if (!loggedResetOverflow_) {
        loggedResetOverflow_ = true;
        corvane::systemLogf("Error: Vorlith MetalAtlas: glyph atlas (%s) reset at size %lld: glyph working set "
                            "exceeds capacity",
                            std::string(toString(format_)).c_str(), static_cast<long long>(size_));
    }
    reset();
    didReset_ = true;
    if (auto r = pack(pw, ph)) {
        return inner(*r);
    }
    return std::nullopt;
}

void GlyphAtlas::grow(int64_t n)
{
    if (size_ >= n) {
        return;
    }
    // The texture is made before a member changes, so a failed allocation leaves the atlas usable
    // at its old size.
    auto texture = device_.makeTexture(pixelFormat(format_), static_cast<int>(n), static_cast<int>(n));
    const std::string name(toString(format_));
    if (!texture) {
        corvane::systemLogf("Error: Vorlith MetalAtlas: glyph atlas (%s) grow to %lld failed: texture allocation",
                            name.c_str(), static_cast<long long>(n));
        return;
    }
    corvane::systemLogf("Info: Vorlith MetalAtlas: glyph atlas (%s) grow: %lld -> %lld", name.c_str(),
                        static_cast<long long>(size_), static_cast<long long>(n));
    std::vector<uint8_t> copy(static_cast<size_t>(n * n * bytesPerPixel_), 0);
    const size_t oldRow = static_cast<size_t>(size_ * bytesPerPixel_);
    const size_t newRow = static_cast<size_t>(n * bytesPerPixel_);
    // Row by row because the strides differ; a texel keeps its column and row, so regions handed
    // out earlier still hold.
    for (int64_t r = 0; r < size_; ++r) {
        std::memcpy(&copy[r * newRow], &data_[r * oldRow], oldRow);
    }
    size_ = n;
    data_ = std::move(copy);
    texture_ = std::move(texture);
    loggedFrozenMiss_ = false;
    loggedResetOverflow_ = false;
    // uploadRect reads size_, data_ and texture_, so the three must be replaced before this call.
    uploadRect(0, 0, n, n);
}

void GlyphAtlas::reset()
{
    nextX_ = 0;
    nextY_ = 0;
    rowHeight_ = 0;
    data_.assign(data_.size(), 0);
    uploadRect(0, 0, size_, size_);
}

void GlyphAtlas::uploadRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // The stride is that of the whole atlas row, since the rectangle is read in place from data_.
    const size_t rowBytes = static_cast<size_t>(size_ * bytesPerPixel_);
    texture_->replace(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                      &data_[y0 * rowBytes + x0 * bytesPerPixel_], rowBytes);
}

void GlyphAtlas::upload(const AtlasRegion& region, const uint8_t* pixels, int64_t bw, int64_t bh)
{
    const int64_t x = region.x;
    const int64_t y = region.y;
    const int64_t w = region.width;
    const int64_t h = region.height;
    if (w != bw || h != bh || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > size_ || y + h > size_) {
        return;
    }
    const int64_t bpp = bytesPerPixel_;
    const size_t rowBytes = static_cast<size_t>(size_ * bpp);
    auto texel = [&](int64_t col, int64_t row) { return &data_[row * rowBytes + col * bpp]; };
    for (int64_t k = 0; k < h; ++k) {
        // The bitmap has four bytes per pixel and no row padding, and is read from its last row
        // up: with bh 3, k 0 takes row 2.
        const uint8_t* src = pixels + (bh - 1 - k) * bw * 4;
        uint8_t* dst = texel(x, y + k);
        if (format_ == GlyphAtlasFormat::bgra) {
            std::memcpy(dst, src, static_cast<size_t>(w * 4));
        } else {
            for (int64_t i = 0; i < w; ++i) {
                dst[i] = src[i * 4 + 3];
            }
        }
    }
    const int64_t x0 = std::max<int64_t>(0, x - 1);
    const int64_t y0 = std::max<int64_t>(0, y - 1);
    const int64_t x1 = std::min(x + w + 1, size_);
    const int64_t y1 = std::min(y + h + 1, size_);
    // Edge texels are repeated into the gutter, so a sample just outside the region meets the
    // glyph's own edge and not a neighbour. The rows above and below come first; the side columns
    // then run over those rows as well, which fills the corners.
    if (y0 < y) {
        std::memcpy(texel(x, y - 1), texel(x, y), static_cast<size_t>(w * bpp));
    }
    if (y + h < y1) {
        std::memcpy(texel(x, y + h), texel(x, y + h - 1), static_cast<size_t>(w * bpp));
    }
    for (int64_t row = y0; row < y1; ++row) {
        for (int64_t col = x0; col < x; ++col) {
            std::memcpy(texel(col, row), texel(x, row), static_cast<size_t>(bpp));
        }
        for (int64_t col = x + w; col < x1; ++col) {
            std::memcpy(texel(col, row), texel(x + w - 1, row), static_cast<size_t>(bpp));
        }
    }
    uploadRect(x0, y0, x1, y1);
}

} // namespace vorlith
