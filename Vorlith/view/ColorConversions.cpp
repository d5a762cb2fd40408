/*
 * Converts between the engine's 16-bit RGB colours and QColor, and averages two QColors after
 * bringing both to extended RGB.
 */
#include "Vorlith/view/ColorConversions.h"

#include <cmath>

namespace vorlith {

namespace {

uint16_t channel(float component) noexcept
{
    if (!(component > 0)) // also not-a-number
        return 0;
    // Full intensity gives 65535, and 0.5 gives 32767 because the fraction is cut off.
    return static_cast<uint16_t>(std::min(component, 1.0f) * 65535.0f);
}

} // namespace

Color colorFromQColor(const QColor& color) noexcept
{
    if (!color.isValid())
        return Color::from16Bit(35389, 35389, 35389);
    // Extended RGB can hold components outside 0 to 1, which channel then clamps.
    const QColor rgb = color.convertTo(QColor::ExtendedRgb);
    return Color::from16Bit(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

QColor makeQColor(const Color& color) noexcept { return QColor::fromRgba64(color.red, color.green, color.blue); }

QColor mixed(const QColor& a, const QColor& b) noexcept
{
    if (!a.isValid() || !b.isValid())
        return a;
    const QColor x = a.convertTo(QColor::ExtendedRgb);
    const QColor y = b.convertTo(QColor::ExtendedRgb);
    return QColor::fromRgbF((x.redF() + y.redF()) / 2, (x.greenF() + y.greenF()) / 2, (x.blueF() + y.blueF()) / 2,
                            x.alphaF());
}

} // namespace vorlith
