/*
 * Shifts a foreground colour toward black or white until its contrast with the background reaches
 * a wanted ratio. contrastAdjusted strips the alpha and calls ensureContrast, which picks the
 * direction and lets mixTowardContrast search for the amount. Mixing works on the encoded
 * channels, while each comparison uses luminance computed from linear ones.
 */
#include "Vorlith/render/colors/MinimumContrast.h"

#include <algorithm>
#include <cmath>

namespace vorlith::MinimumContrast {

namespace {

// Undoes the sRGB encoding, which is linear near black and a power curve above; 0.5 becomes about
// 0.214.
double linear(double c) noexcept { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Rgb mix(const Rgb& from, const Rgb& to, double t) noexcept
{
    return {from.red + (to.red - from.red) * t, from.green + (to.green - from.green) * t,
            from.blue + (to.blue - from.blue) * t};
}

Rgb rgbOf(const RenderColor& c) noexcept { return {c.red, c.green, c.blue}; }

} // namespace

double relativeLuminance(const Rgb& c) noexcept
{
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero for black, so
// white on black gives 1.05 / 0.05 = 21.
double contrastRatio(double l1, double l2) noexcept { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

Rgb mixTowardContrast(const Rgb& foreground, const Rgb& target, double minimumRatio, const Rgb& background) noexcept
{
    const double lb = relativeLuminance(background);
    if (contrastRatio(relativeLuminance(target), lb) < minimumRatio)
        return target;
    double lo = 0;
    double hi = 1;
    // hi moves only to mixes that reach the ratio and lo only to ones that miss it, so returning
    // hi stays on the passing side, within about a millionth of the crossing.
    for (int step = 0; step < 20; ++step) {
        const double mid = (lo + hi) / 2;
        if (contrastRatio(relativeLuminance(mix(foreground, target, mid)), lb) >= minimumRatio)
            hi = mid;
        else
            lo = mid;
    }
    return mix(foreground, target, hi);
}

Rgb ensureContrast(const Rgb& foreground, double minimumRatio, const Rgb& background) noexcept
{
    const double lf = relativeLuminance(foreground);
    const double lb = relativeLuminance(background);
    if (contrastRatio(lf, lb) >= minimumRatio)
        return foreground;
    static constexpr Rgb black{0, 0, 0};
    static constexpr Rgb white{1, 1, 1};
    // The first try widens the existing difference. Black on black at ratio 4.5 picks black, which
    // stays at 1, so the second try mixes toward white and stops near luminance 0.175, where
    // (0.175 + 0.05) / 0.05 = 4.5.
    const Rgb& first = lf <= lb ? black : white;
    const Rgb c1 = mixTowardContrast(foreground, first, minimumRatio, background);
    const double r1 = contrastRatio(relativeLuminance(c1), lb);
    if (r1 < minimumRatio) {
        const Rgb& second = lf <= lb ? white : black;
        const Rgb c2 = mixTowardContrast(foreground, second, minimumRatio, background);
        const double r2 = contrastRatio(relativeLuminance(c2), lb);
        return r2 > r1 ? c2 : c1;
    }
    return c1;
}

RenderColor contrastAdjusted(const RenderColor& foreground, double minimumRatio, const RenderColor& background) noexcept
{
    // NaN ratios fall through here as "not greater than 1".
    if (!(minimumRatio > 1))
        return foreground;
    const Rgb original = rgbOf(foreground);
    const Rgb adjusted = ensureContrast(original, minimumRatio, rgbOf(background));
    if (adjusted == original)
        return foreground;
    return {adjusted.red, adjusted.green, adjusted.blue, foreground.alpha};
}

} // namespace vorlith::MinimumContrast
