/*
 * Pins down the exact values that small shared types expose: the bytes of key sequences, the raw
 * numbers of an enum, field-wise equality and the debug text of a line. Each test builds its
 * values directly and needs no parser or terminal. A change to one of these constants or formats
 * shows up here as a plain mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "Vorlith/parser/CC.h"
#include "Vorlith/parser/EscapeSequences.h"
#include "Vorlith/parser/Line.h"
#include "Vorlith/parser/TerminalPixelGeometry.h"
#include "Vorlith/parser/TerminalVisibility.h"

using namespace vorlith;

namespace {
std::string text(EscapeSequences::Bytes bytes) { return std::string(bytes.begin(), bytes.end()); }
} // namespace

TEST(EscapeSequencesTest, keySequencesHaveTheirBytes)
{
    using namespace EscapeSequences;
    EXPECT_EQ(text(lineFeedByte), "\n");
    EXPECT_EQ(text(carriageReturnByte), "\r");
    EXPECT_EQ(text(escapeByte), "\x1b");
    EXPECT_EQ(text(deleteByte), "\x7f");
    EXPECT_EQ(text(tabByte), "\t");
    EXPECT_EQ(text(deleteKey), "\x1b[3~");
    EXPECT_EQ(text(upApplication), "\x1bOA");
    EXPECT_EQ(text(upNormal), "\x1b[A");
    EXPECT_EQ(text(downApplication), "\x1bOB");
    EXPECT_EQ(text(leftNormal), "\x1b[D");
    EXPECT_EQ(text(rightApplication), "\x1bOC");
    EXPECT_EQ(text(homeApplication), "\x1bOH");
    EXPECT_EQ(text(endNormal), "\x1b[F");
    EXPECT_EQ(text(backTab), "\x1b[Z");
    EXPECT_EQ(text(pageUp), "\x1b[5~");
    EXPECT_EQ(text(pageDown), "\x1b[6~");
    EXPECT_EQ(text(insertKey), "\x1b[2~");
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x1bb"
    // would be one escape, not ESC and then b. The f below needs the same split.
    EXPECT_EQ(text(wordLeft), "\x1b"
                              "b");
    EXPECT_EQ(text(wordRight), "\x1b"
                               "f");
    EXPECT_EQ(text(controlLeft), "\x1b[1;5D");
    EXPECT_EQ(text(controlRight), "\x1b[1;5C");
    EXPECT_EQ(text(bracketedPasteStart), "\x1b[200~");
    EXPECT_EQ(text(bracketedPasteEnd), "\x1b[201~");

    // F1 to F4 use ESC O; the rest use numbered sequences whose numbers skip 16 and 22.
    const char* const keys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
    // Stops the test on a wrong size, since the loop below indexes twelve entries.
    ASSERT_EQ(functionKeys.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(text(functionKeys[k]), keys[k]) << "F" << k + 1;
    }
}

TEST(SharedValuesTest, visibilityHasOnlyItsTwoRawValues)
{
    EXPECT_EQ(terminalVisibilityFromRaw(1), TerminalVisibility::potentiallyVisible);
    EXPECT_EQ(terminalVisibilityFromRaw(2), TerminalVisibility::notVisible);
    EXPECT_EQ(terminalVisibilityFromRaw(0), std::nullopt);
    EXPECT_EQ(terminalVisibilityFromRaw(3), std::nullopt);
    EXPECT_EQ(rawValue(TerminalVisibility::notVisible), 2);
}

TEST(SharedValuesTest, smallValuesCompareByEveryField)
{
    EXPECT_FALSE(CC{}.send8bit);
    EXPECT_EQ((TerminalPixelGeometry{25, 80, 8, 16}), (TerminalPixelGeometry{25, 80, 8, 16}));
    // Differs in the last field alone, so an equality that left that field out would fail here.
    EXPECT_NE((TerminalPixelGeometry{25, 80, 8, 16}), (TerminalPixelGeometry{25, 80, 8, 17}));
}

TEST(LineTest, debugDescriptionListsTheFragments)
{
    Line empty;
    EXPECT_EQ(empty.debugDescription(), "[]");

    Line line;
    line.fragments = {{"ab", 0, 0, 2}, {"cd", 1, 0, 2}};
    line.length = 4;
    // The first number counts the fragments and the second is the length field, hence 2/4. An
    // empty line has no such prefix.
    EXPECT_EQ(line.debugDescription(), "2/4: [ab][cd]");

    Line withBreak;
    withBreak.fragments = {{"x", 0, 0, 1}, {"\n", 0, -1, 1}, {std::nullopt, 1, 0, 0}};
    withBreak.length = 2;
    // A newline prints as a backslash and n, and a fragment without text prints as an empty pair
    // of brackets that still counts, giving 3.
    EXPECT_EQ(withBreak.debugDescription(), "3/2: [x][\\n][]");
}
