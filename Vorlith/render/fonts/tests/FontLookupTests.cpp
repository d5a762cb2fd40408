#include "TestFonts.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include <gtest/gtest.h>

using namespace vorlith;

TEST(FontLookup, findsFontsByFamilyFullOrPostScriptNameAndSharesThem)
{
    auto& lookup = FontLookup::shared();
    const FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
    EXPECT_EQ(mono->postScriptName(), "DejaVuSansMono") << "the family's regular face";
    EXPECT_EQ(mono->pointSize(), 13);
    EXPECT_EQ(lookup.fontNamed("dejavu sans mono", 13), mono) << "one object per face and size";
    EXPECT_NE(lookup.fontNamed(testfonts::monoFamily, 14), mono);

    const FontPtr bold = lookup.fontNamed("DejaVuSansMono-Bold", 13);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->postScriptName(), "DejaVuSansMono-Bold");
    EXPECT_EQ(lookup.fontNamed("DejaVu Sans Mono Bold", 13), bold);

    EXPECT_FALSE(lookup.fontNamed("No Such Font", 13)) << "a substitute is not the font";
    EXPECT_FALSE(lookup.fontNamed("", 13));
    EXPECT_FALSE(lookup.fontNamed(testfonts::monoFamily, 0));
}

TEST(FontLookup, metricsComeFromTheFaceAtItsSize)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 20);
    ASSERT_TRUE(mono);
    EXPECT_GT(mono->ascent(), 14);
    EXPECT_LT(mono->ascent(), 20);
    EXPECT_GT(mono->descent(), 3);
    EXPECT_GT(mono->underlineThickness(), 0.5);
    EXPECT_LT(mono->underlineThickness(), 3);
    const uint32_t m = mono->glyphForCodePoint('M');
    const uint32_t i = mono->glyphForCodePoint('i');
    ASSERT_NE(m, 0u);
    EXPECT_DOUBLE_EQ(mono->advance(m), mono->advance(i)) << "monospaced";
    EXPECT_NEAR(mono->advance(m), 20 * 0.602, 0.05);
    const QRectF bounds = mono->glyphBounds(m);
    EXPECT_NEAR(bounds.y(), 0, 0.01) << "M sits on the baseline";
    EXPECT_GT(bounds.height(), 13);
    EXPECT_TRUE(mono->glyphBounds(mono->glyphForCodePoint(' ')).isEmpty());
    EXPECT_FALSE(mono->isColor());
    EXPECT_EQ(mono->glyphForCodePoint(0x6F22), 0u);
    EXPECT_TRUE(fontHasGlyph(*mono, 'a'));
    EXPECT_FALSE(fontHasGlyph(*mono, 0x1F600));
}

// Glyph boxes are the same whenever and in whatever order they are asked, past the number a
// font keeps as well.
TEST(FontLookup, glyphBoundsDoNotDependOnWhatWasAskedBefore)
{
    const FontPtr mono = FontLookup::shared().fontNamed(testfonts::monoFamily, 21);
    ASSERT_TRUE(mono);
    const auto glyphs = static_cast<uint32_t>(Font::glyphBoundsLimit + 700);
    std::vector<QRectF> first;
    for (uint32_t g = 0; g < glyphs; ++g)
        first.push_back(mono->glyphBounds(g));
    for (uint32_t g = glyphs; g-- > 0;)
        ASSERT_EQ(mono->glyphBounds(g), first[g]) << g;
    const uint32_t m = mono->glyphForCodePoint('M');
    EXPECT_EQ(mono->glyphBounds(m), first[m]);
    EXPECT_GT(first[m].height(), 13);
}

TEST(FontLookup, clustersThePrimaryFontLacksFallBackToACjkOrAnEmojiFont)
{
    auto& lookup = FontLookup::shared();
    const FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);

    const FontPtr cjk = lookup.fallbackFont(*mono, U"漢");
    ASSERT_TRUE(cjk);
    EXPECT_NE(cjk->familyName().find("CJK"), std::string::npos) << cjk->familyName();
    EXPECT_EQ(cjk->pointSize(), 13) << "the fallback keeps the primary font's size";
    EXPECT_NE(cjk->glyphForCodePoint(0x6F22), 0u);

    const FontPtr emoji = lookup.fallbackFont(*mono, U"\U0001F600");
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->familyName(), "Noto Color Emoji");
    EXPECT_TRUE(emoji->isColor());

    // A family of four joined by ZWJ is one cluster the emoji font draws.
    const FontPtr family = lookup.fallbackFont(*mono, U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->familyName(), "Noto Color Emoji");

    // The primary font has U+2764, but U+FE0F asks for the emoji presentation.
    EXPECT_NE(mono->glyphForCodePoint(0x2764), 0u);
    EXPECT_FALSE(lookup.fallbackFont(*mono, U"\u2764"));
    const FontPtr heart = lookup.fallbackFont(*mono, U"\u2764\uFE0F");
    ASSERT_TRUE(heart);
    EXPECT_TRUE(heart->isColor());

    // Other fonts have monochrome faces too (DejaVu Sans has U+1F600); emoji presentation picks colour.
    EXPECT_TRUE(FontLookup::wantsEmojiPresentation(U"\U0001F600"));
    EXPECT_FALSE(FontLookup::wantsEmojiPresentation(U"\U0001F600\uFE0E"));
    EXPECT_FALSE(FontLookup::wantsEmojiPresentation(U"\u2764")) << "text presentation by default";
    EXPECT_TRUE(FontLookup::wantsEmojiPresentation(U"\U0001F1E9\U0001F1EA"));
    EXPECT_FALSE(FontLookup::wantsEmojiPresentation(U"\u2500"));
    EXPECT_FALSE(lookup.fallbackFont(*mono, U"a")) << "the primary font serves";
    EXPECT_FALSE(lookup.fallbackFont(*mono, U"e\u0301"));
    EXPECT_FALSE(lookup.fallbackFont(*mono, U"\U0010FFFD")) << "no installed font covers it";
    EXPECT_EQ(lookup.fallbackFont(*mono, U"漢"), cjk) << "answers are cached";
    EXPECT_FALSE(lookup.fallbackFont(*mono, U"\U0010FFFD")) << "a miss stays one";

    // Answers belong to their primary font: the same scalar in the font at another size falls
    // back at that size, and the first font's answer stands.
    const FontPtr larger = lookup.fontNamed(testfonts::monoFamily, 20);
    ASSERT_TRUE(larger);
    const FontPtr largerCjk = lookup.fallbackFont(*larger, U"漢");
    ASSERT_TRUE(largerCjk);
    EXPECT_EQ(largerCjk->pointSize(), 20);
    EXPECT_EQ(largerCjk->familyName(), cjk->familyName());
    EXPECT_EQ(lookup.fallbackFont(*mono, U"漢"), cjk);
}

// A font's cascade answers before fontconfig: the first entry that has the cluster draws it, in
// the cascade's order, and an emoji still prefers colour.
TEST(FontLookup, aCascadeDrawsWhatThePrimaryLacksFromItsFirstEntryThatHasIt)
{
    auto& lookup = FontLookup::shared();
    const FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    const FontPtr sans = lookup.fontNamed("DejaVu Sans", 13);
    ASSERT_TRUE(mono && sans);
    const FontPtr chosenBySystem = lookup.fallbackFont(*mono, U"漢");
    ASSERT_TRUE(chosenBySystem);
    // A CJK face fontconfig does not choose first, so only the cascade's order can pick it.
    FontPtr other;
    for (const char* family : {"Noto Sans CJK KR", "Noto Sans CJK TC", "Noto Sans CJK SC"}) {
        const FontPtr face = lookup.fontNamed(family, 13);
        if (face && face->faceIndex() != chosenBySystem->faceIndex()) {
            other = face;
            break;
        }
    }
    ASSERT_TRUE(other);
    ASSERT_EQ(sans->glyphForCodePoint(0x6F22), 0u);

    const FontPtr cascaded = lookup.cascadedFont(mono, {sans, other, chosenBySystem});
    ASSERT_TRUE(cascaded);
    EXPECT_NE(cascaded, mono) << "a font of its own";
    EXPECT_EQ(cascaded->postScriptName(), mono->postScriptName());
    EXPECT_EQ(cascaded->cascade().size(), 3u);
    EXPECT_NE(cascaded->cascadeIdentity(), 0u);
    EXPECT_EQ(lookup.cascadedFont(mono, {sans, other, chosenBySystem}), cascaded) << "shared";
    EXPECT_NE(lookup.cascadedFont(mono, {other, sans}), cascaded);
    EXPECT_EQ(lookup.cascadedFont(mono, {}), mono);
    EXPECT_EQ(lookup.cascadedFont(mono, {mono}), mono) << "the face itself is no cascade";

    EXPECT_EQ(lookup.fallbackFont(*cascaded, U"漢"), other) << "DejaVu Sans lacks it; the next entry has it";
    EXPECT_EQ(lookup.fallbackFont(*mono, U"漢"), chosenBySystem) << "the plain face keeps its own answers";
    EXPECT_FALSE(lookup.fallbackFont(*cascaded, U"a")) << "the primary still draws what it has";

    // A symbol DejaVu Sans has and the monospaced face lacks comes from DejaVu Sans even when a
    // CJK face stands first but lacks it.
    char32_t symbol = 0;
    for (char32_t c = 0x2000; c < 0x2C00 && !symbol; ++c)
        if (mono->glyphForCodePoint(c) == 0 && sans->glyphForCodePoint(c) != 0 && other->glyphForCodePoint(c) == 0
            && !FontLookup::wantsEmojiPresentation(std::u32string(1, c)))
            symbol = c;
    ASSERT_NE(symbol, 0u);
    const FontPtr symbolFirst = lookup.cascadedFont(mono, {other, sans});
    EXPECT_EQ(lookup.fallbackFont(*symbolFirst, std::u32string(1, symbol)), sans);

    // DejaVu Sans has a monochrome U+1F600: emoji presentation still takes the colour face, the
    // text presentation the cascade's.
    ASSERT_NE(sans->glyphForCodePoint(0x1F600), 0u);
    const FontPtr emoji = lookup.fallbackFont(*cascaded, U"\U0001F600");
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->isColor());
    EXPECT_EQ(lookup.fallbackFont(*cascaded, U"\U0001F600\uFE0E"), sans);
}

// fontconfig lists Type 1 files beside OpenType ones of the same family; HarfBuzz cannot shape
// them, so a face is only taken from a file it can read.
TEST(FontLookup, facesComeFromFilesTheShaperCanRead)
{
    if (!testfonts::hasUrwMono())
        GTEST_SKIP() << "fonts-urw-base35 is needed";
    std::string error;
    EXPECT_FALSE(Font::fromFile("/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Italic.t1", 0, 13, &error));
    EXPECT_FALSE(error.empty());
    auto& lookup = FontLookup::shared();
    for (const char* name : {"Nimbus Mono PS Italic", "NimbusMonoPS-Italic"}) {
        const FontPtr italic = lookup.fontNamed(name, 13);
        ASSERT_TRUE(italic) << name;
        EXPECT_EQ(italic->postScriptName(), "NimbusMonoPS-Italic") << name;
        EXPECT_NE(italic->glyphForCodePoint('a'), 0u) << name;
        EXPECT_FALSE(FontLookup::needsFallback(*italic, U"a")) << "the italic draws its own letters";
    }
    const FontPtr regular = lookup.fontNamed(testfonts::urwMonoFamily, 13);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->postScriptName(), "NimbusMonoPS-Regular");
}
