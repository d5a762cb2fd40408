/*
 * Builds the per-frame context that the text builders read and condenses its fonts, colours and
 * colour options into one 64-bit identity. The factory copies its inputs, derives the selection
 * fill and the optional cell background alpha, and hashes last, because the hash reads fields that
 * must already be filled in. The fallback provider and the font lookup are part of the hash but
 * are not set by the factory, so code that assigns them afterwards has to store a fresh
 * computeIdentity() result for the identity to reflect them.
 */
#include "Vorlith/render/text/SnapshotRenderContext.h"

#include <bit>

namespace vorlith {

namespace {

// FNV-1a over 64-bit words.
struct IdentityHasher {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(uint64_t word) noexcept
    {
        // Bytes go in from the lowest up, so the order does not depend on the machine's byte
        // order.
        for (int i = 0; i < 8; ++i) {
            value ^= (word >> (i * 8)) & 0xFF;
            value *= 0x100000001B3ull;
        }
    }
    void addByte(uint8_t b) noexcept
    {
        value ^= b;
        value *= 0x100000001B3ull;
    }
    // Negative and positive zero compare equal but differ in their bits, so both are hashed as
    // 0.0.
    void addDouble(double d) noexcept { add(std::bit_cast<uint64_t>(d == 0 ? 0.0 : d)); }
    void add(const RenderColor& c) noexcept { add(std::hash<RenderColor>{}(c)); }
    void addOptional(const std::optional<RenderColor>& c) noexcept
    {
        // The leading byte keeps an absent colour distinct from a present one.
        addByte(c ? 1 : 0);
        if (c)
            add(*c);
    }
};

} // namespace

SnapshotRenderContext SnapshotRenderContext::make(const std::array<FontPtr, 4>& fonts,
                                                  const SnapshotNativeColors& colors,
                                                  const SnapshotSelectionResolver& selection,
                                                  const TextColorOptions& options, int64_t cols)
{
    SnapshotRenderContext c;
    c.fonts = fonts;
    c.effectiveForegroundColor = colors.effectiveForegroundColor;
    c.effectiveBackgroundColor = colors.effectiveBackgroundColor;
    c.selectedTextBackgroundColor = colors.selectedTextBackgroundColor;
    c.selectedTextForegroundColor = colors.selectedTextForegroundColor;
    c.caretColor = colors.caretColor;
    c.caretTextColor = colors.caretTextColor;
    c.linkColor = colors.linkColor;
    c.linkUnderlineColor = colors.linkUnderlineColor;
    c.ansiColors = colors.ansiColors;
    c.selection = selection;
    // The frame's column count replaces the one the resolver came with, so selected ranges are
    // clamped to the same width as the rest of the context.
    c.selection.cols = cols;
    c.customBlockGlyphs = options.customBlockGlyphs;
    c.useBrightColors = options.useBrightColors;
    c.collapseBrightColorsToBase = options.collapseBrightColorsToBase;
    c.minimumContrastRatio = options.minimumContrastRatio;
    const double backgroundAlpha = colors.effectiveBackgroundColor.alpha;
    // With an opaque background the alpha stays empty, and textAttributes then leaves cell
    // backgrounds as they are.
    if (options.translucentCellBackgrounds && backgroundAlpha < 1) {
        c.translucentCellBackgroundAlpha = backgroundAlpha;
        c.selectionFillColor = colors.selectedTextBackgroundColor.composited(colors.effectiveBackgroundColor);
    } else {
        c.selectionFillColor = colors.selectedTextBackgroundColor;
    }
    c.cols = cols;
    c.identity = c.computeIdentity();
    return c;
}

uint64_t SnapshotRenderContext::computeIdentity() const noexcept
{
    IdentityHasher h;
    // Fonts are shared by the font layer: one object per face and size.
    for (const FontPtr& f : fonts)
        h.add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(f.get())));
    h.add(glyphFallbackProvider ? glyphFallbackProvider->cacheIdentity() : 0);
    h.add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(fontLookup)));
    for (const RenderColor& c : {effectiveForegroundColor, effectiveBackgroundColor, selectedTextBackgroundColor})
        h.add(c);
    h.addOptional(selectedTextForegroundColor);
    for (const RenderColor& c : {caretColor, caretTextColor})
        h.add(c);
    h.addOptional(linkColor);
    h.addOptional(linkUnderlineColor);
    for (const RenderColor& c : ansiColors)
        h.add(c);
    h.addByte(useBrightColors ? 1 : 0);
    h.addByte(collapseBrightColorsToBase ? 1 : 0);
    h.addDouble(minimumContrastRatio);
    h.addByte(translucentCellBackgroundAlpha ? 1 : 0);
    if (translucentCellBackgroundAlpha)
        h.addDouble(*translucentCellBackgroundAlpha);
    return h.value;
}

} // namespace vorlith
