/*
 * Tests whether a font can map ASCII text straight to glyphs without shaping. Small builders
 * assemble GSUB tables byte by byte, and substitutesAny says whether a default-on feature could
 * replace one of the given glyphs, or that the table is malformed. PlainTextFont::analyse is then
 * run on installed fonts and on copies with tables removed, where the same check on the real GSUB
 * table predicts the outcome. The builders do not validate their input, which lets the tests write
 * broken tables on purpose.
 */
#include "TestFonts.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/PlainTextFont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vorlith;
using OpenTypeSubstitutionCheck::Answer;
using OpenTypeSubstitutionCheck::substitutesAny;

namespace {

using Bytes = std::vector<uint8_t>;

// OpenType numbers are big-endian, so the high byte goes first. Bits above the low 16 are dropped:
// 258 becomes 1, 2.
void u16(Bytes& b, int v)
{
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
}

void u32(Bytes& b, uint32_t v)
{
    u16(b, static_cast<int>(v >> 16));
    u16(b, static_cast<int>(v & 0xFFFF));
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Coverage format 1 lists single glyphs: a format, a count, then the ids. Real tables need the ids
// in ascending order, and the caller has to supply them that way.
Bytes coverage1(std::vector<int> glyphs)
{
    Bytes b;
    u16(b, 1);
    u16(b, static_cast<int>(glyphs.size()));
    for (const int g : glyphs) {
        u16(b, g);
    }
    return b;
}

// Coverage format 2 lists ranges with both ends included.
Bytes coverage2(std::vector<std::pair<int, int>> ranges)
{
    Bytes b;
    u16(b, 2);
    u16(b, static_cast<int>(ranges.size()));
    int index = 0;
    for (const auto& [start, end] : ranges) {
        u16(b, start);
        u16(b, end);
        u16(b, index);
        // A range also stores the coverage index of its first glyph, the running total of glyphs
        // before it; after 5 to 11 the next starts at 7. The clamp keeps a reversed range such as
        // 30 to 20 from lowering the total, while its ends are still written as given.
        index += std::max(0, end - start + 1);
    }
    return b;
}

// A subtable whose coverage offset is at +2 (single, multiple, alternate, ligature substitution).
Bytes covered(int format, const Bytes& coverage)
{
    Bytes b;
    u16(b, format);
    // The coverage follows three 16-bit fields, hence offset 6.
    u16(b, 6);
    // Depending on the lookup type and format this is a glyph delta or a count; zero is valid for
    // both and means no further data is needed.
    u16(b, 0);
    append(b, coverage);
    return b;
}

// Offsets to each part, from a table of the given header size.
Bytes withParts(Bytes header, const std::vector<Bytes>& parts, std::size_t headerSize)
{
    // Offsets count from the start of the table, so headerSize must cover the bytes already in
    // header plus two for each part. With a 6-byte header and one part, that part begins at 8.
    std::size_t at = headerSize;
    for (const Bytes& p : parts) {
        u16(header, static_cast<int>(at));
        at += p.size();
    }
    for (const Bytes& p : parts) {
        append(header, p);
    }
    return header;
}

// Context format 3 gives one coverage per glyph position. With two single-glyph coverages of 6
// bytes, the header is 10 bytes and the offsets are 10 and 16.
Bytes context3(const std::vector<Bytes>& coverages)
{
    Bytes b;
    u16(b, 3);
    u16(b, static_cast<int>(coverages.size()));
    u16(b, 0);
    return withParts(b, coverages, 6 + 2 * coverages.size());
}

Bytes chained3(const std::vector<Bytes>& backtrack, const std::vector<Bytes>& input, const std::vector<Bytes>& ahead)
{
    // The format, three counts, one offset per coverage and the closing lookup count. With one
    // coverage in each sequence this is 2 + 6 + 6 + 2 = 16, so the offsets are 16, 22 and 28.
    const std::size_t header = 2 + 2 * 3 + 2 * (backtrack.size() + input.size() + ahead.size()) + 2;
    Bytes b;
    u16(b, 3);
    std::size_t at = header;
    std::vector<Bytes> all;
    // Each count stands directly before its own offsets, so the coverages are collected here and
    // appended only once the header is complete.
    for (const auto* sequence : {&backtrack, &input, &ahead}) {
        u16(b, static_cast<int>(sequence->size()));
        for (const Bytes& c : *sequence) {
            u16(b, static_cast<int>(at));
            at += c.size();
            all.push_back(c);
        }
    }
    u16(b, 0); // no sequence lookups
    for (const Bytes& c : all) {
        append(b, c);
    }
    return b;
}

Bytes extension(int format, int type, const Bytes& subtable)
{
    Bytes b;
    u16(b, format);
    u16(b, type);
    // The wrapped subtable starts after two 16-bit fields and this 32-bit offset, 8 bytes in.
    u32(b, 8);
    append(b, subtable);
    return b;
}

struct Lookup {
    int type;
    std::vector<Bytes> subtables;
};

// The tag must have exactly four characters, because bytes() writes them all and reckons with
// 6-byte records. The lookups are indices into Table::lookups and may deliberately point past its
// end.
struct Feature {
    std::string tag;
    std::vector<int> lookups;
};

struct Table {
    std::vector<Feature> features;
    std::vector<Lookup> lookups;
    std::vector<int> langSysFeatures; // the default language system's feature indices
    // Any minor version other than 0 adds the 32-bit variations offset to the header. The offset
    // is written as it stands, with no data placed there.
    int minor = 0;
    uint32_t variations = 0;

    Bytes bytes() const
    {
        // The script list takes 8 bytes: a count, a four-byte tag and an offset. The script table
        // itself takes 4, so its language system follows at offset 4 from that table's start.
        Bytes scripts;
        u16(scripts, 1);
        for (const char c : std::string("DFLT")) {
            scripts.push_back(static_cast<uint8_t>(c));
        }
        u16(scripts, 8); // the script table
        u16(scripts, 4); // its default language system
        u16(scripts, 0); // no other language systems
        u16(scripts, 0); // lookup order
        // In OpenType this value means that no feature is required.
        u16(scripts, 0xFFFF);
        u16(scripts, static_cast<int>(langSysFeatures.size()));
        for (const int f : langSysFeatures) {
            u16(scripts, f);
        }

        Bytes featureList;
        u16(featureList, static_cast<int>(features.size()));
        // Feature tables come after the count and the 6-byte records, with offsets from the start
        // of the feature list; for one feature that is 8.
        std::size_t at = 2 + 6 * features.size();
        std::vector<Bytes> featureTables;
        for (const Feature& f : features) {
            for (const char c : f.tag) {
                featureList.push_back(static_cast<uint8_t>(c));
            }
            u16(featureList, static_cast<int>(at));
            Bytes t;
            u16(t, 0);
            u16(t, static_cast<int>(f.lookups.size()));
            for (const int l : f.lookups) {
                u16(t, l);
            }
            at += t.size();
            featureTables.push_back(t);
        }
        for (const Bytes& t : featureTables) {
            append(featureList, t);
        }

        std::vector<Bytes> lookupTables;
        for (const Lookup& l : lookups) {
            Bytes t;
            u16(t, l.type);
            // The lookup flag: no glyphs are skipped.
            u16(t, 0);
            u16(t, static_cast<int>(l.subtables.size()));
            lookupTables.push_back(withParts(t, l.subtables, 6 + 2 * l.subtables.size()));
        }
        Bytes lookupList;
        u16(lookupList, static_cast<int>(lookups.size()));
        lookupList = withParts(lookupList, lookupTables, 2 + 2 * lookupTables.size());

        // Two version numbers and three offsets make 10 bytes; the variations offset adds 4.
        const std::size_t header = minor == 0 ? 10 : 14;
        Bytes b;
        u16(b, 1);
        u16(b, minor);
        // The three offsets must match the order in which the lists are appended below. A table
        // from oneLookup has 20 bytes of scripts and 14 of features, so they are 10, 30 and 44.
        u16(b, static_cast<int>(header));
        u16(b, static_cast<int>(header + scripts.size()));
        u16(b, static_cast<int>(header + scripts.size() + featureList.size()));
        if (minor != 0) {
            u32(b, variations);
        }
        append(b, scripts);
        append(b, featureList);
        append(b, lookupList);
        return b;
    }
};

// Glyphs 10..20 stand for the font's ASCII glyphs; 500 and up for others.
const std::set<uint16_t> ascii = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

Answer probe(const Table& t) { return substitutesAny(ascii, t.bytes()); }

// Wires language system to feature 0 and feature 0 to lookup 0, so the lookup is reachable and
// only its tag and content decide the answer.
Table oneLookup(const std::string& tag, Lookup lookup) { return Table{{{tag, {0}}}, {std::move(lookup)}, {0}}; }

} // namespace

TEST(OpenTypeSubstitutionCheck, defaultOnLookupsThatCoverAsciiGlyphsSubstitute)
{
    struct Case {
        const char* what;
        Table table;
        Answer answer;
    };
    // Contextual lookups count only if all their coverages meet the ASCII set. Forms the check
    // does not interpret, such as an unknown lookup type or extension format, count as
    // substituting, even when they cover only glyph 500. Broken indices, coverages or nesting give
    // malformed instead. The range 5 to 11 meets the set at 10 and 11, while 21 to 400 starts just
    // past it.
    const Case cases[] = {
        {"liga on f and i", oneLookup("liga", {4, {covered(1, coverage1({12, 15}))}}), Answer::substitutes},
        {"liga on other glyphs", oneLookup("liga", {4, {covered(1, coverage1({500, 501}))}}),
         Answer::doesNotSubstitute},
        {"smcp", oneLookup("smcp", {1, {covered(1, coverage1({12}))}}), Answer::doesNotSubstitute},
        {"ss01", oneLookup("ss01", {1, {covered(1, coverage1({12}))}}), Answer::doesNotSubstitute},
        {"cv11", oneLookup("cv11", {1, {covered(2, coverage1({12}))}}), Answer::doesNotSubstitute},
        {"ss1a is no stylistic set", oneLookup("ss1a", {1, {covered(1, coverage1({12}))}}), Answer::substitutes},
        {"range covering ascii", oneLookup("calt", {1, {covered(1, coverage2({{5, 11}}))}}), Answer::substitutes},
        {"range beside ascii", oneLookup("calt", {1, {covered(1, coverage2({{21, 400}}))}}), Answer::doesNotSubstitute},
        {"context whose second coverage is not ascii",
         oneLookup("calt", {5, {context3({coverage1({12}), coverage1({500})})}}), Answer::doesNotSubstitute},
        {"context all ascii", oneLookup("calt", {5, {context3({coverage1({12}), coverage1({13})})}}),
         Answer::substitutes},
        {"context without coverages", oneLookup("calt", {5, {context3({})}}), Answer::substitutes},
        {"context format 1", oneLookup("calt", {5, {covered(1, coverage1({14}))}}), Answer::substitutes},
        {"chained, backtrack misses", oneLookup("calt", {6, {chained3({coverage1({500})}, {coverage1({12})}, {})}}),
         Answer::doesNotSubstitute},
        {"chained, all hit",
         oneLookup("calt", {6, {chained3({coverage1({11})}, {coverage1({12})}, {coverage1({13})})}}),
         Answer::substitutes},
        {"extension to a single substitution", oneLookup("ccmp", {7, {extension(1, 1, covered(1, coverage1({16})))}}),
         Answer::substitutes},
        {"extension of another format", oneLookup("ccmp", {7, {extension(2, 1, covered(1, coverage1({500})))}}),
         Answer::substitutes},
        {"unknown lookup type", oneLookup("ccmp", {9, {covered(1, coverage1({500}))}}), Answer::substitutes},
        {"feature in no language system", Table{{{"liga", {0}}}, {{4, {covered(1, coverage1({12}))}}}, {}},
         Answer::doesNotSubstitute},
        {"feature variations", Table{{}, {}, {}, 1, 64}, Answer::substitutes},
        {"version 1.1 without variations", Table{{}, {}, {}, 1, 0}, Answer::doesNotSubstitute},
        {"feature index out of range", Table{{{"liga", {0}}}, {{4, {covered(1, coverage1({500}))}}}, {3}},
         Answer::malformed},
        {"lookup without subtables", oneLookup("liga", {4, {}}), Answer::doesNotSubstitute},
        {"coverage format 3", oneLookup("liga", {4, {covered(1, Bytes{0, 3, 0, 0})}}), Answer::malformed},
        {"range ends before it starts", oneLookup("liga", {4, {covered(1, coverage2({{30, 20}}))}}), Answer::malformed},
        {"nested extension", oneLookup("ccmp", {7, {extension(1, 7, covered(1, coverage1({12})))}}), Answer::malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe(c.table), c.answer) << c.what;
    }
    // The language system does select this feature, so the check has to follow index 4 although
    // only lookup 0 exists.
    Table badLookup{{{"liga", {4}}}, {{4, {covered(1, coverage1({500}))}}}, {0}};
    EXPECT_EQ(probe(badLookup), Answer::malformed) << "a feature naming a missing lookup";
}

TEST(OpenTypeSubstitutionCheck, shortOrTruncatedTablesAreMalformed)
{
    EXPECT_EQ(substitutesAny(ascii, Bytes{0, 1, 0}), Answer::malformed);
    EXPECT_EQ(substitutesAny(ascii, Bytes{0, 1, 0, 0, 0, 10, 0, 10, 0}), Answer::malformed) << "9 bytes";
    EXPECT_EQ(substitutesAny(ascii, Bytes{0, 1, 0, 1, 0, 14, 0, 14, 0, 14, 0, 0}), Answer::malformed)
        << "version 1.1 needs 14 bytes";
    Bytes truncated = oneLookup("liga", {4, {covered(1, coverage1({12}))}}).bytes();
    // The full table is 68 bytes and ends with a 6-byte coverage. Cutting 3 leaves its format and
    // half its count, so the damage shows only at the last step of the walk.
    truncated.resize(truncated.size() - 3);
    EXPECT_EQ(substitutesAny(ascii, truncated), Answer::malformed);
    EXPECT_TRUE(OpenTypeSubstitutionCheck::isOptionalFeature("ss20"));
    EXPECT_TRUE(OpenTypeSubstitutionCheck::isOptionalFeature("zero"));
    // A stylistic set needs two digits after "ss"; anything else is treated as on by default.
    EXPECT_FALSE(OpenTypeSubstitutionCheck::isOptionalFeature("ss1a"));
    EXPECT_FALSE(OpenTypeSubstitutionCheck::isOptionalFeature("liga"));
}

namespace {} // namespace

TEST(PlainTextFont, testFontsWithPositioningOrWithoutAsciiAreNotPlain)
{
    auto& lookup = FontLookup::shared();
    const FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);
    ASSERT_TRUE(mono->hasTable(Font::tag('G', 'P', 'O', 'S')));
    EXPECT_FALSE(PlainTextFont::analyse(mono, lookup)) << "GPOS may move glyphs";

    const FontPtr emoji = lookup.fallbackFont(*mono, U"\U0001F600");
    ASSERT_TRUE(emoji);
    EXPECT_FALSE(PlainTextFont::analyse(emoji, lookup)) << "no letters";
    // Its keycap sequences start with digit glyphs, so its GSUB substitutes them.
    const auto gsub = emoji->copyTable(Font::tag('G', 'S', 'U', 'B'));
    ASSERT_TRUE(gsub);
    // The check takes any glyph set, so the emoji font's own digit glyphs stand in for ASCII here.
    std::set<uint16_t> digits;
    for (char32_t c = '0'; c <= '9'; ++c) {
        digits.insert(static_cast<uint16_t>(emoji->glyphForCodePoint(c)));
    }
    EXPECT_EQ(substitutesAny(digits, *gsub), Answer::substitutes);
}

TEST(PlainTextFont, aFontWithoutSubstitutionsOrPositioningIsPlainWithItsOwnGlyphs)
{
    auto& lookup = FontLookup::shared();
    const FontPtr mono = lookup.fontNamed(testfonts::monoFamily, 13);
    ASSERT_TRUE(mono);
    // Dropping these tables leaves the glyph numbering alone, which is why the glyphs can be
    // compared with those of the unmodified font below.
    const std::string bare = testfonts::fontWithout(mono->file(), {"GPOS", "GSUB", "GDEF"}, "bare.ttf");
    const FontPtr font = lookup.fontForFile(bare, 0, 13);
    ASSERT_TRUE(font);
    ASSERT_FALSE(font->hasTable(Font::tag('G', 'P', 'O', 'S')));
    const auto plain = PlainTextFont::analyse(font, lookup);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->shapedFont(), font);
    // The 95 printable ASCII characters run from 0x20 to 0x7E, and the array index is the code
    // point minus 0x20.
    for (int i = 0; i < 95; ++i) {
        EXPECT_EQ(plain->glyphs()[static_cast<std::size_t>(i)], mono->glyphForCodePoint(char32_t(0x20 + i))) << i;
    }

    // Without positioning but with its own GSUB, the font is plain exactly when the probe finds
    // no default-on substitution of ASCII glyphs.
    const std::string noPositioning = testfonts::fontWithout(mono->file(), {"GPOS"}, "nogpos.ttf");
    const FontPtr withGsub = lookup.fontForFile(noPositioning, 0, 13);
    ASSERT_TRUE(withGsub);
    const auto table = withGsub->copyTable(Font::tag('G', 'S', 'U', 'B'));
    ASSERT_TRUE(table);
    std::set<uint16_t> glyphs(plain->glyphs().begin(), plain->glyphs().end());
    const Answer answer = substitutesAny(glyphs, *table);
    EXPECT_NE(answer, Answer::malformed) << "a real table parses";
    // The expected value comes from the check itself, so the test holds whichever way the
    // installed font's GSUB turns out.
    EXPECT_EQ(static_cast<bool>(PlainTextFont::analyse(withGsub, lookup)), answer == Answer::doesNotSubstitute);
}
