/*
 * Checks the Unicode layer from the bottom up: range search, the property lookups, the shape of
 * the generated tables, UTF-8 decoding, and the two ways of finding grapheme clusters. Most tests
 * run a table of inputs with expected results, chosen at the edges of ranges or for one rule each.
 * The table checks matter to the rest, since the range search gives right answers only on sorted
 * ranges that do not overlap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vorlith/unicode/GraphemeSegmenter.h"
#include "Vorlith/unicode/Unicode.h"
#include "Vorlith/unicode/UnicodeProperties.h"
#include "Vorlith/unicode/UnicodeTables.h"
#include "Vorlith/unicode/UnicodeUtil.h"

using namespace vorlith;
using UnicodeProperties::WidthClass;
namespace GP = UnicodeProperties::GraphemeProperty;

namespace {

// Writes a code point for failure messages. The cast makes the stream print a number, since a
// narrow stream does not accept char32_t in C++20.
std::string hex(char32_t c)
{
    std::ostringstream s;
    s << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c);
    return s.str();
}

} // namespace

TEST(UnicodeUtilTest, isInRangesFindsBothEndsAndNothingOutside)
{
    // With a single range the last index is 0, the smallest table the search accepts.
    const UnicodeUtil::LH one[] = {{0x300, 0x36F}};
    EXPECT_TRUE(UnicodeUtil::isInRanges(0x300, one, 0));
    EXPECT_TRUE(UnicodeUtil::isInRanges(0x36F, one, 0));
    EXPECT_FALSE(UnicodeUtil::isInRanges(0x2FF, one, 0));
    EXPECT_FALSE(UnicodeUtil::isInRanges(0x370, one, 0));

    // Has a range of one value and gaps between all ranges. For 0x42 the search tries entries 1, 2
    // and 3, then narrows to nothing and reports false. 0x0F and 0x200 lie outside the whole table
    // and are refused before the search starts.
    const UnicodeUtil::LH many[] = {{0x10, 0x10}, {0x20, 0x2F}, {0x40, 0x41}, {0x100, 0x1FF}};
    struct Case {
        std::uint32_t c;
        bool in;
    };
    for (const Case& k : {Case{0x0F, false}, Case{0x10, true}, Case{0x11, false}, Case{0x1F, false}, Case{0x25, true},
                          Case{0x30, false}, Case{0x41, true}, Case{0x42, false}, Case{0x100, true}, Case{0x1FF, true},
                          Case{0x200, false}}) {
        EXPECT_EQ(UnicodeUtil::isInRanges(k.c, many, 3), k.in) << hex(k.c);
    }
    // A shorter last index searches only the front of the table.
    EXPECT_FALSE(UnicodeUtil::isInRanges(0x100, many, 2));
    EXPECT_TRUE(UnicodeUtil::isInRanges(0x100, std::span<const UnicodeUtil::LH>(many)));
    // The span overload has to accept an empty table, which the pointer overload must not be
    // given.
    EXPECT_FALSE(UnicodeUtil::isInRanges(0x100, std::span<const UnicodeUtil::LH>()));
}

TEST(UnicodeUtilTest, textPresentationEmojiIsOneEmojiScalarWithoutEmojiPresentation)
{
    struct Case {
        const char* utf8;
        bool expected;
    };
    // Rows fail for different reasons: more than one scalar, a value up to U+00FF, a scalar
    // missing from the table, or bytes that do not decode.
    const Case cases[] = {
        {"\u2764", true},        // heavy black heart
        {"\u2764\uFE0F", false}, // with the emoji selector: two scalars
        {"\U0001F600", false},   // emoji presentation by default
        {"1", false},            // Emoji, but not above U+00FF
        {"\u00A9", false},
        {"\u263A", true},
        {"A", false},
        {"\u4E00", false},
        {"", false},
        {"\xE2\x9D", false},     // cut-off UTF-8
        {"\xED\xA0\x80", false}, // a surrogate
    };
    for (const Case& k : cases) {
        EXPECT_EQ(UnicodeUtil::isTextPresentationEmoji(std::string_view(k.utf8)), k.expected) << k.utf8;
    }
    const char32_t heart[] = {0x2764};
    const char32_t heartEmoji[] = {0x2764, 0xFE0F};
    EXPECT_TRUE(UnicodeUtil::isTextPresentationEmoji(std::span<const char32_t>(heart)));
    EXPECT_FALSE(UnicodeUtil::isTextPresentationEmoji(std::span<const char32_t>(heartEmoji)));
}

// The lookup packs four classes into a byte. For U+231A the high part 0x23 picks the block, 0x1A
// >> 2 = 6 picks the byte, and the low two bits, 2, select the pair at shift 4.
TEST(UnicodePropertiesTest, widthClassesFollowUnicode17)
{
    struct Case {
        char32_t c;
        WidthClass expected;
    };
    // Several rows sit on either side of a change, such as U+115F and U+1160, where jamo go from
    // wide to zero width. U+0903 is a spacing mark and still takes no column. 0x110000 is past the
    // last scalar and is answered without reading the tables.
    const Case cases[] = {
        {0x0000, WidthClass::zeroWidth},
        {0x0001, WidthClass::notPrintable},
        {0x001F, WidthClass::notPrintable},
        {0x0020, WidthClass::single},
        {0x0041, WidthClass::single},
        {0x007F, WidthClass::notPrintable},
        {0x0085, WidthClass::notPrintable},
        {0x009F, WidthClass::notPrintable},
        {0x00A0, WidthClass::single},
        {0x00AD, WidthClass::single},
        {0x00E9, WidthClass::single},
        {0x0301, WidthClass::zeroWidth},
        {0x0483, WidthClass::zeroWidth},
        {0x0903, WidthClass::zeroWidth},
        {0x1100, WidthClass::wide},
        {0x115F, WidthClass::wide},
        {0x1160, WidthClass::zeroWidth},
        {0x11FF, WidthClass::zeroWidth},
        {0x200B, WidthClass::zeroWidth},
        {0x200D, WidthClass::zeroWidth},
        {0x2028, WidthClass::zeroWidth},
        {0x231A, WidthClass::wide},
        {0x2764, WidthClass::single},
        {0x3000, WidthClass::wide},
        {0x4E00, WidthClass::wide},
        {0xAC00, WidthClass::wide},
        {0xD7B0, WidthClass::zeroWidth},
        {0xE000, WidthClass::single},
        {0xFE0F, WidthClass::zeroWidth},
        {0xFF21, WidthClass::wide},
        {0xFF61, WidthClass::single},
        {0x1F1E6, WidthClass::wide},
        {0x1F3FB, WidthClass::wide},
        {0x1F600, WidthClass::wide},
        {0x20000, WidthClass::wide},
        {0x3FFFD, WidthClass::wide},
        {0xE0001, WidthClass::zeroWidth},
        {0xE007F, WidthClass::zeroWidth},
        {0xE0100, WidthClass::zeroWidth},
        {0x10FFFF, WidthClass::single},
        {0x110000, WidthClass::notPrintable},
        // Unicode 16.0 and 17.0 additions and changes (the trigrams became wide in 16.0).
        {0x2630, WidthClass::wide},
        {0x1FAE9, WidthClass::wide},
        {0x1FAEA, WidthClass::wide},
        {0x1F6D8, WidthClass::wide},
        {0x1FAEF, WidthClass::wide},
        {0x18D80, WidthClass::wide},
        {0x1ACF, WidthClass::zeroWidth},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(UnicodeProperties::widthClass(k.c), k.expected) << hex(k.c);
    }
}

TEST(UnicodePropertiesTest, graphemePropertyBytesCarryBreakAndConjunctClasses)
{
    struct Case {
        char32_t c;
        std::uint8_t expected;
    };
    // The numbers are sums of the property bits: 208 is 0xC0 for the conjunct extend class plus
    // 0x10 for extend, and 144 is 0x80 for a linker plus 0x10. The values 1 to 6 are kinds in the
    // low three bits. A regional indicator has 0 here because it is recognised by its range
    // instead.
    const Case cases[] = {
        {0x0041, 0},
        {0x0300, 208},
        {0x200D, 208},
        {0x094D, 144},
        {0x0915, 64},
        {0x093F, 32},
        {0x0600, 8},
        {0x200C, 16},
        {0x1100, 1},
        {0x1160, 2},
        {0x11A8, 3},
        {0xAC00, 4},
        {0xAC01, 5},
        {0x000D, 6},
        {0x000A, 6},
        {0x0085, 6},
        {0x1F3FB, 208},
        {0x1F1E6, 0},
        {0x4E00, 0},
        {0x110000, 0},
        // Myanmar consonants became Indic conjunct consonants in 17.0.
        {0x1000, 64},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(UnicodeProperties::graphemeProperty(k.c), k.expected) << hex(k.c);
    }
}

// The rule reads bit 8 * previous + next of a mask. L then V is bit 10, which is set; L then T is
// bit 11, which is not. The order of the pair therefore matters: V then T joins, T then V does
// not.
TEST(UnicodePropertiesTest, hangulPairRuleJoinsOnlyTheAllowedPairs)
{
    using UnicodeProperties::hangulPairJoins;
    EXPECT_TRUE(hangulPairJoins(GP::hangulL, GP::hangulL));
    EXPECT_TRUE(hangulPairJoins(GP::hangulL, GP::hangulV));
    EXPECT_TRUE(hangulPairJoins(GP::hangulL, GP::hangulLV));
    EXPECT_TRUE(hangulPairJoins(GP::hangulL, GP::hangulLVT));
    EXPECT_TRUE(hangulPairJoins(GP::hangulV, GP::hangulT));
    EXPECT_TRUE(hangulPairJoins(GP::hangulLV, GP::hangulV));
    EXPECT_TRUE(hangulPairJoins(GP::hangulLVT, GP::hangulT));
    EXPECT_FALSE(hangulPairJoins(GP::hangulL, GP::hangulT));
    EXPECT_FALSE(hangulPairJoins(GP::hangulV, GP::hangulL));
    EXPECT_FALSE(hangulPairJoins(GP::hangulT, GP::hangulV));
    EXPECT_FALSE(hangulPairJoins(GP::hangulLVT, GP::hangulV));
    // Kind 0 is no Hangul at all, so it must not join even with L.
    EXPECT_FALSE(hangulPairJoins(0, GP::hangulL));
}

TEST(UnicodePropertiesTest, rangeTablesAnswerTheirProperties)
{
    using namespace UnicodeProperties;
    EXPECT_TRUE(isSpacingCombiningMark(0x0903));
    EXPECT_TRUE(isSpacingCombiningMark(0x093E));
    EXPECT_FALSE(isSpacingCombiningMark(0x0300));
    EXPECT_TRUE(isVirama(0x094D));
    EXPECT_TRUE(isVirama(0x1612F));
    EXPECT_FALSE(isVirama(0x0915));
    EXPECT_TRUE(hasEmojiVariationSequences(0x0023));
    EXPECT_TRUE(hasEmojiVariationSequences(0x231A));
    EXPECT_TRUE(hasEmojiVariationSequences(0x2764));
    EXPECT_FALSE(hasEmojiVariationSequences(0x1F600));
    EXPECT_FALSE(hasEmojiVariationSequences(0x0041));
    EXPECT_TRUE(isEmojiModifierBase(0x261D));
    EXPECT_TRUE(isEmojiModifierBase(0x1FAF8));
    EXPECT_FALSE(isEmojiModifierBase(0x1F600));
    EXPECT_TRUE(isExtendedPictographic(0x00A9));
    EXPECT_TRUE(isExtendedPictographic(0x1F600));
    EXPECT_TRUE(isExtendedPictographic(0x1FAEA));
    EXPECT_FALSE(isExtendedPictographic(0x0041));
    // 17.0 took Extended_Pictographic from symbols such as U+2605 (black star).
    EXPECT_FALSE(isExtendedPictographic(0x2605));
    EXPECT_TRUE(isTextPresentationEmoji(0x2764));
    EXPECT_FALSE(isTextPresentationEmoji(0x1F600));
    // The refused values lie next to or near the ranges: U+1F200 directly follows the last
    // regional indicator, and U+1F3FA directly precedes the first modifier.
    EXPECT_TRUE(isRegionalIndicator(0x1F1E6));
    EXPECT_FALSE(isRegionalIndicator(0x1F200));
    EXPECT_TRUE(isEmojiModifier(0x1F3FF));
    EXPECT_FALSE(isEmojiModifier(0x1F3FA));
}

// isInRanges halves the table by comparing with hi and lo, so a misplaced or overlapping range
// could hide code points that the table contains.
TEST(UnicodeTablesTest, rangeTablesAreSortedAndDisjoint)
{
    struct Table {
        const char* name;
        const UnicodeUtil::LH* ranges;
        int count;
    };
    using namespace UnicodeTables;
    const Table tables[] = {
        {"spacingCombiningMarks", spacingCombiningMarks, spacingCombiningMarksCount},
        {"viramas", viramas, viramasCount},
        {"emojiVariationBases", emojiVariationBases, emojiVariationBasesCount},
        {"emojiModifierBases", emojiModifierBases, emojiModifierBasesCount},
        {"extendedPictographic", extendedPictographic, extendedPictographicCount},
        {"textPresentationEmoji", textPresentationEmoji, textPresentationEmojiCount},
    };
    for (const Table& t : tables) {
        // An empty table would break the search, which reads the first entry before anything else.
        ASSERT_GT(t.count, 0) << t.name;
        for (int i = 0; i < t.count; ++i) {
            EXPECT_LE(t.ranges[i].lo, t.ranges[i].hi) << t.name << " " << i;
            if (i > 0) {
                // Strictly less forbids a shared end point, but ranges may touch, with one
                // starting right after the other ends.
                EXPECT_LT(t.ranges[i - 1].hi, t.ranges[i].lo) << t.name << " " << i;
            }
        }
    }
    // These entries carry a joining type as well, so they are not of the common range type and
    // need their own loop.
    for (int i = 1; i < joiningRangeCount; ++i) {
        EXPECT_LT(joiningRanges[i - 1].hi, joiningRanges[i].lo) << i;
    }
}

TEST(UnicodeTablesTest, mirrorPairsGoBothWays)
{
    using namespace UnicodeTables;
    ASSERT_EQ(mirrorPairCount, 428);
    // Returns the first match, or 0 when the code point has no mirror.
    auto find = [](std::uint32_t from) -> std::uint32_t {
        for (int i = 0; i < mirrorPairCount; ++i) {
            if (mirrorPairs[i].from == from) {
                return mirrorPairs[i].to;
            }
        }
        return 0;
    };
    EXPECT_EQ(find(0x28), 0x29u);
    EXPECT_EQ(find(0x29), 0x28u);
    EXPECT_EQ(find(0xFF62), 0xFF63u);
    EXPECT_EQ(find(0x41), 0u);
    // Looking up each target must lead back to its source. An entry without its reverse would give
    // 0 and fail, and so would one of two sources that share a target.
    for (int i = 0; i < mirrorPairCount; ++i) {
        EXPECT_EQ(find(mirrorPairs[i].to), mirrorPairs[i].from) << i;
    }
}

TEST(UnicodeTablesTest, joiningRangesHoldArabicShapingTypes)
{
    using namespace UnicodeTables;
    // Scans in table order and gives none for a code point in no range, so none can mean that the
    // table leaves the character out.
    auto type = [](std::uint32_t c) {
        for (int i = 0; i < joiningRangeCount; ++i) {
            if (c >= joiningRanges[i].lo && c <= joiningRanges[i].hi) {
                return joiningRanges[i].type;
            }
        }
        return JoiningType::none;
    };
    EXPECT_EQ(type(0x0628), JoiningType::dual);  // beh
    EXPECT_EQ(type(0x0627), JoiningType::right); // alef
    EXPECT_EQ(type(0x0640), JoiningType::causing);
    EXPECT_EQ(type(0x200D), JoiningType::causing);
    EXPECT_EQ(type(0xA872), JoiningType::left);
    EXPECT_EQ(type(0x070F), JoiningType::transparent);
    EXPECT_EQ(type(0x064B), JoiningType::none); // a mark: left to the general category
    EXPECT_EQ(type(0x0041), JoiningType::none);
    // Data later than 16.0.
    EXPECT_EQ(type(0x088F), JoiningType::dual);
    EXPECT_EQ(type(0x10EC2), JoiningType::right);
    EXPECT_EQ(type(0x10EC3), JoiningType::dual);
}

TEST(UnicodePropertiesTest, utf8LeadClassesAndDecoding)
{
    using namespace UnicodeProperties;
    // The values around each change of class are checked. 0xC1 could only start an overlong form
    // and 0xF5 only a value above U+10FFFF, so both are invalid as lead bytes.
    EXPECT_EQ(utf8LeadClasses[0x00], 0xF0);
    EXPECT_EQ(utf8LeadClasses[0x7F], 0xF0);
    EXPECT_EQ(utf8LeadClasses[0x80], 0xF1);
    EXPECT_EQ(utf8LeadClasses[0xC1], 0xF1);
    EXPECT_EQ(utf8LeadClasses[0xC2], 0x02);
    EXPECT_EQ(utf8LeadClasses[0xE0], 0x13);
    EXPECT_EQ(utf8LeadClasses[0xE1], 0x03);
    EXPECT_EQ(utf8LeadClasses[0xED], 0x23);
    EXPECT_EQ(utf8LeadClasses[0xEE], 0x03);
    EXPECT_EQ(utf8LeadClasses[0xF0], 0x34);
    EXPECT_EQ(utf8LeadClasses[0xF3], 0x04);
    EXPECT_EQ(utf8LeadClasses[0xF4], 0x44);
    EXPECT_EQ(utf8LeadClasses[0xF5], 0xF1);
    EXPECT_EQ(utf8LeadClasses[0xFF], 0xF1);

    struct Case {
        std::string_view bytes;
        std::size_t length;
        char32_t scalar;
    };
    // For C3 A9 the lead gives 3 and the next byte 0x29, so the value is 3 * 64 + 41 = 0xE9; the x
    // after it is left unread. F4 90 80 80 has well-formed bytes but comes to 0x110000 and is
    // refused by the final range check.
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9x", 2, 0xE9},
        {"\xE2\x9D\xA4", 3, 0x2764},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC0\x80", 0, 0},         // overlong
        {"\xE0\x80\x80", 0, 0},     // overlong
        {"\xED\xA0\x80", 0, 0},     // surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // above U+10FFFF
        {"\xC3", 0, 0},             // cut off
        {"\xC3\x41", 0, 0},         // bad continuation
        {"\x80", 0, 0},
    };
    for (const Case& k : cases) {
        char32_t scalar = 0;
        EXPECT_EQ(decodeUtf8(k.bytes, scalar), k.length) << k.bytes;
        // On failure the decoder does not write the scalar, so it is compared only after a
        // success.
        if (k.length != 0) {
            EXPECT_EQ(scalar, k.scalar);
        }
    }
}

TEST(GraphemeSegmenterTest, clustersOfTheCasesThePrintPathAsksAbout)
{
    struct Case {
        std::vector<char32_t> text;
        std::size_t clusters;
    };
    // The joiner alone does not bind what follows: between two letters the text breaks after it,
    // while between two pictographs it does not. Likewise two consonants join only with a linker
    // between them, and a joiner after that linker does not undo it.
    const Case cases[] = {
        {{U'e', 0x0301}, 1},
        {{0x00E9, 0x200D, 0x00E9}, 2},         // the joiner stays with the first letter
        {{0x1F1E6, 0x1F1E8}, 1},               // a flag
        {{0x1F1E6, 0x1F1E8, 0x1F1E6}, 2},      // a flag and a lone indicator
        {{0x1F468, 0x200D, 0x1F469}, 1},       // an emoji sequence
        {{0x1F44B, 0x1F3FD}, 1},               // emoji with a modifier
        {{0x0915, 0x094D, 0x0924}, 1},         // an Indic conjunct
        {{0x0915, 0x094D, 0x200D, 0x0924}, 1}, // with a joiner inside
        {{0x0915, 0x0924}, 2},
        {{0x1100, 0x1161, 0x11A8}, 1}, // Hangul L V T
        {{0x11A8, 0x1100}, 2},
        {{U'\r', U'\n'}, 1},
        {{U'\n', U'\r'}, 2},
        {{0x0600, U'1'}, 1}, // prepend
        {{0x2764, 0xFE0F}, 1},
        {{}, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(GraphemeSegmenter::countClusters(k.text), k.clusters) << testing::PrintToString(k.text);
        // Also covers the empty text, which has 0 clusters and so is not a single one.
        EXPECT_EQ(GraphemeSegmenter::isSingleCluster(k.text), k.clusters == 1);
    }
}

// Each line alternates marks and hexadecimal code points, with a division sign for a break and a
// multiplication sign for none. A break, 0020, no break, 0308, break, 0020, break gives the
// expected boundaries 2 and 3.
TEST(GraphemeSegmenterTest, passesTheUnicodeConformanceCases)
{
    static const char* const lines[] = {
#include "GraphemeBreakTestData.inc"
    };
    // Without this, an empty data file would let the test pass with nothing checked.
    ASSERT_GT(std::size(lines), 1000u);
    for (const char* line : lines) {
        std::istringstream in(line);
        std::vector<char32_t> text;
        std::vector<std::size_t> expected; // boundaries after the first cluster start
        std::string token;
        while (in >> token) {
            if (token == "\xC3\xB7") { // ÷
                // The mark at the start of a line is skipped because nextBoundary never returns
                // the start of the text.
                if (!text.empty()) {
                    expected.push_back(text.size());
                }
            } else if (token != "\xC3\x97") { // ×
                text.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
            }
        }
        std::vector<std::size_t> actual;
        // Each result is the next start, as a caller walking through a text would do it.
        for (std::size_t i = 0; i < text.size();) {
            i = GraphemeSegmenter::nextBoundary(text, i);
            actual.push_back(i);
        }
        EXPECT_EQ(actual, expected) << line;
    }
}

TEST(Utf8Test, scalarsOfATextReplaceEachByteThatStartsNoScalar)
{
    struct Case {
        std::string_view bytes;
        std::vector<uint32_t> scalars;
    };
    // After a failure only one byte is dropped and decoding resumes at the next. ED A0 80
    // therefore gives three replacements: the surrogate fails at its lead, and the two bytes left
    // cannot start a scalar. In the last row the A survives because the broken lead does not
    // swallow it.
    const Case cases[] = {
        {"", {}},
        {"a\xC3\xA9", {'a', 0xE9}},
        {"\xF0\x9F\x98\x80x", {0x1F600, 'x'}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},             // cut off
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},             // overlong
        {"\xF5\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xC3\x41\xC3\xA9", {0xFFFD, 'A', 0xE9}}, // bad continuation, then a good scalar
    };
    for (const Case& k : cases) {
        EXPECT_EQ(utf8Scalars(k.bytes), k.scalars) << k.bytes;
        std::vector<uint32_t> streamed;
        // The streaming form must give the same scalars as the one that builds a vector.
        forEachUtf8Scalar(k.bytes, [&](uint32_t s) { streamed.push_back(s); });
        EXPECT_EQ(streamed, k.scalars) << k.bytes;
    }
}

TEST(UnicodeTest, firstGraphemeClusterTakesTheLeadingClusterOnEveryCallAndThread)
{
    using Scalars = std::vector<uint32_t>;
    const std::vector<std::pair<Scalars, Scalars>> cases = {
        {{}, {}},
        {{'a'}, {'a'}},
        {{'a', 'b'}, {'a'}},
        {{'e', 0x301, 'x'}, {'e', 0x301}},                             // combining acute
        {{0x1F44D, 0x1F3FD, 'a'}, {0x1F44D, 0x1F3FD}},                 // thumbs up, skin tone
        {{0x1F1EB, 0x1F1F7, 0x1F1E9, 0x1F1EA}, {0x1F1EB, 0x1F1F7}},    // two flags
        {{0x1F468, 0x200D, 0x1F469, '!'}, {0x1F468, 0x200D, 0x1F469}}, // a ZWJ sequence
        {{'\r', '\n', 'a'}, {'\r', '\n'}},
        {{0xD800, 0x301}, {0xD800, 0x301}}, // a surrogate stands as U+FFFD, which takes the mark
    };
    // Repeated rounds reuse the thread's one break iterator, so a text left from an earlier case
    // must not affect the next.
    auto check = [&] {
        for (int round = 0; round < 3; ++round) {
            for (const auto& [in, want] : cases) {
                EXPECT_EQ(firstGraphemeCluster(in), want) << in.size() << " scalars, round " << round;
            }
        }
    };
    check();
    // The new thread has no iterator yet and must open its own. It starts after the first check
    // has finished, so the two do not overlap.
    std::thread other(check);
    other.join();
}
