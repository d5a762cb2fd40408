#pragma once

#include "Vorlith/render/gl/GpuDevice.h"

#include <cstdint>

namespace vorlith {

// GL buffer and texture objects of the context current when it is used. Objects are deleted when
// dropped while their context is current; otherwise the context takes them with it.
class GlDevice final : public GpuDevice {
public:
    GlDevice(); // call with the context current
    [[nodiscard]] GpuBufferPtr makeBuffer(size_t length) override;
    [[nodiscard]] GpuTexturePtr makeTexture(GpuPixelFormat format, int width, int height) override;
    [[nodiscard]] int maxTextureSize() const noexcept { return maxTextureSize_; }

    [[nodiscard]] static uint32_t bufferName(const GpuBuffer& buffer) noexcept;
    [[nodiscard]] static uint32_t textureName(const GpuTexture& texture) noexcept;

private:
    void* context_ = nullptr;
    int maxTextureSize_ = 0;
};

} // namespace vorlith
