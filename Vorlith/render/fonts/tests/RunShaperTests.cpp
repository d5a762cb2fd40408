/*
 * Shapes text through RunShaper and checks which font, glyphs, string indices and positions come
 * back. Text goes in with a requested font and a fallback tag; characters the font lacks come back
 * in separate glyph runs with another font, and results are kept in a cache whose size the tests
 * also read. Attribute runs add a mapping from UTF-16 units to terminal cells. The exact font
 * expectations depend on the fonts installed on the machine.
 */
#include "TestFonts.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/RunShaper.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// GoogleTest builds a new fixture for each test, so the shaper's cache starts empty and its exact
// size can be asserted. The lookup is shared between tests and must stay declared first, because
// the other two members are initialised from it.
struct RunShaperTest : ::testing::Test {
    FontLookup& lookup = FontLookup::shared();
    FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    RunShaper shaper{lookup};
};

// A minimal attribute type for the templated ShapedRun; the id shows which call produced a run.
struct Attrs {
    int id = 0;
};

} // namespace

TEST_F(RunShaperTest, asciiRunShapesInTheRequestedFontWithOneGlyphPerCharacter)
{
    ASSERT_TRUE(mono);
    const auto run = shaper.shapeText(u"abc", mono, 0);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->glyphRuns.size(), 1u);
    EXPECT_EQ(run->glyphCount, 3);
    const ShaperGlyphRun& g = run->glyphRuns[0];
    EXPECT_EQ(g.font, mono);
    EXPECT_EQ(g.glyphs, (std::vector<uint16_t>{static_cast<uint16_t>(mono->glyphForCodePoint('a')),
                                               static_cast<uint16_t>(mono->glyphForCodePoint('b')),
                                               static_cast<uint16_t>(mono->glyphForCodePoint('c'))}));
    EXPECT_EQ(g.stringIndices, (std::vector<int>{0, 1, 2}));
    // In a monospaced font character i starts at i advances; the tolerance absorbs rounding.
    const double advance = mono->advance(mono->glyphForCodePoint('a'));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g.positions[static_cast<std::size_t>(i)].x(), i * advance, 0.02);
        EXPECT_EQ(g.positions[static_cast<std::size_t>(i)].y(), 0);
    }
    // Empty text yields no run at all, not a run without glyphs.
    EXPECT_FALSE(shaper.shapeText(u"", mono, 0));
}

TEST_F(RunShaperTest, clustersTheFontLacksAreShapedInTheirFallbackFont)
{
    ASSERT_TRUE(mono);
    const auto run = shaper.shapeText(u"a漢\U0001F600b", mono, 0);
    ASSERT_TRUE(run);
    // The font changes at each character here, from the requested one to a CJK font, to the emoji
    // font and back, so there are four runs.
    ASSERT_EQ(run->glyphRuns.size(), 4u);
    EXPECT_EQ(run->glyphRuns[0].font, mono);
    EXPECT_NE(run->glyphRuns[1].font->familyName().find("CJK"), std::string::npos);
    EXPECT_EQ(run->glyphRuns[2].font->familyName(), "Noto Color Emoji");
    EXPECT_EQ(run->glyphRuns[3].font, mono);
    EXPECT_EQ(run->glyphRuns[1].stringIndices, std::vector<int>{1});
    EXPECT_EQ(run->glyphRuns[2].stringIndices, std::vector<int>{2}) << "UTF-16 index of the emoji";
    EXPECT_EQ(run->glyphRuns[3].stringIndices, std::vector<int>{4}) << "after the surrogate pair";
    EXPECT_EQ(run->glyphCount, 4);
    for (const ShaperGlyphRun& g : run->glyphRuns) {
        for (const uint16_t glyph : g.glyphs) {
            EXPECT_NE(glyph, 0) << "no missing-glyph boxes";
        }
    }
    // Positions run on across the fonts.
    EXPECT_GT(run->glyphRuns[3].positions[0].x(), run->glyphRuns[2].positions[0].x());
    EXPECT_GT(run->glyphRuns[2].positions[0].x(), run->glyphRuns[1].positions[0].x());
}

TEST_F(RunShaperTest, rightToLeftTextKeepsItsLogicalOrder)
{
    ASSERT_TRUE(mono);
    const auto run = shaper.shapeText(u"\u05D0\u05D1\u05D2", mono, 0); // alef bet gimel
    ASSERT_TRUE(run);
    ASSERT_EQ(run->glyphRuns.size(), 1u);
    const ShaperGlyphRun& g = run->glyphRuns[0];
    ASSERT_EQ(g.glyphs.size(), 3u);
    // Indices and x positions both rise, so alef, the first letter, is leftmost. Visual
    // right-to-left order would put gimel there.
    EXPECT_EQ(g.stringIndices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g.glyphs[0], g.font->glyphForCodePoint(0x05D0));
    EXPECT_LT(g.positions[0].x(), g.positions[1].x());
    EXPECT_LT(g.positions[1].x(), g.positions[2].x());
}

TEST_F(RunShaperTest, cacheKeysIncludeTheFallbackTagAndEvictTheOldestFirst)
{
    ASSERT_TRUE(mono);
    ASSERT_TRUE(shaper.shapeText(u"same", mono, 0));
    // The repeated call must find the first entry, while the same text with another tag adds a
    // second one.
    ASSERT_TRUE(shaper.shapeText(u"same", mono, 0));
    EXPECT_EQ(shaper.cache().size(), 1u);
    ASSERT_TRUE(shaper.shapeText(u"same", mono, RunShaper::fontIdentity(*mono)));
    EXPECT_EQ(shaper.cache().size(), 2u);

    ShaperCache cache;
    // The letter repeats after 26 keys, so the second character, i itself, keeps the keys
    // distinct.
    auto key = [](int i) { return ShaperKey{"F", 12, std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(i), 0}; };
    // One insertion more than the capacity forces a single eviction. The glyph count doubles as a
    // label showing which entry was found.
    for (int i = 0; i < static_cast<int>(ShaperCache::capacity) + 1; ++i) {
        cache.insert(key(i), ShaperRun{{}, i});
    }
    EXPECT_EQ(cache.size(), ShaperCache::capacity);
    EXPECT_EQ(cache.find(key(0)), nullptr) << "the first key went first";
    ASSERT_NE(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.find(key(1))->glyphCount, 1);
    ASSERT_NE(cache.find(key(static_cast<int>(ShaperCache::capacity))), nullptr);
}

TEST_F(RunShaperTest, attributeRunsBecomeShapedRunsOverTheirCells)
{
    ASSERT_TRUE(mono);
    std::vector<ShapedRun<Attrs>> out;
    const QString text = QStringLiteral(u"ab漢c");
    const std::vector<int> ordinals = {0, 1, 2, 3}; // the wide character's cell ordinal, then c's
    // The font argument is null here, yet the run is shaped, with mono passed as the base font.
    shaper.shapeAttributeRun(Attrs{1}, nullptr, false, 0, 3, text, ordinals, mono, out);
    // The length is 0, so neither the output nor the cache grows.
    shaper.shapeAttributeRun(Attrs{2}, mono, false, 3, 0, text, ordinals, mono, out);
    shaper.shapeAttributeRun(Attrs{3}, mono, true, 3, 1, text, ordinals, mono, out);
    ASSERT_EQ(out.size(), 2u) << "an empty run adds nothing";
    EXPECT_EQ(out[0].attributes.id, 1);
    EXPECT_EQ(out[0].utf16Offset, 0);
    // Cell ranges are half-open: ordinals 0, 1 and 2 give 0 to 3.
    EXPECT_EQ(out[0].sourceCells, (CellRange{0, 3}));
    EXPECT_EQ(out[0].shaperRun.glyphCount, 3);
    EXPECT_EQ(out[1].utf16Offset, 3);
    EXPECT_EQ(out[1].sourceCells, (CellRange{3, 4}));
    EXPECT_EQ(shaper.cache().size(), 2u);

    EXPECT_EQ(cellRangeOf({0, 0, 1}, 0, 2), (CellRange{0, 1})) << "a surrogate pair is one cell";
    // No units means the default range, whatever the start.
    EXPECT_EQ(cellRangeOf({0, 1, 2}, 1, 0), (CellRange{}));
    EXPECT_EQ(cellRangeOf({0, 1, 2}, 2, 5), (CellRange{2, 3})) << "past the table: the last ordinal";
}

// Nimbus Mono PS joins "fi" and "fl" into glyphs one cell wide. The grid gives each character a
// cell, so such ligatures are not formed; the letters keep their cells.
TEST_F(RunShaperTest, ligaturesNarrowerThanTheirCharactersAreNotFormed)
{
    // The font is optional on a test machine, so its absence skips the test instead of failing it.
    if (!testfonts::hasUrwMono())
        GTEST_SKIP() << "fonts-urw-base35 is needed";
    const FontPtr urw = lookup.fontNamed(testfonts::urwMonoFamily, 13);
    ASSERT_TRUE(urw);
    // The advance of one ordinary letter serves as the cell width.
    const double cell = urw->advance(urw->glyphForCodePoint('n'));
    for (const std::u16string text : {u"fi", u"finished", u"afloat", u"office"}) {
        const auto run = shaper.shapeText(QStringView(text.data(), qsizetype(text.size())), urw, 0);
        ASSERT_TRUE(run);
        ASSERT_EQ(run->glyphRuns.size(), 1u);
        const ShaperGlyphRun& g = run->glyphRuns[0];
        // A formed ligature would leave fewer glyphs than characters, for example one for "fi".
        // The assertion also guards the indexing below.
        ASSERT_EQ(g.glyphs.size(), text.size()) << "one glyph per character";
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(g.glyphs[i], urw->glyphForCodePoint(text[i])) << i;
            EXPECT_EQ(g.stringIndices[i], static_cast<int>(i));
            EXPECT_NEAR(g.positions[i].x(), static_cast<double>(i) * cell, 0.02) << i;
        }
    }
}

// The same text in a face and in that face with a cascade shapes apart: the cascade's font draws
// what the face lacks, and neither result is served for the other from the cache.
TEST_F(RunShaperTest, aCascadedFontShapesWhatItLacksInItsCascade)
{
    ASSERT_TRUE(mono);
    const auto plain = shaper.shapeText(u"a漢", mono, 0);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->glyphRuns.size(), 2u);
    // The font picked for the ideograph without a cascade, kept as the reference for both
    // comparisons below.
    const FontPtr systemChoice = plain->glyphRuns[1].font;
    FontPtr other;
    for (const char* family : {"Noto Sans CJK KR", "Noto Sans CJK TC"}) {
        const FontPtr face = lookup.fontNamed(family, 13);
        // The cascade has to offer a different face, or the test could pass without the cascade
        // being consulted.
        if (face && face->faceIndex() != systemChoice->faceIndex()) {
            other = face;
            break;
        }
    }
    ASSERT_TRUE(other);
    // The first cascade entry is expected to lack the ideograph, so the shaper must go on to the
    // second.
    const FontPtr cascaded = lookup.cascadedFont(mono, {lookup.fontNamed("DejaVu Sans", 13), other});
    ASSERT_TRUE(cascaded);
    const auto run = shaper.shapeText(u"a漢", cascaded, 0);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->glyphRuns.size(), 2u);
    // The Latin part reports the cascaded font object, not the face it was made from.
    EXPECT_EQ(run->glyphRuns[0].font, cascaded);
    EXPECT_EQ(run->glyphRuns[1].font, other);
    EXPECT_EQ(run->glyphRuns[1].glyphs[0], other->glyphForCodePoint(0x6F22));
    // Asking for the plain face again must return its earlier choice. The cache stays at two
    // entries, one per font, so this call was served from it.
    EXPECT_EQ(shaper.shapeText(u"a漢", mono, 0)->glyphRuns[1].font, systemChoice);
    EXPECT_EQ(shaper.cache().size(), 2u);
}
