#pragma once

#include "Vorlith/render/gl/GpuDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlith {

enum class GlyphAtlasFormat : uint8_t { grayscale, bgra };

[[nodiscard]] std::string_view toString(GlyphAtlasFormat format) noexcept; // "grayscale", "bgra"

// A rectangle of atlas texels, origin at the texture's first row and column.
struct AtlasRegion {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const AtlasRegion&, const AtlasRegion&) = default;
};

// One square texture that glyph bitmaps are packed into on shelves, with a CPU copy of every
// texel. Grows by doubling up to maxSize, clears itself when the working set no longer fits,
// and refuses to grow or clear while frozen. Not locked: only the frame build touches it.
class GlyphAtlas {
public:
    static constexpr int64_t minimumSize = 256;

    // None when the device makes no texture.
    [[nodiscard]] static std::unique_ptr<GlyphAtlas> make(GpuDevice& device, int64_t initialSize, int64_t maxSize,
                                                          GlyphAtlasFormat format);
    // VORLITH_ATLAS_MAX when it is a whole decimal number (at least 256, at most the device's
    // largest: 16384 where it supports that, else 8192); else 8192 for grayscale, 4096 for bgra.
    [[nodiscard]] static int64_t maximumSize(GlyphAtlasFormat format, bool deviceSupports16k);

    // A rectangle for a bitmap of the size (a one-texel gutter kept around it); none when it
    // cannot be placed. Sets didReset.
    [[nodiscard]] std::optional<AtlasRegion> allocate(int64_t width, int64_t height);
    // Copies a premultiplied BGRA bitmap (top row first) into its region, rows flipped so the
    // texture's first row is the bitmap's bottom; grayscale keeps alpha. Fills the gutter and
    // uploads the changed texels. Nothing happens when the sizes differ.
    void upload(const AtlasRegion& region, const uint8_t* pixels, int64_t bitmapWidth, int64_t bitmapHeight);

    [[nodiscard]] GlyphAtlasFormat format() const noexcept { return format_; }
    [[nodiscard]] int64_t bytesPerPixel() const noexcept { return bytesPerPixel_; }
    [[nodiscard]] int64_t size() const noexcept { return size_; }
    [[nodiscard]] int64_t maxSize() const noexcept { return maxSize_; }
    [[nodiscard]] const GpuTexturePtr& texture() const noexcept { return texture_; }
    [[nodiscard]] const std::vector<uint8_t>& data() const noexcept { return data_; }
    [[nodiscard]] bool didReset() const noexcept { return didReset_; }
    bool frozen = false;

private:
    GlyphAtlas(GpuDevice& device, GlyphAtlasFormat format, int64_t size, int64_t maxSize, GpuTexturePtr texture);
    std::optional<AtlasRegion> pack(int64_t width, int64_t height);
    void grow(int64_t newSize);
    void reset();
    void uploadRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

    GpuDevice& device_;
    GlyphAtlasFormat format_;
    int64_t bytesPerPixel_;
    int64_t maxSize_;
    int64_t size_;
    GpuTexturePtr texture_;
    std::vector<uint8_t> data_;
    int64_t nextX_ = 0;
    int64_t nextY_ = 0;
    int64_t rowHeight_ = 0;
    bool didReset_ = false;
    bool loggedFrozenMiss_ = false;
    bool loggedResetOverflow_ = false;
};

} // namespace vorlith
