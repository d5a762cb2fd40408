/*
 * Checks how a cell's attribute turns into colours, fonts and decorations, and how the builder
 * caches such answers. Each test makes a context with makeContext, whose palette encodes the index
 * in the red channel, and hands it to SnapshotTextBuilder with every call. The plain colour rules
 * are checked through the static nativeColor, the rest mostly through a builder that keeps
 * colours, glyph coverage and fallback fonts between calls. The font tests edit a context by hand
 * and then recompute its identity before they query the builder again.
 */
#include "TextBuilderFixture.h"

#include "Vorlith/render/colors/MinimumContrast.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;
using C = Attribute::Color;

namespace {

// Has to agree with indexPalette in the fixture to the last bit, since colours are compared for
// equality: index 14 is red 14 / 255 in both.
RenderColor palette(int i) { return {i / 255.0, 0, 0, 1}; }

// Takes raw bits, so several CharacterStyle flags can be or-ed into one argument, and 0 gives a
// coloured cell without any style. Underline style and underline colour keep their defaults; a
// test that needs them sets them on the result.
Attribute withStyle(uint8_t bits, C fg = C::defaultColor(), C bg = C::defaultColor())
{
    Attribute a;
    a.style.rawValue = bits;
    a.fg = fg;
    a.bg = bg;
    return a;
}

// Policies for the private use area and for U+2192 (which the terminal font has).
struct CountingProvider final : TerminalGlyphFallbackProvider {
    // Null until a test sets it, which gives a provider that has a policy for a scalar but no font
    // to draw it with.
    FontPtr font;
    // Mutable because fallbackFont is const. The count tells a remembered answer from a new
    // request.
    mutable int fontRequests = 0;
    std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t s) const override
    {
        // The arrow has a policy here so that a refusal for it can only come from the base font
        // covering it already.
        if ((s >= 0xE000 && s <= 0xF8FF) || s == 0x2192)
            return TerminalGlyphPlacementPolicy{TerminalGlyphPlacementPolicy::Placement::icon, 2, std::nullopt, {}};
        return std::nullopt;
    }
    // The requested size is ignored; the test compares the returned pointer with the font it put
    // in.
    FontPtr fallbackFont(double) const override
    {
        ++fontRequests;
        return font;
    }
    int64_t fallbackIdentity() const override { return 7; }
};

} // namespace

// With bright colours on, bold moves 3 to 11 and 6 to 14, eight higher, while 7 stays as it is.
// With them off and collapsing on, 12 falls to 4 and 9 to 1, and 200 also drops by eight, to 192.
// When both options are on, bright wins: bold 12 stays 12 instead of falling to 4.
TEST(SnapshotTextBuilderColorTest, paletteIndicesFollowTheBrightColourOptions)
{
    struct Case {
        const char* name;
        bool bright;
        bool collapse;
        int index;
        bool bold;
        int expected; // -1: the default colour
    };
    const Case cases[] = {
        {"bright: bold 7 stays", true, true, 7, true, 7},
        {"bright: bold 6 brightens", true, true, 6, true, 14},
        {"bright: bold 3 brightens", true, false, 3, true, 11},
        {"bright: plain 6", true, true, 6, false, 6},
        {"bright: bold 12 unchanged", true, true, 12, true, 12},
        {"collapse: 12 to 4", false, true, 12, false, 4},
        {"collapse: 200 to 192", false, true, 200, false, 192},
        {"collapse: 9 to 1", false, true, 9, true, 1},
        {"collapse: bold 3 not brightened", false, true, 3, true, 3},
        {"neither: 12", false, false, 12, false, 12},
    };
    for (const Case& c : cases) {
        TextColorOptions options;
        options.useBrightColors = c.bright;
        options.collapseBrightColorsToBase = c.collapse;
        // The options enter through makeContext, so each entry needs a context of its own.
        const auto context = makeContext(10, options);
        EXPECT_EQ(SnapshotTextBuilder::nativeColor(C::ansi256(static_cast<uint8_t>(c.index)), true, c.bold, context),
                  palette(c.expected))
            << c.name;
    }

    auto shortPalette = makeContext(10);
    // An index past the end of the palette falls back on the default colour of the side asked for.
    // With 16 entries, 16 is the first index outside and gives the foreground; 200 is asked for as
    // a background and gives that.
    shortPalette.ansiColors.resize(16);
    EXPECT_EQ(SnapshotTextBuilder::nativeColor(C::ansi256(16), true, false, shortPalette), kForeground);
    EXPECT_EQ(SnapshotTextBuilder::nativeColor(C::ansi256(200), false, false, shortPalette), kBackground);
}

TEST(SnapshotTextBuilderColorTest, directDefaultAndInvertedColours)
{
    // Half transparent, to show where the alpha survives: the default background keeps 0.5, but
    // the same colour used as inverted text becomes opaque.
    const RenderColor translucent{0.1, 0.2, 0.3, 0.5};
    const auto context = makeContext(10, {}, {}, translucent);
    struct Case {
        C color;
        bool foreground;
        RenderColor expected;
    };
    // The blue byte 51 is 51 / 255 = 0.2 in the first entry.
    const Case cases[] = {
        {C::trueColor(255, 0, 51), true, {1, 0, 0.2, 1}}, {C::defaultColor(), true, kForeground},
        {C::defaultColor(), false, translucent},          {C::defaultInvertedColor(), true, {0.1, 0.2, 0.3, 1}},
        {C::defaultInvertedColor(), false, kForeground},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapshotTextBuilder::nativeColor(c.color, c.foreground, false, context), c.expected);
}

TEST(SnapshotTextBuilderColorTest, trueColourCacheIsEmptiedWhenFull)
{
    const auto context = makeContext(10);
    SnapshotTextBuilder builder(4096);
    // Red alone repeats after 256 values, so the upper bits go into green: 0 to 4095 gives 16
    // greens with 256 reds each, 4096 different colours. Without the shift the count below would
    // stop at 256.
    for (int i = 0; i < 4096; ++i)
        (void)builder.cachedColor(C::trueColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0), true, false,
                                  context);
    EXPECT_EQ(builder.trueColorCacheCount(), 4096u);
    (void)builder.cachedColor(C::trueColor(1, 2, 0), true, false, context); // seen before: a hit
    // (1, 2, 0) was stored for i = 513, which is 2 * 256 + 1, so the count must not move.
    EXPECT_EQ(builder.trueColorCacheCount(), 4096u);
    // A new colour meets a full cache: everything is dropped and then this one is stored, which
    // leaves a count of 1 rather than 4096 with one entry replaced. The returned colour must be
    // right even on the call that empties the cache.
    EXPECT_EQ(builder.cachedColor(C::trueColor(9, 99, 199), true, false, context), RenderColor::fromBytes(9, 99, 199));
    EXPECT_EQ(builder.trueColorCacheCount(), 1u);
    // Palette colours never enter it.
    (void)builder.cachedColor(C::ansi256(3), true, false, context);
    EXPECT_EQ(builder.trueColorCacheCount(), 1u);
}

TEST(SnapshotTextBuilderAttributesTest, coloursFontsAndDecorations)
{
    const auto context = makeContext(10);
    SnapshotTextBuilder builder(16);

    // Inverse of default colours: opaque swapped defaults, an explicit background.
    auto inverse = builder.textAttributes(withStyle(CharacterStyle::inverse), false, context);
    EXPECT_EQ(inverse.foreground, kBackground);
    EXPECT_EQ(inverse.background, kForeground);
    EXPECT_TRUE(inverse.explicitBackground);
    // Inverse of palette colours swaps them.
    auto swapped = builder.textAttributes(withStyle(CharacterStyle::inverse, C::ansi256(2), C::ansi256(5)), false,
                                          context);
    EXPECT_EQ(swapped.foreground, palette(5));
    EXPECT_EQ(swapped.background, palette(2));

    auto plain = builder.textAttributes(Attribute{}, false, context);
    EXPECT_EQ(plain.font, context.fonts[0]);
    EXPECT_EQ(plain.foreground, kForeground);
    EXPECT_EQ(plain.shapeColor, kForeground);
    // Unlike the inverse cells above, a cell on the default background does not count as having
    // set one.
    EXPECT_FALSE(plain.explicitBackground);
    EXPECT_EQ(plain.underlineStyle, PlatformUnderline::none);
    // The colour is optional, and an empty one means that no line is struck through the text.
    EXPECT_FALSE(plain.strikethroughColor);
    EXPECT_TRUE(plain.leftToRightOverride);

    // The font index is 1 for bold plus 2 for italic, so both together select entry 3.
    EXPECT_EQ(builder.textAttributes(withStyle(CharacterStyle::bold | CharacterStyle::italic), false, context).font,
              context.fonts[3]);
    EXPECT_EQ(builder.textAttributes(withStyle(CharacterStyle::italic), false, context).font, context.fonts[2]);

    // Dim: halfway to the background.
    auto dim = builder.textAttributes(withStyle(CharacterStyle::dim), false, context);
    // With the fixture's greys, halfway between 0.8 and 0.1 is 0.45 in each channel.
    EXPECT_EQ(dim.foreground, kForeground.mixed(kBackground));

    struct UnderlineCase {
        UnderlineStyle style;
        int platform;
        UnderlineStyle engine;
    };
    // The underline flag decides whether there is a line, the style only which kind: with the flag
    // set, a style of none still gives a single line. The platform value for curly is the same 1
    // as for single, so the curl survives only in the engine style.
    const UnderlineCase underlines[] = {
        {UnderlineStyle::none, 1, UnderlineStyle::single},     {UnderlineStyle::single, 1, UnderlineStyle::single},
        {UnderlineStyle::double_, 9, UnderlineStyle::double_}, {UnderlineStyle::curly, 1, UnderlineStyle::curly},
        {UnderlineStyle::dotted, 257, UnderlineStyle::dotted}, {UnderlineStyle::dashed, 513, UnderlineStyle::dashed},
    };
    for (const auto& u : underlines) {
        Attribute a = withStyle(CharacterStyle::underline);
        a.underlineStyle = u.style;
        const auto attrs = builder.textAttributes(a, false, context);
        EXPECT_EQ(attrs.underlineStyle, u.platform);
        EXPECT_EQ(attrs.engineUnderlineStyle, u.engine);
        // No underline colour was set, so the line takes the text colour.
        EXPECT_EQ(attrs.underlineColor, kForeground);
    }
    Attribute coloured = withStyle(CharacterStyle::underline | CharacterStyle::bold);
    // The brightening rule for bold applies to the underline colour as well: index 3 becomes 11,
    // just as it would for text.
    coloured.underlineColor = C::ansi256(3);
    EXPECT_EQ(builder.textAttributes(coloured, false, context).underlineColor, palette(11)); // bold brightens

    auto struck = builder.textAttributes(withStyle(CharacterStyle::crossedOut, C::ansi256(4)), false, context);
    // The struck line follows the resolved foreground of the cell, here palette index 4.
    EXPECT_EQ(struck.strikethroughColor, palette(4));
    EXPECT_EQ(struck.strikethroughStyle, 1);
}

TEST(SnapshotTextBuilderAttributesTest, brightForegroundsTakeTheBoldFontWhenTheyCollapse)
{
    TextColorOptions options;
    options.useBrightColors = false;
    SnapshotTextBuilder builder(16);
    // Index 12 without the bold flag. Once it collapses to 4 its colour no longer differs from the
    // base colour, so the bold font carries the difference.
    const Attribute bright = withStyle(0, C::ansi256(12));
    // Collapsing is left at its default, which is on, as the expected palette(4) shows.
    auto collapse = makeContext(10, options);
    EXPECT_EQ(builder.textAttributes(bright, false, collapse).font, collapse.fonts[1]);
    EXPECT_EQ(builder.textAttributes(bright, false, collapse).foreground, palette(4));
    // plainStyle picks the font by a path of its own and has to agree with textAttributes, or the
    // same cell would change weight with the path taken.
    EXPECT_EQ(builder.plainStyle(bright, false, collapse).fontIndex, 1);
    options.collapseBrightColorsToBase = false;
    auto keep = makeContext(10, options);
    EXPECT_EQ(builder.textAttributes(bright, false, keep).font, keep.fonts[0]);
    EXPECT_EQ(builder.plainStyle(bright, false, keep).fontIndex, 0);
    // Bright colours on: never by colour.
    auto on = makeContext(10);
    EXPECT_EQ(builder.textAttributes(bright, false, on).font, on.fonts[0]);
}

TEST(SnapshotTextBuilderAttributesTest, linksContrastAndTranslucentBackgrounds)
{
    auto context = makeContext(10);
    context.linkColor = RenderColor{0, 0.5, 1, 1};
    SnapshotTextBuilder builder(16);
    // The cell brings its own double underline to show that the link's style replaces it: single
    // for the platform, dashed for the engine.
    Attribute doubled = withStyle(CharacterStyle::underline);
    doubled.underlineStyle = UnderlineStyle::double_;
    auto link = builder.textAttributes(doubled, true, context);
    EXPECT_EQ(link.foreground, *context.linkColor);
    EXPECT_EQ(link.underlineColor, *context.linkColor); // no link underline colour: the text colour
    EXPECT_EQ(link.underlineStyle, PlatformUnderline::single);
    EXPECT_EQ(link.engineUnderlineStyle, UnderlineStyle::dashed);
    context.linkUnderlineColor = RenderColor{0, 1, 0, 1};
    // The attribute has no underline of its own; being a link is enough to get the link's
    // underline colour.
    EXPECT_EQ(builder.textAttributes(Attribute{}, true, context).underlineColor, *context.linkUnderlineColor);

    // Minimum contrast: the text colour moves, the shape colour keeps the original.
    TextColorOptions options;
    options.minimumContrastRatio = 4.5;
    const auto contrast = makeContext(10, options);
    // A byte of 40 against a background of 0.1, about 26 in bytes, is dark grey on dark grey. That
    // is far below a ratio of 4.5, so the adjustment has to act.
    const Attribute grey = withStyle(0, C::trueColor(40, 40, 40));
    auto adjusted = builder.textAttributes(grey, false, contrast);
    EXPECT_EQ(adjusted.shapeColor, RenderColor::fromBytes(40, 40, 40));
    EXPECT_EQ(adjusted.foreground,
              MinimumContrast::contrastAdjusted(RenderColor::fromBytes(40, 40, 40), 4.5, kBackground));
    // Guards the comparison above, which would also hold if contrastAdjusted handed back its
    // input.
    EXPECT_NE(adjusted.foreground, RenderColor::fromBytes(40, 40, 40));

    // Translucent cell backgrounds: palette and direct backgrounds take the alpha, defaults keep theirs.
    TextColorOptions translucent;
    translucent.translucentCellBackgrounds = true;
    const RenderColor glass{0.1, 0.1, 0.1, 0.6};
    const auto clear = makeContext(10, translucent, {}, glass);
    // The alpha comes from the default background passed to makeContext. The checks below write
    // 0.6 out as a number, so they only make sense if this holds.
    ASSERT_EQ(clear.translucentCellBackgroundAlpha, 0.6);
    EXPECT_EQ(clear.selectionFillColor, kSelectionFill); // opaque: unchanged
    EXPECT_EQ(builder.textAttributes(withStyle(0, C::defaultColor(), C::ansi256(4)), false, clear).background,
              palette(4).withAlpha(0.6));
    EXPECT_EQ(builder.textAttributes(Attribute{}, false, clear).background, glass);
    // Inverted default background: opaque.
    EXPECT_EQ(builder.textAttributes(withStyle(CharacterStyle::inverse), false, clear).background, kForeground);
}

TEST(SnapshotTextBuilderAttributesTest, contextIdentityFollowsColoursAndOptionsOnly)
{
    const auto a = makeContext(10);
    auto b = makeContext(80, {}, {true, {1, 0}, {4, 0}, false});
    EXPECT_EQ(a.identity, b.identity); // width and selection do not count
    TextColorOptions options;
    options.minimumContrastRatio = 3;
    EXPECT_NE(a.identity, makeContext(10, options).identity);
    // Editing a finished context leaves its stored identity as it was, so the comparison calls
    // computeIdentity instead of reading the field.
    b.ansiColors[17] = {0, 0, 1, 1};
    EXPECT_NE(a.identity, b.computeIdentity());
    // Starts from a fresh context, so that the palette change above cannot be what makes the next
    // identities differ.
    b = makeContext(10);
    // Having a link colour counts in itself, even a default constructed one.
    b.linkColor = RenderColor{};
    EXPECT_NE(a.identity, b.computeIdentity());
}

TEST(SnapshotTextBuilderFontTest, glyphFallbackOnlyForUncoveredScalarsAndAsksForTheFontOncePerContext)
{
    auto context = makeContext(10);
    auto provider = std::make_shared<CountingProvider>();
    context.glyphFallbackProvider = provider;
    context.fontLookup = &FontLookup::shared();
    // The order matters: the identity is computed once provider and lookup are in place, and the
    // builder's caches are then reset for that context.
    context.identity = context.computeIdentity();
    SnapshotTextBuilder builder(16);
    builder.resetContextCaches(context);

    // No font from the provider: nothing, asked once.
    EXPECT_FALSE(builder.glyphFallback(U"\uF8A0", context.fonts[0], context));
    // Uses another scalar, so the unchanged count shows that the missing font is remembered for
    // the whole context and not just for U+F8A0.
    EXPECT_FALSE(builder.glyphFallback(U"\uF8A1", context.fonts[0], context));
    EXPECT_EQ(provider->fontRequests, 1);

    // A new context asks again.
    const FontPtr iconFont = FontLookup::shared().fontForFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 0, 12);
    provider->font = iconFont;
    // The provider reports the same fallbackIdentity after its font changed, so a palette entry is
    // altered to give the context a new identity. The reset that follows drops the remembered
    // answer that there is no font.
    context.ansiColors[0] = {0, 1, 0, 1};
    context.identity = context.computeIdentity();
    builder.resetContextCaches(context);
    // U+FE0F only selects a presentation, so the cluster still counts as a single scalar. The
    // combining accent U+0301 further down makes it two, and the fallback is refused.
    const auto fallback = builder.glyphFallback(U"\uF8A0\uFE0F", context.fonts[0], context);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->font, iconFont);
    EXPECT_EQ(fallback->policy.maximumCellWidth, 2);
    EXPECT_EQ(provider->fontRequests, 2);

    // Covered by the font although the provider has a policy; not the provider's scalar; two scalars.
    EXPECT_FALSE(builder.glyphFallback(U"\u2192", context.fonts[0], context));
    // The base font lacks U+4E00, but the provider returns no policy for it. A fallback needs both
    // the gap in the font and the policy.
    EXPECT_FALSE(builder.glyphFallback(U"\u4E00", context.fonts[0], context));
    EXPECT_FALSE(builder.glyphFallback(U"\uF8A0\u0301", context.fonts[0], context));
    // Coverage answers are cached per style.
    const size_t answers = builder.glyphCoverageCount();
    (void)builder.glyphFallback(U"\uF8A0", context.fonts[0], context);
    EXPECT_EQ(builder.glyphCoverageCount(), answers);
    (void)builder.glyphFallback(U"\uF8A0", context.fonts[1], context);
    // The bold font may cover other scalars than the regular one, so the same scalar needs a
    // second answer: exactly one entry more.
    EXPECT_EQ(builder.glyphCoverageCount(), answers + 1);
}

TEST(SnapshotTextBuilderFontTest, fallbackFontsComeFromTheFontLookupPerCluster)
{
    auto context = makeContext(10);
    SnapshotTextBuilder builder(16);
    // Without a font lookup every character keeps the base font.
    EXPECT_EQ(builder.fallbackFont(U"\u4E00", context.fonts[0], context), context.fonts[0]);
    // Nothing may be stored here. A kept base font for U+4E00 would be served again below, where
    // the lookup should find a CJK font.
    EXPECT_EQ(builder.fallbackFontCount(), 0u);

    context.fontLookup = &FontLookup::shared();
    context.identity = context.computeIdentity();
    struct Case {
        std::u32string cluster;
        std::string family; // empty: the base font
    };
    // The heart is a text symbol that U+FE0F turns into an emoji. The thumb and its skin tone are
    // two scalars that must get one font as one cluster.
    const Case cases[] = {
        {U"a", ""},
        {U"\u4E00", "Noto Sans CJK"},
        {U"\U0001F600", "Noto Color Emoji"},
        {U"\u2764\uFE0F", "Noto Color Emoji"},
        {U"\U0001F44D\U0001F3FD", "Noto Color Emoji"},
    };
    for (const Case& c : cases) {
        const FontPtr font = builder.fallbackFont(c.cluster, context.fonts[0], context);
        // Stops the test on a null font, which the family check below would dereference.
        ASSERT_TRUE(font);
        // rfind from position 0 is a prefix test, as the installed family name may go on after the
        // expected words, for instance with a region.
        if (c.family.empty())
            EXPECT_EQ(font, context.fonts[0]);
        else
            EXPECT_EQ(font->familyName().rfind(c.family, 0), 0u) << font->familyName();
    }
    // Cached by (base font, cluster).
    const size_t cached = builder.fallbackFontCount();
    // The letter that kept the base font is stored too, so five clusters make five entries.
    EXPECT_EQ(cached, std::size(cases));
    (void)builder.fallbackFont(U"\u4E00", context.fonts[0], context);
    EXPECT_EQ(builder.fallbackFontCount(), cached);
}

TEST(SnapshotTextBuilderAttributesTest, cellAttributesSwapGivenColoursWithoutAdjustments)
{
    const auto context = makeContext(10);
    const RenderColor fg{1, 0, 0, 1};
    const RenderColor bg{0, 0, 1, 1};
    // Dim and bold are set to show that they leave the given colours alone: red and blue come out
    // unmixed and merely swapped by inverse. Bold still selects the font.
    Attribute a = withStyle(CharacterStyle::inverse | CharacterStyle::underline | CharacterStyle::crossedOut
                            | CharacterStyle::dim | CharacterStyle::bold);
    const auto attrs = cellAttributes(a, fg, bg, context);
    EXPECT_EQ(attrs.font, context.fonts[1]);
    EXPECT_EQ(attrs.foreground, bg);
    EXPECT_EQ(attrs.background, fg);
    // Both lines follow the text colour after the swap, not the fg that was passed in.
    EXPECT_EQ(attrs.underlineColor, bg);
    EXPECT_EQ(attrs.strikethroughColor, bg);
    // Stays empty, whereas textAttributes fills it in even for a plain cell.
    EXPECT_FALSE(attrs.shapeColor);
}
