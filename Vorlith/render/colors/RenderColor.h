#pragma once

#include "Vorlith/buffer/Color.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class QColor;

namespace vorlith {

// A colour as the drawing paths use it: sRGB components and alpha, each 0-1.
struct RenderColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Each 16-bit channel divided by 65535, opaque.
    [[nodiscard]] static RenderColor fromColor(const Color& color) noexcept;
    // Bytes divided by 255, opaque.
    [[nodiscard]] static RenderColor fromBytes(uint8_t red, uint8_t green, uint8_t blue) noexcept;
    // Fully transparent black.
    [[nodiscard]] static constexpr RenderColor clear() noexcept { return {0, 0, 0, 0}; }

    // The engine colour: each component clamped to 0-1, times 65535, truncated; alpha dropped.
    // Components that are not numbers read as 0.
    [[nodiscard]] Color toColor() const noexcept;
    [[nodiscard]] constexpr RenderColor withAlpha(double a) const noexcept { return {red, green, blue, a}; }
    // Halfway between this and other in each channel, keeping this colour's alpha (the dim blend).
    [[nodiscard]] RenderColor mixed(const RenderColor& other) const noexcept;
    // Source-over of this colour onto background; an opaque colour comes back unchanged.
    [[nodiscard]] RenderColor composited(const RenderColor& background) const noexcept;
    [[nodiscard]] QColor toQColor() const;

    friend constexpr bool operator==(const RenderColor&, const RenderColor&) = default;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::RenderColor> {
    size_t operator()(const vorlith::RenderColor& c) const noexcept;
};
