#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/text/SnapshotSelectionResolver.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlith {

class FontLookup;

// The platform colours of one snapshot.
struct SnapshotNativeColors {
    RenderColor effectiveForegroundColor;
    RenderColor effectiveBackgroundColor;
    RenderColor selectedTextBackgroundColor;
    std::optional<RenderColor> selectedTextForegroundColor; // none: the text's own colour
    RenderColor caretColor;
    RenderColor caretTextColor;
    std::optional<RenderColor> linkColor;
    std::optional<RenderColor> linkUnderlineColor;
    std::vector<RenderColor> ansiColors;
    friend bool operator==(const SnapshotNativeColors&, const SnapshotNativeColors&) = default;
};

// Columns [lower, upper) of one row that a hovered link covers.
struct LinkHighlightRange {
    int64_t row = 0;
    int64_t lower = 0;
    int64_t upper = 0;
    friend bool operator==(const LinkHighlightRange&, const LinkHighlightRange&) = default;
};

// One cell of a Kitty image placeholder (U+10EEEE with its row, column and id diacritics).
struct KittyPlaceholderCell {
    int64_t row = 0;
    int64_t col = 0;
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    int64_t placeholderRow = 0;
    int64_t placeholderCol = 0;
    uint8_t msb = 0;
    // The cell's colours: the next cell continues this one only while they carry the same ids.
    Attribute::Color foreground{};
    std::optional<Attribute::Color> underline{};
    friend bool operator==(const KittyPlaceholderCell&, const KittyPlaceholderCell&) = default;
};

// The Kitty protocol's placeholder decoder: the cell's scalars, attribute, row, visual column
// and the previous cell's placeholder when the previous cell was one.
using KittyPlaceholderDecoder =
    std::function<std::optional<KittyPlaceholderCell>(std::u32string_view text, const Attribute& attribute, int64_t row,
                                                      int64_t col, const KittyPlaceholderCell* previous)>;

// Colour options of the view that travel with each frame.
struct TextColorOptions {
    bool useBrightColors = true;
    bool collapseBrightColorsToBase = true;
    double minimumContrastRatio = 1;
    bool translucentCellBackgrounds = false;
    bool customBlockGlyphs = true;
};

// Everything the text builders read about one frame. `identity` changes with fonts, colours and
// colour options (not geometry or selection); caches keyed by attribute numbers follow it.
struct SnapshotRenderContext {
    std::array<FontPtr, 4> fonts; // normal, bold, italic, bold-italic
    RenderColor effectiveForegroundColor;
    RenderColor effectiveBackgroundColor;
    RenderColor selectedTextBackgroundColor;
    std::optional<RenderColor> selectedTextForegroundColor; // none: the text's own colour
    RenderColor caretColor;
    RenderColor caretTextColor;
    std::optional<RenderColor> linkColor;
    std::optional<RenderColor> linkUnderlineColor;
    std::vector<RenderColor> ansiColors;
    SnapshotSelectionResolver selection;
    bool textBlinkVisible = true;
    std::vector<LinkHighlightRange> linkHighlightRange;
    LinkHighlightMode linkHighlightMode = LinkHighlightMode::hoverWithModifier;
    bool commandActive = false;
    bool customBlockGlyphs = true;
    bool enableOsc8Hyperlinks = true;
    bool useBrightColors = true;
    bool collapseBrightColorsToBase = true;
    double minimumContrastRatio = 1;
    std::optional<double> translucentCellBackgroundAlpha;
    RenderColor selectionFillColor;
    std::shared_ptr<const TerminalGlyphFallbackProvider> glyphFallbackProvider;
    // Coverage and fallback fonts; none: every font counts as drawing everything.
    FontLookup* fontLookup = nullptr;
    KittyPlaceholderDecoder kittyPlaceholders;
    int64_t cols = 0;
    uint64_t identity = 0;

    // A context from the frame's fonts and colours. With translucent cell backgrounds and a
    // translucent default background, cell backgrounds take that alpha and the selection fill is
    // composited over the background.
    [[nodiscard]] static SnapshotRenderContext make(const std::array<FontPtr, 4>& fonts,
                                                    const SnapshotNativeColors& colors,
                                                    const SnapshotSelectionResolver& selection,
                                                    const TextColorOptions& options, int64_t cols);
    // The hash of fonts, provider identity, colours, palette and colour options.
    [[nodiscard]] uint64_t computeIdentity() const noexcept;
};

} // namespace vorlith
