/*
 * Resolves terminal attributes into what is drawn: font, colours, underline, strikethrough and
 * fallback fonts. In textAttributes, resolveSlots picks the colour slots and the font, cachedColor
 * turns the slots into colours, and then dim, link colour and minimum contrast are applied in that
 * order; cellAttributes is a shorter route for colours resolved beforehand. The caches are emptied
 * whole when they reach their bound. Some of them hold results that are valid for one context
 * identity, so resetContextCaches has to run before they are used with another context.
 */
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include "Vorlith/render/colors/MinimumContrast.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/TextBuilderCells.h"
#include "common/Log.h"

namespace vorlith {

namespace {

using Kind = Attribute::Color::Kind;

using TextBuilderCells::isExplicit;

} // namespace

namespace TextBuilderCells {

SlotColors resolveSlots(const Attribute& a, const SnapshotRenderContext& context) noexcept
{
    SlotColors r{a.fg, a.bg, 0, a.style.contains(CharacterStyle::bold)};
    if (a.style.contains(CharacterStyle::inverse)) {
        // A slot without an explicit colour becomes the inverted default, which nativeColor
        // resolves to the opposite side's default at full alpha. Inverse text therefore stays
        // opaque even when the default background is translucent.
        r.fg = isExplicit(a.bg) ? a.bg : Attribute::Color::defaultInvertedColor();
        r.bg = isExplicit(a.fg) ? a.fg : Attribute::Color::defaultInvertedColor();
    }
    // The bold slot only chooses the font. boldBit keeps the attribute's own bold, which decides
    // whether a palette colour is brightened.
    bool boldSlot = r.boldBit;
    // Bright palette colours without bright-colour support are drawn bold when they collapse.
    if (!r.boldBit && r.fg.kind == Kind::ansi256 && r.fg.code() >= 8 && !context.useBrightColors)
        boldSlot = context.collapseBrightColorsToBase;
    // The sum follows the order of context.fonts: italic and bold together give 2 + 1 = 3.
    r.fontIndex = (a.style.contains(CharacterStyle::italic) ? 2 : 0) + (boldSlot ? 1 : 0);
    return r;
}

} // namespace TextBuilderCells

SnapshotTextBuilder::SnapshotTextBuilder(int64_t trueColorCacheCapacity)
    : trueColorCacheCapacity_(trueColorCacheCapacity)
{
    if (trueColorCacheCapacity < 1) {
        corvane::fatalErrorf("SnapshotTextBuilder: true-colour cache capacity %lld is below 1",
                             static_cast<long long>(trueColorCacheCapacity));
    }
    // The reservation stops at 1024 entries, so a large capacity does not cost memory up front.
    trueColorCache_.reserve(static_cast<size_t>(std::min<int64_t>(trueColorCacheCapacity, 1024)));
}

RenderColor SnapshotTextBuilder::nativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                             const SnapshotRenderContext& context)
{
    switch (color.kind) {
    case Kind::ansi256: {
        const int i = color.code();
        // With bright colours on, bold index 1 becomes 9; with them off and collapsing on, index 9
        // becomes 1.
        int index = i;
        if (context.useBrightColors) {
            // 0-6 brighten when bold; 7 stays.
            if (isBold && i <= 6)
                index = i + 8;
        } else if (context.collapseBrightColorsToBase && i >= 8) {
            index = i - 8;
        }
        // A palette shorter than the index falls back to the default colour instead of being read
        // past its end.
        if (static_cast<size_t>(index) < context.ansiColors.size())
            return context.ansiColors[static_cast<size_t>(index)];
        return isForeground ? context.effectiveForegroundColor : context.effectiveBackgroundColor;
    }
    case Kind::trueColor: return RenderColor::fromBytes(color.red, color.green, color.blue);
    case Kind::defaultColor: return isForeground ? context.effectiveForegroundColor : context.effectiveBackgroundColor;
    case Kind::defaultInvertedColor:
        return (isForeground ? context.effectiveBackgroundColor : context.effectiveForegroundColor).withAlpha(1.0);
    }
    return context.effectiveForegroundColor;
}

RenderColor SnapshotTextBuilder::cachedColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                             const SnapshotRenderContext& context)
{
    // Palette and default colours depend on the context. Only true colours are cached here, so
    // this cache stays valid when the context changes.
    if (color.kind != Kind::trueColor)
        return nativeColor(color, isForeground, isBold, context);
    // Red is in the high bits, so (16, 32, 48) gives 0x102030. PlainColor keeps red in the low
    // bits, so the two values are not interchangeable.
    const uint32_t key = uint32_t{color.red} * 65536 + uint32_t{color.green} * 256 + color.blue;
    if (const auto it = trueColorCache_.find(key); it != trueColorCache_.end())
        return it->second;
    // Emptying before the insertion keeps the size within the capacity.
    if (static_cast<int64_t>(trueColorCache_.size()) >= trueColorCacheCapacity_)
        trueColorCache_.clear();
    const RenderColor made = RenderColor::fromBytes(color.red, color.green, color.blue);
    trueColorCache_.emplace(key, made);
    return made;
}

SnapshotTextAttributes SnapshotTextBuilder::textAttributes(const Attribute& attribute, bool withUrl,
                                                           const SnapshotRenderContext& context)
{
    const auto slotColors = TextBuilderCells::resolveSlots(attribute, context);
    RenderColor fg = cachedColor(slotColors.fg, true, slotColors.boldBit, context);
    // Bold is passed as false because it brightens text only, not backgrounds.
    const RenderColor bg = cachedColor(slotColors.bg, false, false, context);
    if (attribute.style.contains(CharacterStyle::dim))
        fg = fg.mixed(bg);
    // The link colour replaces the dimmed one, so a dim link is drawn at the link colour's full
    // strength.
    if (withUrl && context.linkColor)
        fg = *context.linkColor;
    const RenderColor shape = fg;
    // Contrast is measured against the background before the translucent alpha is applied below.
    const RenderColor contrasted = MinimumContrast::contrastAdjusted(fg, context.minimumContrastRatio, bg);

    SnapshotTextAttributes out;
    out.font = context.fonts[static_cast<size_t>(slotColors.fontIndex)];
    out.foreground = contrasted;
    out.background = context.translucentCellBackgroundAlpha && isExplicit(slotColors.bg)
                         ? bg.withAlpha(*context.translucentCellBackgroundAlpha)
                         : bg;
    out.shapeColor = shape;
    out.explicitBackground = slotColors.bg.kind != Kind::defaultColor;
    if (attribute.style.contains(CharacterStyle::underline)) {
        out.underlineColor = attribute.underlineColor
                                 ? cachedColor(*attribute.underlineColor, true, slotColors.boldBit, context)
                                 : contrasted;
        out.underlineStyle = PlatformUnderline::of(attribute.underlineStyle);
        out.engineUnderlineStyle = attribute.underlineStyle == UnderlineStyle::none ? UnderlineStyle::single
                                                                                    : attribute.underlineStyle;
    }
    if (attribute.style.contains(CharacterStyle::crossedOut)) {
        out.strikethroughColor = contrasted;
        out.strikethroughStyle = 1;
    }
    // This comes after the attribute's own underline so that the link's style and colour win; a
    // curly underline on a link is replaced.
    if (withUrl) {
        out.underlineStyle = PlatformUnderline::single;
        out.underlineColor = context.linkUnderlineColor ? *context.linkUnderlineColor : contrasted;
        out.engineUnderlineStyle = UnderlineStyle::dashed;
    }
    return out;
}

RenderColor SnapshotTextBuilder::shapeColor(const SnapshotTextAttributes& attributes, const SnapshotRenderContext&)
{
    return attributes.shapeColor ? *attributes.shapeColor : attributes.foreground;
}

void SnapshotTextBuilder::resetContextCaches(const SnapshotRenderContext& context)
{
    if (context.identity == attributeCacheContextID_)
        return;
    // Glyph coverage is keyed by font slot rather than by font, and the provider's font was
    // requested at the old normal font's size, so both go stale with the context. fallbackFonts_
    // can stay because its keys carry the base font.
    packedAttributeCache_.clear();
    glyphCoverageCache_.clear();
    cachedGlyphFallbackFont_.reset();
    attributeCacheContextID_ = context.identity;
}

FontPtr SnapshotTextBuilder::fallbackFont(std::u32string_view character, const FontPtr& baseFont,
                                          const SnapshotRenderContext& context)
{
    if (!context.fontLookup || !baseFont)
        return baseFont;
    FallbackFontKey key{baseFont, std::u32string(character)};
    if (const auto it = fallbackFonts_.find(key); it != fallbackFonts_.end())
        return it->second;
    if (static_cast<int64_t>(fallbackFonts_.size()) >= boundedCacheLimit)
        fallbackFonts_.clear();
    FontPtr font = context.fontLookup->fallbackFont(*baseFont, character);
    // A failed lookup is stored as the base font, so the same character is not searched for again
    // on each call.
    if (!font)
        font = baseFont;
    fallbackFonts_.emplace(std::move(key), font);
    return font;
}

// Gives the provider's font and placement policy for a character that the cell's font lacks;
// nullopt means the cell keeps its own font. The provider is asked for a policy first, so coverage
// is checked only for scalars it handles.
std::optional<SnapshotTextBuilder::GlyphFallback>
SnapshotTextBuilder::glyphFallback(std::u32string_view character, const FontPtr& font,
                                   const SnapshotRenderContext& context)
{
    if (!context.glyphFallbackProvider)
        return std::nullopt;
    const auto scalar = singleScalarWithVariationSelector(character);
    if (!scalar)
        return std::nullopt;
    const auto policy = context.glyphFallbackProvider->placementPolicy(*scalar);
    if (!policy)
        return std::nullopt;
    // Slots that share one font object take the lowest index and so share their coverage entries.
    const uint64_t styleIndex = font == context.fonts[0]   ? 0
                                : font == context.fonts[1] ? 1
                                : font == context.fonts[2] ? 2
                                                           : 3;
    // The slot sits above the 32 bits of the scalar: U+E0B0 in the bold slot gives 0x10000E0B0.
    const uint64_t key = (styleIndex << 32) | *scalar;
    bool covered = true;
    if (const auto it = glyphCoverageCache_.find(key); it != glyphCoverageCache_.end()) {
        covered = it->second;
    } else {
        // Without a font nothing can be said to be missing.
        covered = !font || fontHasGlyph(*font, *scalar);
        if (static_cast<int64_t>(glyphCoverageCache_.size()) >= boundedCacheLimit)
            glyphCoverageCache_.clear();
        glyphCoverageCache_.emplace(key, covered);
    }
    if (covered)
        return std::nullopt;
    // The outer optional records whether the provider has been asked. An empty value inside it
    // means the provider had no font, and that answer is kept until the context changes.
    if (!cachedGlyphFallbackFont_)
        cachedGlyphFallbackFont_ = context.glyphFallbackProvider->fallbackFont(
            context.fonts[0] ? context.fonts[0]->pointSize() : 0);
    if (!*cachedGlyphFallbackFont_)
        return std::nullopt;
    return GlyphFallback{*cachedGlyphFallbackFont_, *policy};
}

// Takes colours that are already resolved and applies no dim, link colour, contrast or translucent
// alpha. The font follows the bold and italic bits alone, without the bright palette rule of
// resolveSlots.
SnapshotTextAttributes cellAttributes(const Attribute& attribute, const RenderColor& foreground,
                                      const RenderColor& background, const SnapshotRenderContext& context)
{
    const bool inverse = attribute.style.contains(CharacterStyle::inverse);
    const bool bold = attribute.style.contains(CharacterStyle::bold);
    SnapshotTextAttributes out;
    out.font =
        context.fonts[static_cast<size_t>((attribute.style.contains(CharacterStyle::italic) ? 2 : 0) + (bold ? 1 : 0))];
    // The swap comes first because the strikethrough, and an underline without its own colour,
    // take out.foreground.
    out.foreground = inverse ? background : foreground;
    out.background = inverse ? foreground : background;
    if (attribute.style.contains(CharacterStyle::underline)) {
        out.underlineColor = attribute.underlineColor
                                 ? SnapshotTextBuilder::nativeColor(*attribute.underlineColor, true, bold, context)
                                 : out.foreground;
        out.underlineStyle = PlatformUnderline::of(attribute.underlineStyle);
        out.engineUnderlineStyle = attribute.underlineStyle == UnderlineStyle::none ? UnderlineStyle::single
                                                                                    : attribute.underlineStyle;
    }
    if (attribute.style.contains(CharacterStyle::crossedOut)) {
        out.strikethroughColor = out.foreground;
        out.strikethroughStyle = 1;
    }
    out.leftToRightOverride = false;
    return out;
}

} // namespace vorlith
