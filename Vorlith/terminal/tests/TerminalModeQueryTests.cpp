/*
 * Checks mode queries, the conformance level and saved private modes. A test changes modes by
 * sequence or directly, then either asks the terminal and compares the reply or reads its state.
 * The conformance level gates the queries, since below VT300 they get no answer, and it can also
 * switch replies between 7-bit and 8-bit controls. Save and restore work through
 * savedPrivateModes, which takes only modes of a fixed group.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::ReplyDelegate;
using testing::ReplyFixture;

std::string decrqm(int64_t mode) { return "\x1b[?" + std::to_string(mode) + "$p"; }
std::string ansiRqm(int64_t mode) { return "\x1b[" + std::to_string(mode) + "$p"; }
std::string privateAnswer(int64_t mode, int status)
{
    return "\x1b[?" + std::to_string(mode) + ";" + std::to_string(status) + "$y";
}

TEST(ModeQueries, privateModesReportTheirState)
{
    ReplyFixture f;
    // The second number is the reported status: 0 not recognised, 1 set, 2 reset, 3 permanently
    // set, 4 permanently reset.
    const std::pair<int64_t, int> defaults[] = {
        {1, 2},    {2, 1},    {8, 1},    {3, 2},    {7, 1},    {9, 2},    {10, 4},    {1034, 4}, {13, 2},
        {1001, 2}, {25, 1},   {47, 2},   {1049, 0}, {1047, 0}, {1048, 0}, {60, 4},    {117, 4},  {2027, 3},
        {2004, 2}, {1006, 2}, {1004, 2}, {1007, 1}, {5522, 0}, {1, 2},    {12345, 0},
    };
    for (const auto& [mode, status] : defaults)
        EXPECT_EQ(f.ask(decrqm(mode)), privateAnswer(mode, status)) << mode;

    f.in("\x1b[?2004h\x1b[?1h\x1b[?25l\x1b[?1006h\x1b[?1002h\x1b[?7l");
    // Setting 1002 must not make 1000 report as set too, although both select mouse tracking.
    const std::pair<int64_t, int> changed[] = {{2004, 1}, {1, 1}, {25, 2}, {1006, 1}, {1002, 1}, {1000, 2}, {7, 2}};
    for (const auto& [mode, status] : changed)
        EXPECT_EQ(f.ask(decrqm(mode)), privateAnswer(mode, status)) << mode;

    f.in("\x1b[?1049h");
    // The alternate screen entered through 1049 is visible in the answer for 47; 1049 itself stays
    // unrecognised.
    EXPECT_EQ(f.ask(decrqm(47)), privateAnswer(47, 1));
    EXPECT_EQ(f.ask(decrqm(1049)), privateAnswer(1049, 0));
}

TEST(ModeQueries, ansiModesReportTheirState)
{
    ReplyFixture f;
    f.in("\x1b[4h");
    const std::pair<int64_t, std::string> cases[] = {
        {4, "4;1"}, {13, "13;4"}, {21, "21;0"}, {0, "0;0"},   {3, "3;2"},
        {6, "6;0"}, {8, "8;1"},   {12, "12;1"}, {20, "20;2"},
    };
    for (const auto& [mode, answer] : cases)
        EXPECT_EQ(f.ask(ansiRqm(mode)), "\x1b[" + answer + "$y") << mode;
    f.terminal.cc.send8bit = true;
    // The literal is split because "\x9b4" would be read as one longer hex escape.
    EXPECT_EQ(f.ask(ansiRqm(4)), "\x9b"
                                 "4;1$y");
}

TEST(ModeQueries, anEmptyListAsksForNoMode)
{
    ReplyFixture f;
    // Called directly, since a parsed sequence without parameters arrives as [0] and would be
    // answered with "0;0". An empty list leaves the mode number out of the reply.
    f.terminal.requestMode(CsiParameters::empty(), true);
    EXPECT_EQ(f.reply(), "\x1b[;0$y");
}

TEST(ModeQueries, noAnswersBelowTheVt300Level)
{
    ReplyFixture f;
    f.in("\x1b[62\"p");
    EXPECT_EQ(f.terminal.conformance, Terminal::TerminalConformance::vt200);
    EXPECT_EQ(f.ask(decrqm(25)), "");
    EXPECT_EQ(f.ask(ansiRqm(4)), "");
    f.in("\x1b[63\"p");
    EXPECT_EQ(f.ask(decrqm(25)), privateAnswer(25, 1));
}

TEST(ConformanceLevel, setsTheLevelAndTheReplyControls)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    // As the second parameter, 1 selects 7-bit replies, while 0 and 2 both select 8-bit ones.
    f.in("\x1b[65;2\"p");
    EXPECT_EQ(t.conformance, Terminal::TerminalConformance::vt500);
    EXPECT_TRUE(t.cc.send8bit);
    f.in("\x1b[64;1\"p");
    EXPECT_EQ(t.conformance, Terminal::TerminalConformance::vt400);
    EXPECT_FALSE(t.cc.send8bit);
    f.in("\x1b[62;0\"p");
    EXPECT_TRUE(t.cc.send8bit);
    f.in("\x1b[63\"p"); // no second parameter: the controls stay
    EXPECT_TRUE(t.cc.send8bit);
    f.in("\x1b[61;2\"p"); // VT100 is always 7-bit
    EXPECT_EQ(t.conformance, Terminal::TerminalConformance::vt100);
    EXPECT_FALSE(t.cc.send8bit);
}

TEST(ModeQueries, unknownPFunctionsChangeNothing)
{
    ReplyFixture f;
    const auto level = f.terminal.conformance;
    EXPECT_EQ(f.ask("\x1b[5%p"), "");
    EXPECT_EQ(f.terminal.conformance, level);
}

TEST(SavedModes, saveAndRestoreTheSavableGroup)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    f.in("\x1b[?2004h\x1b[?2004s\x1b[?2004l");
    EXPECT_FALSE(t.modes.bracketedPasteMode);
    f.in("\x1b[?2004r");
    EXPECT_TRUE(t.modes.bracketedPasteMode);
    f.in("\x1b[?2004l\x1b[?2004r"); // the entry stays after a restore
    EXPECT_TRUE(t.modes.bracketedPasteMode);

    // Several modes in one list; reported-only modes too.
    f.in("\x1b[?7l\x1b[?67h\x1b[?18h\x1b[?7;67;18s\x1b[?7h\x1b[?67l\x1b[?18l\x1b[?7;67;18r");
    EXPECT_FALSE(t.modes.wraparound);
    EXPECT_TRUE(t.modes.backarrowKeyMode);
    EXPECT_TRUE(t.reportedOnly->decModes.contains(18));
    EXPECT_EQ(t.savedPrivateModes.size(), 4u);
}

TEST(SavedModes, restoringAnUnsavedModeAppliesItsDefault)
{
    TerminalOptions options = testing::smallOptions(80, 24);
    options.initialBidiArrowKeySwap = true;
    ReplyFixture f(options);
    Terminal& t = f.terminal;
    f.in("\x1b[?7l\x1b[?7r");
    EXPECT_TRUE(t.modes.wraparound);
    f.in("\x1b[?2004h\x1b[?2004r");
    EXPECT_FALSE(t.modes.bracketedPasteMode);
    // Now differs from the option, so the restore must fetch the default from the options and not
    // from a fixed value.
    t.modes.bidiArrowKeySwap = false;
    f.in("\x1b[?1243r");
    EXPECT_TRUE(t.modes.bidiArrowKeySwap);
}

TEST(SavedModes, modesOutsideTheGroupAreNeitherSavedNorRestored)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    // Mode 1 is on when the save is attempted; had it been stored, the restore below would switch
    // it on again.
    f.in("\x1b[?1h\x1b[?1;60;2027s");
    EXPECT_TRUE(t.savedPrivateModes.empty());
    f.in("\x1b[?1l\x1b[?1r");
    EXPECT_FALSE(t.modes.applicationCursor);
    f.in("\x1b[?s\x1b[?r"); // the parser delivers [0]: nothing
    EXPECT_TRUE(t.savedPrivateModes.empty());
}

} // namespace
} // namespace vorlith
