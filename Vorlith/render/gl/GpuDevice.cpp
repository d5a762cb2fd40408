/*
 * Implements the GPU device interface with plain byte arrays, so draw data can be built without a
 * GL context. The device hands out shared buffers and textures after checking the requested size,
 * and writes copy the caller's bytes into them.
 */
#include "Vorlith/render/gl/GpuDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorlith {

namespace {

class MemoryBuffer final : public GpuBuffer {
public:
    explicit MemoryBuffer(size_t length) : bytes_(length) {}
    size_t length() const noexcept override { return bytes_.size(); }
    void write(const void* bytes, size_t byteCount) override
    {
        // Bytes beyond the buffer's length are dropped, so a write cannot run past bytes_.
        std::memcpy(bytes_.data(), bytes, std::min(byteCount, bytes_.size()));
    }

private:
    std::vector<uint8_t> bytes_;
};

class MemoryTexture final : public GpuTexture {
public:
    MemoryTexture(GpuPixelFormat format, int width, int height)
        : format_(format), width_(width), height_(height),
          texels_(static_cast<size_t>(width) * height * bytesPerPixel(format))
    {}
    GpuPixelFormat format() const noexcept override { return format_; }
    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }
    void replace(int x, int y, int width, int height, const uint8_t* bytes, size_t bytesPerRow) override
    {
        const size_t bpp = bytesPerPixel(format_);
        // A rectangle that is partly outside is refused whole, not clipped.
        if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > width_ || y + height > height_) {
            return;
        }
        // The two strides differ: the source advances by bytesPerRow, the texture by its own
        // width, so rows are copied one at a time.
        for (int row = 0; row < height; ++row) {
            std::memcpy(&texels_[(static_cast<size_t>(y + row) * width_ + x) * bpp], bytes + row * bytesPerRow,
                        width * bpp);
        }
    }

private:
    GpuPixelFormat format_;
    int width_;
    int height_;
    std::vector<uint8_t> texels_;
};

} // namespace

GpuBufferPtr MemoryGpuDevice::makeBuffer(size_t length)
{
    return length == 0 ? nullptr : std::make_shared<MemoryBuffer>(length);
}

GpuTexturePtr MemoryGpuDevice::makeTexture(GpuPixelFormat format, int width, int height)
{
    // Both limits are inclusive: with the default 16384, a side of 16384 is made and 16385 gives
    // null.
    if (width < 1 || height < 1 || width > maxTextureSize_ || height > maxTextureSize_) {
        return nullptr;
    }
    return std::make_shared<MemoryTexture>(format, width, height);
}

} // namespace vorlith
