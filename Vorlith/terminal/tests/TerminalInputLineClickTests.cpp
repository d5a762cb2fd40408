/*
 * Checks how a mouse click on the shell's input line turns into key presses or a mouse report. The
 * tests feed OSC 133 marks to a 20x5 terminal: A starts a prompt and carries the click options, B
 * ends the prompt and arms the input, C submits it. The click then goes through
 * handleSemanticPromptClick or handleSemanticPromptRelease, and the bytes that reach the recording
 * host are compared. The marks come first, because prompt, click mode and cursor position decide
 * the answer.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;

std::string osc133(const std::string& text) { return "\x1b]133;" + text + "\x07"; }

std::string repeat(const std::string& step, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += step;
    return s;
}

const SemanticPromptClickModifiers noModifiers{};
const SemanticPromptPointerSnapshot plainClick{false, false, false, 1, true};

struct ClickCase {
    const char* name;
    std::string bytes; // fed to a fresh 20x5 terminal
    // Zero-based, while mouse reports in `sent` count columns from 1: a click on column 4 is
    // reported as 5.
    int64_t col;
    int64_t row;      // absolute
    std::string sent; // empty: the click is not handled
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickTable : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTable, sendsTheKeysThatMoveTheShellCursor)
{
    const ClickCase& c = GetParam();
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(20, 5)};
    feed(t, c.bytes);
    const bool handled = t.handleSemanticPromptClick(c.col, c.row, noModifiers);
    // `sent` drives both checks, so an empty string demands a false result as well as silence.
    EXPECT_EQ(handled, !c.sent.empty());
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), c.sent);
}

// The prompt takes columns 0 and 1, hello columns 2 to 6, and the cursor waits on column 7. A
// click on column 3 therefore needs 7 - 3 = 4 left keys.
const std::string armed = osc133("A;cl=line") + "$ " + osc133("B") + "hello";
// Puts ab at columns 2 and 3 of row 0, cd at columns 0 and 1 of row 1, and the cursor behind d.
// Going back to b passes d, c, the line break and b itself, hence four left keys with cl=m.
std::string twoLines(const std::string& options) { return osc133("A;" + options) + "$ " + osc133("B") + "ab\r\ncd"; }

// With cl=w the click on b sends two lefts to column 0, one up, and one right counted from the
// input's start at column 2. A wide character costs one key, whichever half is clicked.
// click_events=1 counts rows from 1, so row 2 is reported as 3. click_events=2 gives the distance
// from the latest prompt's row: 1 below a prompt on row 0, but 0 on the row of a secondary prompt.
INSTANTIATE_TEST_SUITE_P(
    InputLine, ClickTable,
    ::testing::Values(
        ClickCase{"leftWithinTheLine", armed, 3, 0, repeat("\x1b[D", 4)},
        ClickCase{"rightWithinTheLine", armed + "\x1b[5D", 5, 0, repeat("\x1b[C", 3)},
        ClickCase{"onTheCursorCell", armed, 7, 0, ""},
        ClickCase{"applicationCursorKeys", "\x1b[?1h" + armed, 6, 0, "\x1bOD"},
        ClickCase{"specialKeys", osc133("A;cl=m;special_key=1") + "$ " + osc133("B") + "abc\x1b[3D", 4, 0,
                  "\x1b[1u\x1b[1u"},
        ClickCase{"specialKeysLeft", osc133("A;cl=m;special_key=1") + "$ " + osc133("B") + "abc", 3, 0,
                  "\x1b[1;1u\x1b[1;1u"},
        ClickCase{"rightHalfOfAWideCharacter", armed.substr(0, armed.size() - 5) + "\xe6\x97\xa5", 3, 0, "\x1b[D"},
        ClickCase{"emptyCommandLine", osc133("A;cl=line") + "$ " + osc133("B"), 2, 0, ""},
        ClickCase{"promptNotArmed", osc133("A;cl=line") + "$ hello", 3, 0, ""},
        ClickCase{"submitted", armed + osc133("C"), 3, 0, ""},
        ClickCase{"noClickMode", osc133("A") + "$ " + osc133("B") + "hello", 3, 0, ""},
        ClickCase{"rowOutsideTheInput", armed, 3, 3, ""},
        ClickCase{"lineModeAcrossLogicalLines", twoLines("cl=line"), 1, 0, ""},
        ClickCase{"multipleCountsTheLineBoundary", twoLines("cl=m"), 3, 0, repeat("\x1b[D", 4)},
        ClickCase{"smartVerticalGoesUpALine", twoLines("cl=w"), 3, 0, "\x1b[D\x1b[D\x1b[A\x1b[C"},
        ClickCase{"conservativeVerticalGoesDown", twoLines("cl=v") + "\x1b[A\x1b[2D", 2, 1, "\x1b[B\x1b[C\x1b[C"},
        ClickCase{"clickEventsAbsolute", "\r\n\r\n" + osc133("A;click_events=1") + "$ " + osc133("B") + "hello", 4, 2,
                  "\x1b[<0;5;3M"},
        ClickCase{"clickEventsRelative", twoLines("click_events=2"), 1, 1, "\x1b[<0;2;1M"},
        ClickCase{"clickEventsRelativeAfterSecondaryPrompt",
                  osc133("A;click_events=2") + "$ " + osc133("B") + "ab\r\n" + osc133("A;k=s") + "> " + osc133("B")
                      + "cd",
                  3, 1, "\x1b[<0;4;0M"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputLineClick, modifiersAndBehaviourDecideWhetherAClickApplies)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(20, 5)};
    feed(t, osc133("A;cl=line") + "$ " + osc133("B") + "hello");
    const SemanticPromptClickModifiers shift{1};
    const SemanticPromptClickModifiers option{2};

    EXPECT_TRUE(t.semanticPromptClickApplies(noModifiers, plainClick));
    EXPECT_FALSE(t.semanticPromptClickApplies(shift, plainClick));
    EXPECT_FALSE(t.handleSemanticPromptClick(3, 0, shift));

    t.mouse.semanticPromptClickBehavior = SemanticPromptClickBehavior::requireModifier(option);
    EXPECT_FALSE(t.semanticPromptClickApplies(noModifiers, plainClick));
    EXPECT_FALSE(t.semanticPromptClickApplies(shift, plainClick));
    EXPECT_TRUE(t.semanticPromptClickApplies(option, plainClick));

    t.mouse.semanticPromptClickBehavior = SemanticPromptClickBehavior::disabled();
    EXPECT_FALSE(t.semanticPromptClickApplies(noModifiers, plainClick));
    EXPECT_FALSE(t.handleSemanticPromptClick(3, 0, noModifiers));
    EXPECT_TRUE(host->sent.empty());
}

TEST(InputLineClick, onlyAPlainSingleClickIsReleasedToTheShell)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(20, 5)};
    feed(t, osc133("A;cl=line") + "$ " + osc133("B") + "hello");
    // Each snapshot differs from plainClick in exactly one field, so a wrong acceptance points at
    // that field.
    const SemanticPromptPointerSnapshot rejected[] = {
        {false, true, false, 1, true},  // selection active at release
        {false, false, true, 1, true},  // dragged
        {false, false, false, 2, true}, // double click
        {false, false, false, 1, false},
    };
    for (const auto& snapshot : rejected) {
        EXPECT_FALSE(t.semanticPromptClickApplies(noModifiers, snapshot));
        EXPECT_FALSE(t.handleSemanticPromptRelease(3, 0, noModifiers, snapshot));
    }
    EXPECT_TRUE(host->sent.empty());
    // The refusals above must leave the prompt armed: this release still moves the cursor from
    // column 7 to 6.
    EXPECT_TRUE(t.handleSemanticPromptRelease(6, 0, noModifiers, plainClick));
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b[D");
}

TEST(InputLineClick, alternateScreenAndOutOfRangePositionsAreIgnored)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(20, 5)};
    feed(t, osc133("A;cl=line") + "$ " + osc133("B") + "hello");
    EXPECT_FALSE(t.handleSemanticPromptClick(-1, 0, noModifiers));
    EXPECT_FALSE(t.handleSemanticPromptClick(20, 0, noModifiers));
    EXPECT_FALSE(t.handleSemanticPromptClick(3, t.buffer().lines().count(), noModifiers));
    feed(t, "\x1b[?47h");
    // The alternate buffer is armed by hand with a valid click mode, so that only the alternate
    // screen itself can cause the refusal. This must follow the switch, since buffer() returns the
    // active screen.
    t.buffer().semanticInput = SemanticInputState::armed;
    t.buffer().semanticClickMode = {SemanticPromptClickMode::Kind::cursorKeys, SemanticPromptCursorClickMode::line};
    EXPECT_FALSE(t.semanticPromptClickApplies(noModifiers, plainClick));
    EXPECT_FALSE(t.handleSemanticPromptClick(3, 0, noModifiers));
    EXPECT_TRUE(host->sent.empty());
}

TEST(InputLineClick, withoutAHostTheClickStillCountsAsHandled)
{
    Terminal t{{}, smallOptions(20, 5)};
    feed(t, osc133("A;cl=line") + "$ " + osc133("B") + "hello");
    EXPECT_TRUE(t.handleSemanticPromptClick(3, 0, noModifiers));
}

} // namespace
} // namespace vorlith
