/*
 * Feeds OSC 133 prompt marks to a terminal and checks what they leave behind: the content kind
 * stamped on cells, the marks and group numbers on lines, and the input state of the active
 * buffer. Program output goes in through feed, while send and scan carry bytes the other way, from
 * the keyboard towards the program. The two directions meet in the input state: B arms it, and
 * either a C mark or a submitting key moves it to submitted. State builds up from one feed to the
 * next inside a test, so their order matters.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;

// Wraps the text in OSC 133 and ends it with BEL. The text is passed on unchecked, so malformed
// payloads can be built the same way as good ones.
std::string osc133(const std::string& text) { return "\x1b]133;" + text + "\x07"; }

class SemanticPromptTest : public ::testing::Test {
protected:
    // Declared before the terminal because members are initialised in declaration order and the
    // terminal's initialiser uses it.
    std::shared_ptr<RecordingDelegate> host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(20, 5)};

    // Looked up on each call, so after a switch to the alternate screen it gives that screen's
    // buffer.
    Buffer& b() { return t.buffer(); }
    void send(std::string_view text)
    {
        t.send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // Tells whether the bytes contain a submitting key. The scanner remembers where it stopped, so
    // unrelated inputs need resetSentInputScanner between them.
    bool scan(std::string_view text)
    {
        return t.scanSentInput(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
};

TEST_F(SemanticPromptTest, promptInputOutputStampCellsAndAdvanceTheInputState)
{
    // Positions are column first, then row: "$ " fills columns 0 and 1 as prompt, so "ls" starts
    // at column 2 as input.
    feed(t, osc133("A") + "$ " + osc133("B") + "ls");
    EXPECT_EQ(b().semanticInput, SemanticInputState::armed);
    EXPECT_EQ(t.semanticContentAt(0, 0), SemanticContent::prompt(SemanticPromptKind::initial));
    EXPECT_EQ(t.semanticContentAt(2, 0), SemanticContent::input());
    EXPECT_EQ(t.semanticPromptStartPosition(), (Position{0, 0}));
    feed(t, "\r\n" + osc133("C") + "out");
    EXPECT_EQ(b().semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.semanticContentAt(0, 1), SemanticContent::output());
    // The line feed arrived while the input was still armed, which ties row 1 to the prompt's
    // group. C has to undo that tie, because the row turns out to hold output.
    EXPECT_FALSE(b().ensureLine(1).semanticHardContinuationGroup().has_value());
    ASSERT_EQ(t.semanticPromptAnchors(0).size(), 1u);
    EXPECT_EQ(t.semanticPromptAnchors(0)[0].kind, SemanticPromptKind::initial);
    // Column 20 is one past the last of 20 columns and row 99 lies far below the lines. Both give
    // no value instead of the nearest cell.
    EXPECT_FALSE(t.semanticContentAt(20, 0).has_value());
    EXPECT_FALSE(t.semanticContentAt(0, 99).has_value());
}

TEST_F(SemanticPromptTest, malformedSequencesAreIgnoredWhateverTheLetter)
{
    // A bad value for a known option rejects the whole sequence, and so do a missing separator, an
    // empty text and an unknown letter. All cases share one terminal, which works only because a
    // rejected sequence leaves no trace.
    for (const char* text : {"A;k=x", "B;k=x", "AB", ";A", "A;cl=q", "A;click_events=9", "A;special_key=2", "", "Z"}) {
        feed(t, osc133(text));
        EXPECT_EQ(b().semanticInput, SemanticInputState::idle) << text;
        EXPECT_EQ(b().semanticContent, SemanticContent::none()) << text;
        EXPECT_TRUE(b().ensureLine(0).semanticMarks().empty()) << text;
    }
}

TEST_F(SemanticPromptTest, optionsChooseKindAndClickMode)
{
    struct Case {
        std::string text;
        SemanticPromptKind kind;
        SemanticPromptClickMode mode;
    };
    using K = SemanticPromptClickMode::Kind;
    // An unknown option such as foo is skipped. A non-zero click_events beats cl in either order,
    // and a repeated option takes its last value: with 1 then 0, click_events ends up off and cl=v
    // decides.
    const Case cases[] = {
        {"A;foo;k=s", SemanticPromptKind::secondary, {}},
        {"A;click_events=1;cl=m", SemanticPromptKind::initial, {K::clickEventsAbsolute}},
        {"A;cl=m", SemanticPromptKind::initial, {K::cursorKeys, SemanticPromptCursorClickMode::multiple}},
        {"A;cl=w;click_events=2", SemanticPromptKind::initial, {K::clickEventsRelative}},
        {"A;click_events=1;click_events=0;cl=v",
         SemanticPromptKind::initial,
         {K::cursorKeys, SemanticPromptCursorClickMode::conservativeVertical}},
        {"A", SemanticPromptKind::initial, {}},
    };
    for (const auto& c : cases) {
        // A new terminal for each case, so that no mark, group or click mode from the previous
        // case can satisfy the checks.
        Terminal fresh{{}, smallOptions(20, 5)};
        feed(fresh, osc133(c.text));
        EXPECT_EQ(fresh.buffer().semanticClickMode, c.mode) << c.text;
        EXPECT_EQ(fresh.buffer().semanticContent, SemanticContent::prompt(c.kind)) << c.text;
        ASSERT_EQ(fresh.buffer().ensureLine(0).semanticMarks().size(), 1u) << c.text;
        EXPECT_EQ(fresh.buffer().ensureLine(0).semanticMarks()[0].kind, c.kind) << c.text;
    }
}

TEST_F(SemanticPromptTest, repeatedAOnThePromptRowKeepsTheGroupButNStartsANewOne)
{
    feed(t, osc133("A"));
    const uint64_t group = b().activeSemanticGroupID();
    EXPECT_NE(group, 0u);
    // The second A opens no group, yet its options still take effect: special_key is applied to
    // the prompt that is already open.
    feed(t, osc133("A;special_key=1"));
    EXPECT_EQ(b().activeSemanticGroupID(), group);
    EXPECT_TRUE(b().semanticUsesSpecialCursorKeys);
    feed(t, osc133("N"));
    EXPECT_EQ(b().activeSemanticGroupID(), group + 1);
    EXPECT_EQ(b().y(), 0); // already at the line start: no fresh line
}

TEST_F(SemanticPromptTest, promptMarkWithoutFreshLineOpensAGroupOnlyOffThePromptRow)
{
    feed(t, osc133("A;cl=m") + "$ " + osc133("B") + "ls\r\n");
    const uint64_t group = b().activeSemanticGroupID();
    // Moving to a new row while input is armed makes that row a continuation of the prompt's
    // group, before any mark is placed on it.
    ASSERT_EQ(b().ensureLine(1).semanticHardContinuationGroup(), group);
    feed(t, "ab" + osc133("P;k=s"));
    EXPECT_EQ(b().activeSemanticGroupID(), group);
    // The mark holds kind, column and group. The column is 2 because P marks the cursor where it
    // stands, after "ab", without moving it.
    EXPECT_EQ(b().ensureLine(1).semanticMarks()[0], (SemanticMark{SemanticPromptKind::secondary, 2, group}));
    EXPECT_EQ(b().semanticContent, SemanticContent::prompt(SemanticPromptKind::secondary));
    EXPECT_EQ(b().semanticInput, SemanticInputState::armed); // P leaves the input state alone
    EXPECT_EQ(b().x(), 2);

    // Without k the prompt is an initial one, and row 1 is not the row where the known prompt
    // began, so a new group opens. The prompt start moves to column 2 of row 1.
    feed(t, osc133("P;cl=line"));
    EXPECT_EQ(b().activeSemanticGroupID(), group + 1);
    EXPECT_EQ(b().ensureLine(1).semanticHardContinuationGroup(), group); // kept
    EXPECT_EQ(b().semanticClickMode, (SemanticPromptClickMode{SemanticPromptClickMode::Kind::cursorKeys,
                                                              SemanticPromptCursorClickMode::line}));
    EXPECT_EQ(b().semanticPromptStartPosition(), (Position{2, 1}));
}

TEST_F(SemanticPromptTest, secondaryPromptJoinsTheKnownPromptAndKeepsItsClickMode)
{
    feed(t, osc133("A;cl=m") + "$ " + osc133("B") + "if x\r\n" + osc133("A;k=s;cl=line") + "> ");
    const uint64_t group = b().activeSemanticGroupID();
    EXPECT_EQ(group, 1u);
    // The second A asked for cl=line, but a secondary prompt belongs to the prompt already open,
    // so cl=m from the first A stays in force.
    EXPECT_EQ(b().semanticClickMode.cursorMode, SemanticPromptCursorClickMode::multiple);
    EXPECT_EQ(b().ensureLine(1).semanticMarks()[0], (SemanticMark{SemanticPromptKind::secondary, 0, group}));
    EXPECT_EQ(b().semanticInput, SemanticInputState::prompt);
    // The start is still that of the initial prompt on row 0, although the input state has gone
    // back from armed to prompt.
    EXPECT_EQ(t.semanticPromptStartPosition(), (Position{0, 0}));
}

TEST_F(SemanticPromptTest, rightPromptMarksTheCursorWithoutAFreshLineOrStateChange)
{
    feed(t, "abc" + osc133("A;k=r"));
    EXPECT_EQ(b().x(), 3);
    EXPECT_EQ(b().y(), 0);
    EXPECT_EQ(b().semanticInput, SemanticInputState::idle);
    ASSERT_EQ(b().ensureLine(0).semanticMarks().size(), 1u);
    // No prompt has been opened in this terminal, so the right prompt's mark carries group 0.
    EXPECT_EQ(b().ensureLine(0).semanticMarks()[0], (SemanticMark{SemanticPromptKind::right, 3, 0}));
}

TEST_F(SemanticPromptTest, aNewPromptAfterOutputStartsOnAFreshLine)
{
    // The cursor stands at column 6 after "output", so A first moves to row 1 and "$ " then ends
    // at column 2. L does the same from there and lands on row 2, column 0.
    feed(t, "output" + osc133("A") + "$ ");
    EXPECT_EQ(b().y(), 1);
    EXPECT_EQ(b().x(), 2);
    feed(t, osc133("L"));
    EXPECT_EQ(b().y(), 2);
    EXPECT_EQ(b().x(), 0);
}

TEST_F(SemanticPromptTest, continuationPromptGetsNoMarkAndMultiLineInputJoinsTheGroup)
{
    // The shell text is a backslash followed by CR LF. Row 1 is tied to the group by the armed
    // line feed, so the continuation prompt only stamps its cells and needs no mark.
    feed(t, osc133("A") + "$ " + osc133("B") + "echo \\\r\n" + osc133("A;k=c") + "> " + osc133("B") + "x");
    EXPECT_TRUE(b().ensureLine(1).semanticMarks().empty());
    EXPECT_EQ(b().ensureLine(1).semanticHardContinuationGroup(), b().activeSemanticGroupID());
    EXPECT_EQ(t.semanticContentAt(0, 1), SemanticContent::prompt(SemanticPromptKind::continuation));
}

TEST_F(SemanticPromptTest, promptStartedByAEndsOpenProgramStatuses)
{
    struct StatusHost : RecordingDelegate {
        std::vector<std::vector<TerminalProgramStatus>> reports;
        void programStatusChanged(Terminal&, const std::vector<TerminalProgramStatus>& statuses) override
        {
            reports.push_back(statuses);
        }
    };
    auto statusHost = std::make_shared<StatusHost>();
    Terminal term{statusHost, smallOptions(20, 5)};
    auto& store = term.programStatusStore;
    TerminalProgramStatus working;
    working.id = "w";
    working.state = TerminalProgramStatusState::working;
    TerminalProgramStatus done;
    done.id = "d";
    done.state = TerminalProgramStatusState::done;
    // The records are filled in by hand, so the map and updateOrder must name the same ids.
    store.records["w"] = working;
    store.records["d"] = done;
    store.updateOrder = {"w", "d"};
    // N opens a prompt too, but it must leave the statuses alone; only A ends them.
    feed(term, osc133("N"));
    EXPECT_TRUE(statusHost->reports.empty());
    feed(term, "x" + osc133("A"));
    // One report for the whole change, holding what is left: the working status is dropped and the
    // finished one stays, in the store's order as well.
    ASSERT_EQ(statusHost->reports.size(), 1u);
    ASSERT_EQ(statusHost->reports[0].size(), 1u);
    EXPECT_EQ(statusHost->reports[0][0].id, "d");
    EXPECT_EQ(store.updateOrder, std::vector<std::string>{"d"});
}

TEST_F(SemanticPromptTest, alternateScreenIgnoresEverySequence)
{
    // Mode 1049 switches to the alternate screen first. Both buffers are checked for group 0, so
    // the marks must not reach the hidden normal buffer either.
    feed(t, "\x1b[?1049h" + osc133("A") + osc133("B"));
    ASSERT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(b().semanticInput, SemanticInputState::submitted); // forced by the switch, not armed
    EXPECT_EQ(b().semanticContent, SemanticContent::none());
    EXPECT_EQ(b().activeSemanticGroupID(), 0u);
    EXPECT_EQ(t.normalBuffer->activeSemanticGroupID(), 0u);
}

TEST_F(SemanticPromptTest, sentInputSubmissions)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool submits;
    };
    // A return inside a bracketed paste is text and does not submit. In the Kitty form 13 is the
    // Enter key, and the number after the colon is the event type: 1 is a press and submits, 3 is
    // a release and does not.
    const Case cases[] = {
        {"carriage return", "ls\r", true},
        {"line feed", "ls\n", true},
        {"plain text", "ls", false},
        {"bracketed paste", "\x1b[200~a\rb\x1b[201~", false},
        {"enter after paste", "\x1b[200~a\x1b[201~\r", true},
        {"kitty enter", "\x1b[13u", true},
        {"kitty enter with shift", "\x1b[13;2u", true},
        {"kitty enter press event", "\x1b[13;1:1u", true},
        {"kitty enter release", "\x1b[13;1:3u", false},
        {"kitty other key", "\x1b[97u", false},
        {"keypad enter", "\x1bOM", true},
        {"other ss3", "\x1bOA", false},
        {"arrow", "\x1b[A", false},
        {"long csi then enter key", "\x1b[" + std::string(40, '1') + "u", false},
    };
    for (const auto& c : cases) {
        // Starts each case in the ground state and outside a paste, whatever the previous bytes
        // left behind.
        t.resetSentInputScanner();
        EXPECT_EQ(scan(c.bytes), c.submits) << c.name;
    }
}

TEST_F(SemanticPromptTest, scannerKeepsStateAcrossCallsAndCapsParameters)
{
    // One key split over three calls: the parameters "1" and "3" must join to 13 before the final
    // u is judged.
    EXPECT_FALSE(scan("\x1b["));
    EXPECT_FALSE(scan("1"));
    EXPECT_TRUE(scan("3u"));
    // Only 32 of the 40 digits are kept, but the final byte still ends the sequence and brings the
    // scanner back to ground.
    EXPECT_FALSE(scan("\x1b[" + std::string(40, '5') + "~"));
    EXPECT_EQ(TerminalInternals::semanticScanParams(t).size(), 32u);
    EXPECT_EQ(TerminalInternals::semanticScanState(t), Terminal::SemanticScanState::ground);
    EXPECT_FALSE(scan("\x1b[200~"));
    EXPECT_TRUE(TerminalInternals::semanticScanInPaste(t));
    t.resetSentInputScanner();
    EXPECT_FALSE(TerminalInternals::semanticScanInPaste(t));
}

TEST_F(SemanticPromptTest, sendSubmitsAnArmedInputAndPassesTheBytesOn)
{
    feed(t, osc133("A") + "$ " + osc133("B"));
    send("ls");
    EXPECT_EQ(b().semanticInput, SemanticInputState::armed);
    send("\r");
    EXPECT_EQ(b().semanticInput, SemanticInputState::submitted);
    // The host collects the bytes of both calls, and watching for Enter must neither hold back nor
    // change them.
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "ls\r");

    feed(t, osc133("A")); // prompt, not armed: a CR changes nothing
    send("\r");
    EXPECT_EQ(b().semanticInput, SemanticInputState::prompt);
}

TEST_F(SemanticPromptTest, resetsClearStateAndVisibleMarksButKeepTheGroupCounter)
{
    feed(t, osc133("A;cl=m") + "$ " + osc133("B") + "x");
    const uint64_t group = b().activeSemanticGroupID();
    feed(t, "\x1b[!p"); // DECSTR
    EXPECT_EQ(b().semanticInput, SemanticInputState::idle);
    EXPECT_EQ(b().semanticContent, SemanticContent::none());
    EXPECT_EQ(b().semanticClickMode.kind, SemanticPromptClickMode::Kind::none);
    EXPECT_TRUE(b().ensureLine(0).semanticMarks().empty());
    EXPECT_EQ(b().semanticPromptStartLine(), nullptr);
    EXPECT_FALSE(t.semanticPromptStartPosition().has_value());
    // The number is not rewound, so a prompt opened after the reset cannot share a group number
    // with one from before it.
    EXPECT_EQ(b().activeSemanticGroupID(), group);
}

TEST_F(SemanticPromptTest, rowOfLineFollowsTheLineUntilItIsRecycled)
{
    BufferLine* line = t.semanticLineAt(2);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(t.semanticRowOfLine(line, line->recycleGeneration()), 2);
    // Line objects are reused, so a kept pointer alone does not identify a row. The caller also
    // keeps the recycle generation, and a mismatch gives no row.
    EXPECT_FALSE(t.semanticRowOfLine(line, line->recycleGeneration() + 1).has_value());
    EXPECT_EQ(t.semanticLineAt(-1), nullptr);
    // Valid indexes run from 0 to count minus one; both neighbours of that range give null.
    EXPECT_EQ(t.semanticLineAt(b().lines().count()), nullptr);
}

} // namespace
} // namespace vorlith
