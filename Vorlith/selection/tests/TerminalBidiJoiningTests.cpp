/*
 * Checks how Arabic letters get their contextual presentation forms cell by cell. shapedDisplays
 * takes the cells of a paragraph and returns one entry per cell: replacement text, or nothing
 * where the cell keeps its own. The last test looks at what that shaping rests on, the joining
 * type of a code point and the tables of forms and lam-alef ligatures.
 */
#include "Vorlith/selection/tests/BidiTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::cellsOf;
using Display = std::optional<std::u32string>;
using Displays = std::vector<Display>;

constexpr char32_t beh = 0x0628, alef = 0x0627, lam = 0x0644, zwnj = 0x200C, fatha = 0x064E, tatweel = 0x0640,
                   hamza = 0x0621, alefMaksura = 0x0649;

// Wraps a code point as a replacement text. It differs from an empty Display, which says that the
// cell is not replaced at all.
Display one(char32_t c) { return std::u32string(1, c); }

TEST(TerminalBidiJoining, lettersTakeTheFormOfTheirNeighbours)
{
    struct Case {
        const char* name;
        std::u32string text;
        Displays expected;
    };
    // In "beh lam alef" the beh takes its initial form FE91, and lam and alef fuse into FEFC, the
    // ligature's final form, since beh joins onto it. The ligature sits in lam's cell and alef's
    // cell becomes a space, so the number of cells stays the same.
    const Case cases[] = {
        {"beh beh", {beh, beh}, {one(0xFE91), one(0xFE90)}},
        {"alef does not join forwards", {beh, alef, beh}, {one(0xFE91), one(0xFE8E), one(0xFE8F)}},
        {"a non-joiner breaks the join", {beh, zwnj, beh}, {one(0xFE8F), {}, one(0xFE8F)}},
        {"a mark in its own cell is transparent", {beh, fatha, beh}, {one(0xFE91), {}, one(0xFE90)}},
        {"tatweel joins both sides", {beh, tatweel, beh}, {one(0xFE91), {}, one(0xFE90)}},
        {"lam alef alone", {lam, alef}, {one(0xFEFB), U" "}},
        {"beh lam alef", {beh, lam, alef}, {one(0xFE91), one(0xFEFC), U" "}},
        {"lam alef madda after a joiner", {beh, lam, 0x0622}, {one(0xFE91), one(0xFEF6), U" "}},
        {"after the ligature a letter starts anew", {lam, alef, beh}, {one(0xFEFB), U" ", one(0xFE8F)}},
        {"hamza alone", {hamza}, {one(0xFE80)}},
        {"hamza does not join", {beh, hamza, beh}, {one(0xFE8F), one(0xFE80), one(0xFE8F)}},
        {"alef maksura medial", {beh, alefMaksura, beh}, {one(0xFE91), one(0xFBE9), one(0xFE90)}},
        {"last dual letter after a joiner is final", {0x0633, 0x0644, 0x0645}, {one(0xFEB3), one(0xFEE0), one(0xFEE2)}},
        {"latin", U"ab", {{}, {}}},
        {"hebrew", {0x05D0, 0x05D1}, {{}, {}}},
        {"syriac letters keep their text", {0x0712, 0x0712}, {{}, {}}},
        {"a space ends the join", {beh, U' ', beh}, {one(0xFE8F), {}, one(0xFE8F)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalBidi::shapedDisplays(cellsOf(c.text)), c.expected);
    }
}

TEST(TerminalBidiJoining, marksStayWithTheirLetterAndJoinsCrossSoftWraps)
{
    std::vector<TerminalBidi::Cell> cells = {
        {0, 0, 1, {beh, fatha}},
        {0, 1, 1, {beh}},
        {1, 0, 1, {lam, fatha}},
        {1, 1, 1, {alef, 0x0651}},
    };
    // The second beh ends row 0 but is medial (FE92), because the lam on row 1 still follows it.
    // The ligature keeps lam's mark first and then alef's 0651, so neither mark is lost when
    // alef's cell turns into a space.
    const Displays expected = {std::u32string{0xFE91, fatha}, one(0xFE92), std::u32string{0xFEFC, fatha, 0x0651}, U" "};
    EXPECT_EQ(TerminalBidi::shapedDisplays(cells), expected);
}

TEST(TerminalBidiJoining, joiningTypesAndPresentationFormTables)
{
    using TerminalBidi::Joining;
    EXPECT_EQ(TerminalBidi::joiningType(beh), Joining::dual);
    EXPECT_EQ(TerminalBidi::joiningType(alef), Joining::right);
    EXPECT_EQ(TerminalBidi::joiningType(0x200D), Joining::causing);
    EXPECT_EQ(TerminalBidi::joiningType(fatha), Joining::transparent) << "a mark, by its category";
    EXPECT_EQ(TerminalBidi::joiningType(0x200B), Joining::transparent) << "a format character";
    EXPECT_EQ(TerminalBidi::joiningType(U' '), Joining::none);
    EXPECT_EQ(TerminalBidi::joiningType(hamza), Joining::none);
    EXPECT_EQ(TerminalBidi::joiningType(0x10FFFF), Joining::none);
    // One past the last Unicode code point: out-of-range values must give none as well.
    EXPECT_EQ(TerminalBidi::joiningType(0x110000), Joining::none);

    const auto& forms = TerminalBidi::presentationForms();
    EXPECT_EQ(forms.size(), 76u);
    auto check = [&](char32_t letter, char32_t isolated, char32_t final, std::optional<char32_t> initial,
                     std::optional<char32_t> medial) {
        SCOPED_TRACE(static_cast<uint32_t>(letter));
        // ASSERT leaves just this lambda, before at() could throw for a missing letter; the later
        // checks still run.
        ASSERT_TRUE(forms.contains(letter));
        const auto& f = forms.at(letter);
        EXPECT_EQ(f.isolated, isolated);
        EXPECT_EQ(f.final, final);
        EXPECT_EQ(f.initial, initial);
        EXPECT_EQ(f.medial, medial);
    };
    check(beh, 0xFE8F, 0xFE90, 0xFE91, 0xFE92);
    check(alef, 0xFE8D, 0xFE8E, std::nullopt, std::nullopt);
    check(alefMaksura, 0xFEEF, 0xFEF0, 0xFBE8, 0xFBE9);
    // A letter that joins on neither side has the same isolated and final form, while 0x06D3 below
    // has a separate final form but no initial or medial one, as it joins only to the letter
    // before it.
    check(hamza, 0xFE80, 0xFE80, std::nullopt, std::nullopt);
    check(0x0677, 0xFBDD, 0xFBDD, std::nullopt, std::nullopt);
    check(0x06D3, 0xFBB0, 0xFBB1, std::nullopt, std::nullopt);
    EXPECT_FALSE(forms.contains(0x063B));
    EXPECT_FALSE(forms.contains(0x0712));
    EXPECT_EQ(TerminalBidi::lamAlefLigatures().size(), 4u);
}

} // namespace
} // namespace vorlith
