/*
 * Checks the building blocks for preparing plain rows: deciding which fonts need no shaping,
 * converting colours to float components, and working out glyph and decoration positions in
 * pixels. The font and colour caches are bounded and empty themselves when one more entry arrives,
 * so those tests fill them to the limit and count what is left. The geometry functions hold no
 * state and are checked with worked numbers. The DejaVu files must be installed.
 */
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"
#include "Vorlith/render/text/PlainRowPreparation.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

FontPtr dejavu(const char* file, double size = 12)
{
    return FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + file, 0, size);
}

// A run covering one cell unless told otherwise. The font index selects one of the four slots of
// the frame's font set.
PlainRun runIn(int fontIndex, int64_t start = 0, int64_t end = 1)
{
    PlainRun r;
    r.start = start;
    r.end = end;
    r.style.fontIndex = fontIndex;
    return r;
}

} // namespace

TEST(PlainRowPreparationTest, plainFontsAreFoundPerUsedSlotAndAnyNonPlainSlotDeclinesTheRow)
{
    PlainTextFontCache cache(FontLookup::shared());
    // DejaVu Sans Mono without its layout tables is plain; with its positioning table it is not.
    const auto bare = [](const char* file, const char* name) {
        return FontLookup::shared().fontForFile(
            testfonts::fontWithout(std::string("/usr/share/fonts/truetype/dejavu/") + file, {"GPOS", "GSUB", "GDEF"},
                                   name),
            0, 12);
    };
    const FontPtr mono = bare("DejaVuSansMono.ttf", "plain-regular.ttf");
    const FontPtr bold = bare("DejaVuSansMono-Bold.ttf", "plain-bold.ttf");
    const FontPtr positioned = dejavu("DejaVuSansMono-Oblique.ttf");
    ASSERT_TRUE(cache.plainFont(mono));
    // The positioned font fills slots 2 and 3, so the set as a whole is not plain. A row is judged
    // only by the slots its runs use.
    const FrameFontSet fonts{mono, bold, positioned, positioned};

    // No runs is a success with four empty slots, which differs from the missing result that
    // declines a row.
    const auto none = cache.plainFontsForRuns({}, fonts);
    ASSERT_TRUE(none);
    EXPECT_TRUE(std::all_of(none->begin(), none->end(), [](const auto& f) { return !f; }));

    const auto used = cache.plainFontsForRuns({runIn(0), runIn(1), runIn(0)}, fonts);
    ASSERT_TRUE(used);
    EXPECT_EQ((*used)[0]->shapedFont(), mono);
    EXPECT_EQ((*used)[1]->shapedFont(), bold);
    EXPECT_FALSE((*used)[2]);

    EXPECT_FALSE(cache.plainFont(positioned));
    EXPECT_FALSE(cache.plainFontsForRuns({runIn(0), runIn(2)}, fonts));
    // Refusals are remembered as well as acceptances: asking again for the positioned font must
    // not cost another analysis.
    const uint64_t analysed = cache.analyses();
    (void)cache.plainFont(positioned);
    (void)cache.plainFont(mono);
    EXPECT_EQ(cache.analyses(), analysed);
}

TEST(PlainRowPreparationTest, theThirtyThirdFontEmptiesTheAnalysisCache)
{
    PlainTextFontCache cache(FontLookup::shared());
    // Sizes 8 to 39 of one file count as 32 different fonts.
    for (int i = 0; i < 32; ++i)
        (void)cache.plainFont(dejavu("DejaVuSansMono.ttf", 8 + i));
    EXPECT_EQ(cache.size(), 32u);
    (void)cache.plainFont(dejavu("DejaVuSansMono.ttf", 8)); // cached
    EXPECT_EQ(cache.analyses(), 32u);
    (void)cache.plainFont(dejavu("DejaVuSansMono.ttf", 50));
    EXPECT_EQ(cache.size(), 1u);
    (void)cache.plainFont(dejavu("DejaVuSansMono.ttf", 8)); // analysed again
    // 32 analyses for the first fill, one for size 50, which emptied the cache, and one more for
    // size 8.
    EXPECT_EQ(cache.analyses(), 34u);
}

TEST(PlainRowPreparationTest, colourComponentCachesAreBounded)
{
    PlainColorComponentCache cache;
    EXPECT_EQ(cache.components(PlainColor::rgb(255, 0, 51)), (ColorComponents{1, 0, 0.2f, 1}));
    EXPECT_EQ(cache.components(PlainColor::color({0.5, 0.25, 1, 0.5})), (ColorComponents{0.5f, 0.25f, 1, 0.5f}));
    // The colour looked up above packs to 0x3300FF, outside this range, so it adds one entry to
    // the 65,535 made here.
    for (uint32_t v = 1; v < PlainColorComponentCache::rgbLimit; ++v)
        (void)cache.components(PlainColor::rgb(v));
    EXPECT_EQ(cache.rgbCount(), 65536u);
    (void)cache.components(PlainColor::rgb(0xFFFFFF)); // the 65,537th
    EXPECT_EQ(cache.rgbCount(), 1u);
    // Together with the half-transparent colour above, these 4,095 values fill the cache to
    // exactly 4,096.
    for (size_t i = 1; i < PlainColorComponentCache::colorLimit; ++i)
        (void)cache.components(PlainColor::color({static_cast<double>(i) / 8192, 0, 0, 1}));
    EXPECT_EQ(cache.colorCount(), 4096u);
    (void)cache.components(PlainColor::color({0, 1, 0, 1})); // the 4097th
    EXPECT_EQ(cache.colorCount(), 1u);
}

TEST(PlainRowPreparationTest, glyphAndDecorationGeometryInPixels)
{
    // Thickness rounded to pixels, at least half a point.
    EXPECT_DOUBLE_EQ(plainLineThickness(0.2, 2), 0.5);
    EXPECT_DOUBLE_EQ(plainLineThickness(0.2, 1), 0.5);
    EXPECT_DOUBLE_EQ(plainLineThickness(1.3, 2), 1.5);

    // A glyph 1.5 cells wide from a font that is none of the frame's: k = 2/3.
    const double k = plainFitFactor(15, 22.5);
    EXPECT_DOUBLE_EQ(k, 2.0 / 3);
    // Glyphs narrower than the cell are not enlarged, and a cell width of 0 gives 1 instead of
    // shrinking the glyph to nothing.
    EXPECT_EQ(plainFitFactor(15, 10), 1);
    EXPECT_EQ(plainFitFactor(0, 10), 1);
    // Column 2 starts at 2 * 7.5 * 2 = 30 pixels, and the left bearing adds 3 * 2/3 = 2. Bearing
    // and size are already in pixels, so they take the factor k but not the scale.
    const auto g = plainGlyphGeometry(QPointF(3, 12), QSizeF(21, 15), k, 2, 7.5, 2);
    EXPECT_DOUBLE_EQ(g.x0, 30 + 2);
    EXPECT_DOUBLE_EQ(g.x1 - g.x0, 14);
    EXPECT_DOUBLE_EQ(g.bearingY, 8);
    EXPECT_DOUBLE_EQ(g.height, 10);

    // At 7.5 points and scale 2 the span of column 3 runs from 45 to 61 pixels.
    const auto spans = plainDecorationSpans(3, 5, 7.5, 2);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], (PlainDecorationSpan{45, 61}));
    EXPECT_EQ(spans[1], (PlainDecorationSpan{60, 76}));

    // A double underline is described as a single one plus a flag, while the other styles pass
    // through unchanged.
    EXPECT_EQ(plainUnderlineStyle(UnderlineStyle::double_).isDouble, true);
    EXPECT_EQ(plainUnderlineStyle(UnderlineStyle::double_).style, UnderlineStyle::single);
    for (const UnderlineStyle s : {UnderlineStyle::curly, UnderlineStyle::dotted, UnderlineStyle::dashed}) {
        EXPECT_EQ(plainUnderlineStyle(s).style, s);
        EXPECT_FALSE(plainUnderlineStyle(s).isDouble);
    }

    const FontPtr font = dejavu("DejaVuSansMono.ttf");
    const auto underline = plainUnderlineMetrics(*font, 2);
    const double t = plainLineThickness(font->underlineThickness(), 2);
    // The first value is the thickness in pixels, here t times the scale of 2. Position and
    // thickness stay in points.
    EXPECT_EQ(underline, (PlainDecorationMetrics{t * 2, font->underlinePosition(), t}));
    const auto strike = plainStrikethroughMetrics(*font, 2);
    EXPECT_DOUBLE_EQ(strike.position, (font->xHeight() + t) / 2);
    // Guards the line above: with an x-height of 0 the expected position would no longer depend on
    // the font's letters.
    EXPECT_GT(font->xHeight(), 0);
}
