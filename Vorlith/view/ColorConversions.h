#pragma once

#include "Vorlith/buffer/Color.h"

#include <QColor>

namespace vorlith {

// Engine colours and Qt colours, through sRGB.
// A colour with no sRGB form (invalid) gives the mid-grey (35389, 35389, 35389); components are
// clamped to 0-1 and truncated; alpha is dropped.
[[nodiscard]] Color colorFromQColor(const QColor& color) noexcept;
// Opaque sRGB.
[[nodiscard]] QColor makeQColor(const Color& color) noexcept;
// Halfway between a and b in each sRGB channel, with a's alpha; a unchanged when either is invalid.
[[nodiscard]] QColor mixed(const QColor& a, const QColor& b) noexcept;

} // namespace vorlith
