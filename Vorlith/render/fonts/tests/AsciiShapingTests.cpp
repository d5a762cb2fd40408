/*
 * Checks that the ASCII table is used only where it agrees with HarfBuzz. The first test shapes
 * the same texts by both paths in fonts that have a table and compares the runs field by field.
 * The second takes fonts that must be refused, checks the reason, and then shows that HarfBuzz
 * really does depart from plain glyphs and advances in them. The font files are read from fixed
 * system paths, so those fonts must be installed.
 */
#include "TestFonts.h"

#include "Vorlith/render/fonts/AsciiShaping.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/RunShaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorlith;
using Refusal = AsciiShaping::Refusal;

namespace {

const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";

// Both ends are included, so the first and last characters of the table are tested too.
std::u16string printableAscii()
{
    std::u16string all;
    for (char16_t c = AsciiShaping::first; c <= AsciiShaping::last; ++c) {
        all.push_back(c);
    }
    return all;
}

// The fatal assertions leave only this helper, so the calling loops go on to the next text. They
// also guard what follows: equal run counts make the shared index r valid for both sides.
void expectSameRun(const std::optional<ShaperRun>& got, const std::optional<ShaperRun>& want, const std::string& what)
{
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!got) {
        return;
    }
    EXPECT_EQ(got->glyphCount, want->glyphCount) << what;
    ASSERT_EQ(got->glyphRuns.size(), want->glyphRuns.size()) << what;
    for (std::size_t r = 0; r < got->glyphRuns.size(); ++r) {
        const ShaperGlyphRun& a = got->glyphRuns[r];
        const ShaperGlyphRun& b = want->glyphRuns[r];
        EXPECT_EQ(a.font, b.font) << what;
        EXPECT_EQ(a.glyphs, b.glyphs) << what;
        EXPECT_EQ(a.stringIndices, b.stringIndices) << what;
        EXPECT_EQ(a.positions, b.positions) << what; // exactly, not nearly
    }
}

} // namespace

TEST(AsciiShaping, theTableGivesExactlyWhatHarfBuzzGivesInTheFontsItAccepts)
{
    auto& lookup = FontLookup::shared();
    // With these three tables gone, nothing is left to kern or substitute, so a proportional font
    // can have a table as well.
    const std::string bareSans = testfonts::fontWithout(dejavu + "DejaVuSans.ttf", {"GPOS", "GSUB", "kern"},
                                                        "sans-unkerned.ttf");
    const std::vector<std::string> files = {
        dejavu + "DejaVuSansMono.ttf",
        dejavu + "DejaVuSansMono-Bold.ttf",
        dejavu + "DejaVuSansMono-Oblique.ttf",
        dejavu + "DejaVuSansMono-BoldOblique.ttf",
        bareSans, // proportional: every advance its own
    };
    const std::u16string all = printableAscii();
    const std::vector<std::u16string> texts = {
        u"a",
        u" ",
        u"ls -la /tmp && echo $HOME",
        all,
        std::u16string(all.rbegin(), all.rend()),
        u"fi fl ffi ffl -> => != <= >= == === www ... ::",
        u"AV To Ty LT WA yo \"'`^~ i j",
        std::u16string(200, u'x'),
        u"caf\u00E9", // not ASCII: through HarfBuzz, as before
        u"a\u0301b",  // a combining mark HarfBuzz positions
    };
    RunShaper shaper(lookup);
    for (const std::string& file : files) {
        // Two of the sizes are not whole points, so the advances of both paths must also agree
        // where sizes are fractional.
        for (const double size : {13.0, 9.5, 27.25}) {
            const FontPtr font = lookup.fontForFile(file, 0, size);
            ASSERT_TRUE(font) << file;
            const AsciiShaping* ascii = font->asciiShaping();
            // Needed for the comparison to mean anything: without a table shapeUncached would
            // itself go through HarfBuzz, and the two sides would match trivially.
            ASSERT_TRUE(ascii) << file << " refused: " << int(AsciiShaping::analyse(*font).refusal());
            EXPECT_EQ(font->asciiShaping(), ascii) << "decided once per font";
            for (const std::u16string& text : texts) {
                const QStringView view(text.data(), static_cast<qsizetype>(text.size()));
                expectSameRun(shaper.shapeUncached(view, font), shaper.shapeWithHarfBuzz(view, font),
                              file + " at " + std::to_string(size) + ": "
                                  + QStringView(view).left(24).toString().toStdString());
            }
        }
    }
}

TEST(AsciiShaping, fontsWhoseShapingTouchesAsciiAreRefused)
{
    auto& lookup = FontLookup::shared();
    struct Case {
        std::string file;
        Refusal refusal;
        std::u16string changed; // a text HarfBuzz shapes other than glyph by nominal glyph, when any
    };
    // The first three cases strip the same font step by step. Whole, it is refused for
    // substitution; without GSUB, for positioning; without GPOS as well, for its kern table. Each
    // removal lets the next reason show.
    const std::vector<Case> cases = {
        // Kerning pairs in GPOS (and ligatures in GSUB).
        {dejavu + "DejaVuSans.ttf", Refusal::substitution, u"AV"},
        {testfonts::fontWithout(dejavu + "DejaVuSans.ttf", {"GSUB"}, "sans-nogsub.ttf"), Refusal::positioning, u"AV"},
        // The legacy kern table alone.
        {testfonts::fontWithout(dejavu + "DejaVuSans.ttf", {"GPOS", "GSUB"}, "sans-kern.ttf"), Refusal::kerning, u"AV"},
        // No Latin letters at all.
        {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", Refusal::missingGlyph, u""},
    };
    RunShaper shaper(lookup);
    for (const Case& c : cases) {
        const FontPtr font = lookup.fontForFile(c.file, 0, 13);
        ASSERT_TRUE(font) << c.file;
        // asciiShaping gives just a null pointer on refusal, so the reason has to come from
        // analyse.
        EXPECT_EQ(AsciiShaping::analyse(*font).refusal(), c.refusal) << c.file;
        EXPECT_EQ(font->asciiShaping(), nullptr) << c.file;
        // The emoji font lacks the letters, so there is no plain shaping to compare with.
        if (c.changed.empty()) {
            continue;
        }
        // The refusal is needed: HarfBuzz moves or replaces something here.
        const auto run = shaper.shapeWithHarfBuzz(QStringView(c.changed.data(), qsizetype(c.changed.size())), font);
        ASSERT_TRUE(run);
        double pen = 0;
        // A single run is required before glyphRuns[0] is read; several would mean that a fallback
        // font stepped in, which is not plain shaping either.
        bool nominal = run->glyphRuns.size() == 1;
        for (std::size_t i = 0; nominal && i < c.changed.size(); ++i) {
            const uint32_t glyph = font->glyphForCodePoint(c.changed[i]);
            const ShaperGlyphRun& g = run->glyphRuns[0];
            // The size check comes first because a ligature can leave fewer glyphs than
            // characters. If A advances 9 points, a plain V sits at (9, 0); kerned to 8 it fails
            // here, and the loop stops at that first difference.
            nominal = i < g.glyphs.size() && g.glyphs[i] == glyph && g.positions[i] == QPointF(pen, 0);
            pen += font->advance(glyph);
        }
        EXPECT_FALSE(nominal) << c.file;
    }
}
