#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vorlith {

// A font as text records carry it; the font layer resolves it. `face` names a face of the font
// layer (0: the frame's primary family), `slot` the frame font it stands for (0 normal, 1 bold,
// 2 italic, 3 bold-italic).
struct TextFont {
    uint32_t face = 0;
    uint8_t slot = 0;
    bool bold = false;
    bool italic = false;
    double pointSize = 0;
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

// Fractions of the cell height (top, bottom) and width (left, right).
struct TextGlyphPadding {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const TextGlyphPadding&, const TextGlyphPadding&) = default;
};

struct TextGlyphRelativeBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const TextGlyphRelativeBounds&, const TextGlyphRelativeBounds&) = default;
};

// How a glyph from the glyph fallback provider's font is placed in its cell.
struct TextGlyphPlacementPolicy {
    enum class Placement : uint8_t { icon, cover, stretch, explicitWidth, grouped };
    Placement placement = Placement::icon;
    std::optional<int> maximumCellWidth;
    std::optional<TextGlyphRelativeBounds> relativeBounds;
    TextGlyphPadding padding;
    friend bool operator==(const TextGlyphPlacementPolicy&, const TextGlyphPlacementPolicy&) = default;
};

// Implemented by the host: icon fonts for scalars the terminal font lacks.
class TextGlyphFallbackProvider {
public:
    virtual ~TextGlyphFallbackProvider() = default;
    // Nothing when the provider does not handle the scalar.
    [[nodiscard]] virtual std::optional<TextGlyphPlacementPolicy> placementPolicy(char32_t scalar) const = 0;
    [[nodiscard]] virtual std::optional<TextFont> fallbackFont(double pointSize) const = 0;
    [[nodiscard]] virtual uint64_t identity() const = 0;
};

// What the text builder asks of the font layer.
class TextFontResolver {
public:
    virtual ~TextFontResolver() = default;
    // The font has glyphs for the scalar.
    [[nodiscard]] virtual bool covers(const TextFont& font, char32_t scalar) const = 0;
    // A font that draws the character (one grapheme cluster), found by the font layer's
    // fallback search; may be the base font itself.
    [[nodiscard]] virtual TextFont fallbackFont(const TextFont& base, std::u32string_view character) const = 0;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::TextFont> {
    size_t operator()(const vorlith::TextFont& f) const noexcept
    {
        return std::hash<uint64_t>{}((uint64_t{f.face} << 16) ^ (uint64_t{f.slot} << 2) ^ (f.bold ? 1u : 0u)
                                     ^ (f.italic ? 2u : 0u))
            ^ std::hash<double>{}(f.pointSize);
    }
};
