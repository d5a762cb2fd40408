#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/render/colors/RenderColor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vorlith {

// A colour of the plain path: a raw 24-bit value (red in bits 0-7, green 8-15, blue 16-23)
// resolved only when drawn, or a resolved colour.
struct PlainColor {
    enum class Kind : uint8_t { rgb, color };
    Kind kind = Kind::color;
    uint32_t rgbValue = 0;
    RenderColor colorValue;

    static PlainColor rgb(uint32_t value) noexcept { return {Kind::rgb, value & 0xFFFFFF, {}}; }
    static PlainColor rgb(uint8_t r, uint8_t g, uint8_t b) noexcept
    {
        return rgb(uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16));
    }
    static PlainColor color(const RenderColor& c) noexcept { return {Kind::color, 0, c}; }
    [[nodiscard]] bool isRgb() const noexcept { return kind == Kind::rgb; }
    // Same case, same payload.
    friend bool operator==(const PlainColor& a, const PlainColor& b) noexcept
    {
        return a.kind == b.kind && (a.kind == Kind::rgb ? a.rgbValue == b.rgbValue : a.colorValue == b.colorValue);
    }
};

// The cache key of a plain colour: the raw value or the colour itself.
using PlainColorKey = PlainColor;

struct DimmedColorKey {
    PlainColorKey foreground;
    PlainColorKey background;
    friend bool operator==(const DimmedColorKey&, const DimmedColorKey&) = default;
};
using ContrastedColorKey = DimmedColorKey;

struct PlainUnderline {
    PlainColor color;
    int nsStyle = 1; // line pattern (PlatformUnderline)
    UnderlineStyle style = UnderlineStyle::single;
    friend bool operator==(const PlainUnderline&, const PlainUnderline&) = default;
};

struct PlainRunStyle {
    int fontIndex = 0; // 0 normal, 1 bold, 2 italic, 3 bold-italic
    PlainColor foreground;
    PlainColor shapeColor;
    PlainColor background;
    bool explicitBackground = false;
    std::optional<RenderColor> selectionBackground;
    std::optional<PlainUnderline> underline;
    std::optional<PlainColor> strikethrough;
    friend bool operator==(const PlainRunStyle&, const PlainRunStyle&) = default;
};

// Columns [start, end) in one style.
struct PlainRun {
    int64_t start = 0;
    int64_t end = 0;
    PlainRunStyle style;
    friend bool operator==(const PlainRun&, const PlainRun&) = default;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::PlainColor> {
    size_t operator()(const vorlith::PlainColor& c) const noexcept
    {
        return c.isRgb() ? std::hash<uint32_t>{}(c.rgbValue) : std::hash<vorlith::RenderColor>{}(c.colorValue) * 31;
    }
};
template <>
struct std::hash<vorlith::DimmedColorKey> {
    size_t operator()(const vorlith::DimmedColorKey& k) const noexcept
    {
        const std::hash<vorlith::PlainColor> h;
        return h(k.foreground) * 0x9E3779B97F4A7C15ull ^ h(k.background);
    }
};
