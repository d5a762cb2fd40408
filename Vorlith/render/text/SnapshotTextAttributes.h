#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include <optional>

namespace vorlith {

// Underline styles as the drawing code's line patterns know them: single 1, double 9, single with
// the dot pattern 257, single with the dash pattern 513.
namespace PlatformUnderline {
inline constexpr int none = 0;
inline constexpr int single = 1;
inline constexpr int double_ = 9;
inline constexpr int dotted = 257;
inline constexpr int dashed = 513;
// The line pattern of an engine style (none draws a single line; curly is drawn from the
// engine style and seen here as single).
[[nodiscard]] constexpr int of(UnderlineStyle style) noexcept
{
    switch (style) {
    case UnderlineStyle::double_: return double_;
    case UnderlineStyle::dotted: return dotted;
    case UnderlineStyle::dashed: return dashed;
    default: return single;
    }
}
} // namespace PlatformUnderline

// The drawing attributes of one run of cells.
struct SnapshotTextAttributes {
    FontPtr font;
    RenderColor foreground;                // after dim, link colour and minimum contrast
    RenderColor background;                // translucent alpha applied
    std::optional<RenderColor> shapeColor; // foreground before the contrast adjustment
    bool explicitBackground = false;       // not the plain default background
    std::optional<RenderColor> underlineColor;
    int underlineStyle = PlatformUnderline::none;       // line pattern, 0 without underline
    std::optional<UnderlineStyle> engineUnderlineStyle; // curly and the others, as the engine has them
    std::optional<RenderColor> strikethroughColor;
    int strikethroughStyle = 0;
    std::optional<RenderColor> selectionBackgroundColor;
    std::optional<TerminalGlyphPlacementPolicy> glyphPolicy;
    // Each run is laid out left to right whatever its characters (the row order is the bidi
    // layout's business).
    bool leftToRightOverride = true;

    friend bool operator==(const SnapshotTextAttributes&, const SnapshotTextAttributes&) = default;
};

} // namespace vorlith
