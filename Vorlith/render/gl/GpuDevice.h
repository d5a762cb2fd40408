#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// What the draw-data build needs of a GPU: buffers and textures it can fill. The GL renderer
// implements it with GL objects; MemoryGpuDevice keeps them in memory, for building draw data
// without a context.

namespace vorlith {

enum class GpuPixelFormat : uint8_t {
    r8,    // one 8-bit channel (coverage)
    bgra8, // B, G, R, A bytes
    rgba8, // R, G, B, A bytes
};

[[nodiscard]] constexpr int bytesPerPixel(GpuPixelFormat format) noexcept
{
    return format == GpuPixelFormat::r8 ? 1 : 4;
}

class GpuBuffer {
public:
    virtual ~GpuBuffer() = default;
    [[nodiscard]] virtual size_t length() const noexcept = 0;
    // Copies bytes to the start of the buffer; byteCount is at most length().
    virtual void write(const void* bytes, size_t byteCount) = 0;
};

class GpuTexture {
public:
    virtual ~GpuTexture() = default;
    [[nodiscard]] virtual GpuPixelFormat format() const noexcept = 0;
    [[nodiscard]] virtual int width() const noexcept = 0;
    [[nodiscard]] virtual int height() const noexcept = 0;
    // Replaces the texels of the rectangle; bytes start at its first texel, rows bytesPerRow apart.
    virtual void replace(int x, int y, int width, int height, const uint8_t* bytes, size_t bytesPerRow) = 0;
};

using GpuBufferPtr = std::shared_ptr<GpuBuffer>;
using GpuTexturePtr = std::shared_ptr<GpuTexture>;

class GpuDevice {
public:
    virtual ~GpuDevice() = default;
    // None when the device cannot make one.
    [[nodiscard]] virtual GpuBufferPtr makeBuffer(size_t length) = 0;
    [[nodiscard]] virtual GpuTexturePtr makeTexture(GpuPixelFormat format, int width, int height) = 0;
};

// Buffers and textures as byte arrays. maxTextureSize bounds the textures it agrees to make.
class MemoryGpuDevice final : public GpuDevice {
public:
    explicit MemoryGpuDevice(int maxTextureSize = 16384) : maxTextureSize_(maxTextureSize) {}
    [[nodiscard]] GpuBufferPtr makeBuffer(size_t length) override;
    [[nodiscard]] GpuTexturePtr makeTexture(GpuPixelFormat format, int width, int height) override;

private:
    int maxTextureSize_;
};

} // namespace vorlith
