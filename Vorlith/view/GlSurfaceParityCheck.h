#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlith {

// The same sample drawn through both GL surfaces of a terminal view, compared pixel by pixel
// (colour only, not alpha).
struct GlSurfaceComparison {
    int64_t differingPixels = 0;
    int64_t totalPixels = 0;
    int64_t nonUniformPixels = 0; // pixels of the widget surface's image unlike its first pixel
    std::optional<std::string> unavailableReason;

    // Both drew, identically, and drew something.
    [[nodiscard]] bool matches() const noexcept
    {
        return !unavailableReason && differingPixels == 0 && nonUniformPixels > 0;
    }
};

// Main thread. Draws a few lines of coloured and styled text at (width, height) points, scale 1,
// through the GL widget surface and through the layer surface of a view of its own, and compares.
// Changes nothing on screen; every failure becomes a reason.
[[nodiscard]] GlSurfaceComparison glSurfaceParityCheck(double width, double height);

} // namespace vorlith
