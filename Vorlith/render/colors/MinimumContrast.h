#pragma once

#include "Vorlith/render/colors/RenderColor.h"

namespace vorlith::MinimumContrast {

// sRGB-encoded red, green and blue, 0-1.
struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// WCAG 2 relative luminance and contrast ratio.
[[nodiscard]] double relativeLuminance(const Rgb& c) noexcept;
[[nodiscard]] double contrastRatio(double luminance1, double luminance2) noexcept;

// The smallest mix of foreground toward target (bisection, 20 halvings) whose contrast with the
// background reaches minimumRatio; the target itself when even it falls short.
[[nodiscard]] Rgb mixTowardContrast(const Rgb& foreground, const Rgb& target, double minimumRatio,
                                    const Rgb& background) noexcept;
// Moves foreground away from the background (toward black or white) just far enough; tries the
// other extreme when the first falls short and keeps the better (the first on a tie).
[[nodiscard]] Rgb ensureContrast(const Rgb& foreground, double minimumRatio, const Rgb& background) noexcept;
// The foreground unchanged when the ratio is 1 or less or already met; otherwise the adjusted
// colour with the foreground's alpha (the background's alpha plays no part).
[[nodiscard]] RenderColor contrastAdjusted(const RenderColor& foreground, double minimumRatio,
                                           const RenderColor& background) noexcept;

} // namespace vorlith::MinimumContrast
