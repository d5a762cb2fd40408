#pragma once

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <QStringView>

namespace vorlith {

class Font;

// Inset of the fitting box inside the cell: fractions of the cell's height (top, bottom) or
// width (left, right).
struct TerminalGlyphPadding {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const TerminalGlyphPadding&) const = default;
};

// How a glyph that is not native to the terminal font is fitted into its cell.
struct TerminalGlyphPlacementPolicy {
    enum class Placement : uint8_t { icon, cover, stretch, explicitWidth, grouped };

    Placement placement = Placement::icon;
    std::optional<int> maximumCellWidth;
    std::optional<QRectF> relativeBounds; // for grouped: this glyph inside its group, group units
    TerminalGlyphPadding padding;

    bool operator==(const TerminalGlyphPlacementPolicy& other) const;
};

// Where a glyph goes under a policy, in points relative to the cell's lower-left corner, y up:
// drawn scaled by (sx, sy) about the origin (gx, gy). `applied` is false when the glyph keeps
// its normal position and size (a reference rectangle without area).
struct GlyphPlacement {
    bool applied = false;
    double sx = 1;
    double sy = 1;
    double gx = 0;
    double gy = 0;
};

// The placement rules shared by every drawing path. cellW and cellH: one cell; columns: the
// cells the character occupies; primaryAscent: ascent of the view's primary font; glyphRect:
// the glyph's bounding rectangle in its run font (y up).
[[nodiscard]] GlyphPlacement placeGlyph(const TerminalGlyphPlacementPolicy& policy, double cellW, double cellH,
                                        int columns, double primaryAscent, const QRectF& glyphRect) noexcept;

// A host's source of placement policies and the font for code points that have a policy but no
// glyph in the terminal's font.
class TerminalGlyphFallbackProvider {
public:
    virtual ~TerminalGlyphFallbackProvider() = default;
    [[nodiscard]] virtual std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t codePoint) const = 0;
    [[nodiscard]] virtual std::shared_ptr<const Font> fallbackFont(double pointSize) const = 0;
    // Changes whenever the answers above change.
    [[nodiscard]] virtual int64_t fallbackIdentity() const = 0;

    // Part of the renderer's cache signature: the provider's identity plus fallbackIdentity.
    [[nodiscard]] uint64_t cacheIdentity() const noexcept;
};

[[nodiscard]] bool isVariationSelector(char32_t c) noexcept;

// The text's only scalar, or its first when exactly one variation selector follows; none
// otherwise (empty text, three or more scalars, a second scalar that is no selector).
[[nodiscard]] std::optional<char32_t> singleScalarWithVariationSelector(std::u32string_view text) noexcept;
[[nodiscard]] std::optional<char32_t> singleScalarWithVariationSelector(std::string_view utf8) noexcept;
[[nodiscard]] std::optional<char32_t> singleScalarWithVariationSelector(QStringView text) noexcept;

// True when the font maps the code point (every UTF-16 unit of it) to a glyph.
[[nodiscard]] bool fontHasGlyph(const Font& font, char32_t codePoint) noexcept;

} // namespace vorlith

template <>
struct std::hash<vorlith::TerminalGlyphPadding> {
    std::size_t operator()(const vorlith::TerminalGlyphPadding& p) const noexcept;
};

template <>
struct std::hash<vorlith::TerminalGlyphPlacementPolicy> {
    std::size_t operator()(const vorlith::TerminalGlyphPlacementPolicy& p) const noexcept;
};
