/*
 * Drives the parser with byte strings and compares the calls it makes with expected lists of event
 * strings. A RecordingTerminal takes the terminal's place and logs the calls as text; merged()
 * joins neighbouring runs, so a comparison does not depend on where a run was split. The parser
 * keeps its state between feeds, which the tests use to cut sequences, overfill collectors and
 * reset or re-enter the parser during a pass. Several tests also read the parser's own fields to
 * check what is left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/LogCapture.h"
#include "Vorlith/parser/EscapeSequenceParser.h"
#include "Vorlith/parser/tests/ParserTestSupport.h"

using namespace vorlith;
using namespace vorlith::testing;
using Events = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture for each test, so parser state and recorded events never carry
// over from one test to another. Within a test both pile up across feeds until the test clears the
// events itself.
class ParserTest : public ::testing::Test {
protected:
    EscapeSequenceParser parser;
    RecordingTerminal terminal;

    // Links the terminal to the fixture's parser before the test body runs; the local terminals in
    // the table and split tests go without this link.
    void SetUp() override { terminal.parser = &parser; }

    // One call is one parser pass, so two feeds stand for input that arrived in two chunks.
    void feed(std::string_view text)
    {
        const auto bytes = bytesOf(text);
        parser.parse(bytes, terminal);
    }
    // Tests that care where a run was split compare terminal.events directly instead of this
    // merged list.
    Events events() const { return merged(terminal.events); }
};

// An expected event lists the intermediates, the parameters and the final byte, parted by spaces.
// With no intermediates two spaces remain, as in "csi  1,2 H".
struct SequenceCase {
    const char* name;
    std::string input;
    Events expected;
};

} // namespace

TEST_F(ParserTest, sequencesReachTheirDispatchers)
{
    // Some literals are split after an escape such as \x9b because a C++ hex escape takes in every
    // hex digit that follows it. The rows also fix what ground treats as text: DEL and C1 bytes
    // are printed there, although the transition table's ground row has other entries for them,
    // while inside a sequence a C1 byte acts.
    const SequenceCase cases[] = {
        {"7-bit CSI", "\x1b[1;2H", {"csi  1,2 H"}},
        {"8-bit CSI after ESC",
         "\x1b\x9b"
         "1;2H",
         {"csi  1,2 H"}},
        {"CSI without parameters", "\x1b[m", {"csi  0 m"}},
        {"empty parameter", "\x1b[1;;3H", {"csi  1,0,3 H"}},
        {"clamped parameter", "\x1b[70000m", {"csi  65535 m"}},
        {"private marker", "\x1b[?25h", {"csi ? 25 h"}},
        {"marker and intermediate", "\x1b[?1$p", {"csi ?$ 1 p"}},
        {"colon in CSI entry is an error", "\x1b[:5m", {"print 5m"}},
        {"marker after parameters is ignored", "\x1b[1?hx", {"print x"}},
        {"ESC with intermediate", "\x1b(0", {"esc ( 0"}},
        {"ESC final",
         "\x1b"
         "7",
         {"esc  7"}},
        {"CAN abandons a sequence", "\x1b[1\x18m", {"exec 18", "print m"}},
        {"SUB abandons a sequence", "\x1b[1\x1am", {"exec 1A", "print m"}},
        {"C0 inside CSI runs", "\x1b[1\x0a;2H", {"exec 0A", "csi  1,2 H"}},
        {"EM runs like other C0",
         "a\x19"
         "b",
         {"print a", "exec 19", "print b"}},
        {"DEL in ground is text",
         "a\x7f"
         "b",
         {"print a\x7f"
          "b"}},
        {"C1 in ground is text",
         "a\x9b"
         "b",
         {"print a\x9b"
          "b"}},
        {"C1 after LF is still text",
         "\x0a\x9b"
         "2J",
         {"exec 0A", "print \x9b"
                     "2J"}},
        {"C1 inside a sequence acts",
         "\x1b[1\x9b"
         "2J",
         {"csi  2 J"}},
        {"C1 NEL after ESC", "\x1b\x85", {"exec 85"}},
        {"high byte abandons ESC", "\x1b\xe9x", {"print x"}},
        {"high byte abandons CSI", "\x1b[1\xe9m", {"print m"}},
        {"high bytes in CSI ignore", "\x1b[1?\xe9mx", {"print x"}},
        {"OSC with BEL", "\x1b]2;title\x07", {"osc 2 title 07"}},
        {"OSC with 8-bit ST", "\x1b]2;x\x9c", {"osc 2 x 9C"}},
        {"OSC with ESC backslash", "\x1b]2;x\x1b\\", {"osc 2 x 1B", "esc  \\"}},
        {"OSC keeps UTF-8 with 9C", "\x1b]2;\xc4\x9c\x07", {"osc 2 \xc4\x9c 07"}},
        {"OSC without argument", "\x1b]2\x07", {"osc 2  07"}},
        {"OSC ignores LF",
         "\x1b]2;a\x0a"
         "b\x07",
         {"osc 2 ab 07"}},
        {"OSC cancelled by CAN", "\x1b]2;a\x18x", {"print x"}},
        {"OSC cancelled by SUB", "\x1b]2;a\x1ax", {"print x"}},
        {"OSC code must be digits", "\x1b]2x;a\x07\x1b];a\x07\x1b]a\x07", {}},
        {"OSC code must fit", "\x1b]99999999999999999999;a\x07", {}},
        {"8-bit OSC",
         "\x1b\x9d"
         "0;t\x9c",
         {"osc 0 t 9C"}},
        {"APC", "\x1b_Gabc\x1b\\", {"apc G abc", "esc  \\"}},
        {"APC keeps 9C",
         "\x1b_Ga\x9c"
         "b\x07",
         {"apc G a\x9c"
          "b"}},
        {"empty APC", "\x1b_\x07", {}},
        {"APC cancelled", "\x1b_Ga\x18", {}},
        {"SOS ignored", "\x1bXsecret\x1b\\x", {"esc  \\", "print x"}},
        {"PM ignored", "\x1b^secret\x9cx", {"print x"}},
        {"DCS", "\x1bP1;2$qdata\x1b\\", {"hook $ 1,2 q", "put data", "unhook", "esc  \\"}},
        {"8-bit DCS", "\x1b\x90q#0\x9c", {"hook  0 q", "put #0", "unhook"}},
        {"DCS with colon ignored", "\x1bP1:2qdata\x1b\\x", {"esc  \\", "print x"}},
        {"DCS keeps high bytes",
         "\x1bPqa\xe9"
         "b\x9c",
         {"hook  0 q",
          "put a\xe9"
          "b",
          "unhook"}},
    };
    for (const SequenceCase& c : cases) {
        // A new parser and terminal for each row keep a row that goes wrong from disturbing the
        // next.
        EscapeSequenceParser p;
        RecordingTerminal t;
        p.parse(bytesOf(c.input), t);
        EXPECT_EQ(merged(t.events), c.expected) << c.name;
        // Every input here is a finished or abandoned sequence, so the parser must be back in
        // ground.
        EXPECT_EQ(p.currentState, ParserState::ground) << c.name;
    }
}

// The order of the feeds matters: H comes after a sequence that left five bits set, so a mask
// wrongly stored for H would show. The last m has no colon and must bring the mask back to 0.
TEST_F(ParserTest, colonMaskIsHandedToSgrOnly)
{
    feed("\x1b[4:3m");
    EXPECT_EQ(terminal.events.back(), "csi  4,3 m");
    // The colon follows value 0, so bit 0 is set.
    EXPECT_EQ(terminal.lastColonMask, 0b1u);
    feed("\x1b[38:2::255:0:0m");
    EXPECT_EQ(terminal.events.back(), "csi  38,2,0,255,0,0 m");
    EXPECT_EQ(terminal.lastColonMask, 0b11111u);
    feed("\x1b[1:2H");
    EXPECT_EQ(terminal.lastColonMask, 0b11111u) << "the mask is stored for m only";
    feed("\x1b[1m");
    EXPECT_EQ(terminal.lastColonMask, 0u);
}

// With 24 values the sequence is dispatched. With 25 it is dropped, but its final byte is still
// consumed, so m is not printed and the x after it is.
TEST_F(ParserTest, parameterLimitStopsDispatchButTheFinalByteEndsTheSequence)
{
    std::string twentyFour = "\x1b[";
    std::string twentyFive = "\x1b[";
    for (int k = 1; k <= 25; ++k) {
        if (k <= 24) {
            // No separator after the last number, since a trailing one would start a further,
            // empty value.
            twentyFour += std::to_string(k) + (k < 24 ? ";" : "");
        }
        twentyFive += std::to_string(k) + (k < 25 ? ";" : "");
    }
    feed(twentyFour + "m");
    ASSERT_EQ(terminal.events.size(), 1u);
    // The first 12 characters are "csi", two spaces and the seven characters of 1,2,3,4.
    EXPECT_EQ(terminal.events[0].substr(0, 12), "csi  1,2,3,4");
    EXPECT_NE(terminal.events[0].find(",24 m"), std::string::npos);

    terminal.events.clear();
    feed(twentyFive + "mx");
    EXPECT_EQ(events(), Events{"print x"});

    terminal.events.clear();
    // substr(2) cuts off ESC and [ so that the same parameter list can follow a DCS introducer.
    feed("\x1bP" + twentyFive.substr(2) + "qdata\x1b\\");
    EXPECT_EQ(events(), Events{"esc  \\"}) << "a DCS with too many parameters is not hooked";
}

// A sequence with too many intermediates is dropped together with its final byte, for CSI and ESC
// alike, and a later sequence within the bound is dispatched as usual.
TEST_F(ParserTest, intermediatesAreBounded)
{
    const std::string many(EscapeSequenceParser::maximumIntermediateBytes + 10, '$');
    feed("\x1b[" + many + "px");
    EXPECT_EQ(events(), Events{"print x"});
    // Checks the storage and not just the result: the surplus bytes must not have been collected.
    EXPECT_LE(parser._collect.capacity(), 64u);
    feed("\x1b" + many + "Ay");
    // The events were not cleared, so this x is from the CSI above. It joins with y because
    // nothing was dispatched between them.
    EXPECT_EQ(events(), Events{"print xy"});
    const std::string two(2, '$');
    terminal.events.clear();
    feed("\x1b[" + two + "p");
    EXPECT_EQ(events(), Events{"csi $$ 0 p"});
}

// The limit counts the code and the separator as well: "2;" and 14 letters make exactly 16 bytes
// and are delivered, while 15 letters make 17 and the whole string is dropped.
TEST_F(ParserTest, oscPayloadIsBoundedByItsLimit)
{
    EscapeSequenceParser small(16);
    small.parse(bytesOf("\x1b]2;" + std::string(14, 'a') + "\x07"), terminal);
    EXPECT_EQ(events(), Events{"osc 2 " + std::string(14, 'a') + " 07"}) << "exactly the limit";

    terminal.events.clear();
    small.parse(bytesOf("\x1b]2;" + std::string(15, 'a') + "\x07x"), terminal);
    EXPECT_EQ(events(), Events{"print x"}) << "one byte over";

    // An endless OSC never holds more than the limit; once over it, an ST is
    // skipped with the rest and only a control byte ends the string.
    terminal.events.clear();
    small.parse(bytesOf("\x1b]2;"), terminal);
    // Sends 100,000 bytes in separate passes, checking after each that the collector has not grown
    // past the limit.
    for (int k = 0; k < 100; ++k) {
        small.parse(bytesOf(std::string(1000, 'z')), terminal);
        ASSERT_LE(small._osc.size(), 16u);
    }
    EXPECT_TRUE(small._oscLimitExceeded);
    // The same ST ends an OSC that is within its limit.
    small.parse(bytesOf("\x9cstill inside"), terminal);
    EXPECT_EQ(small.currentState, ParserState::oscString);
    // BEL ends the overlong string without a dispatch. The short OSC after it arrives, which shows
    // that the exceeded flag does not stick.
    small.parse(bytesOf("\x07\x1b]2;ok\x07"), terminal);
    EXPECT_EQ(events(), Events{"osc 2 ok 07"});

    // A negative limit is raised to 0.
    EscapeSequenceParser none(-5);
    EXPECT_EQ(none.maximumOscBytes, 0);
}

// One huge string must not leave its memory held for the rest of the session. The first feed has
// no terminator, so the large capacity can be seen before the string ends; after the next short
// sequence the capacity must be down to the release bound.
TEST_F(ParserTest, largeCollectorsGiveTheirStorageBack)
{
    feed("\x1b]2;" + std::string(2'000'000, 'a'));
    EXPECT_GE(parser._osc.capacity(), 2'000'000u);
    feed("\x07\x1b]2;b\x07");
    EXPECT_LE(parser._osc.capacity(), EscapeSequenceParser::collectorReleaseCapacity);
    feed("\x1b_G" + std::string(2'000'000, 'a'));
    feed("\x07\x1b[m");
    EXPECT_LE(parser._apc.capacity(), EscapeSequenceParser::collectorReleaseCapacity);
}

// The selector byte counts towards the limit: G and seven digits make 8 bytes and pass, one digit
// more is dropped.
TEST_F(ParserTest, apcPayloadIsBoundedByItsLimit)
{
    parser.maximumApcBytes = 8;
    feed("\x1b_G1234567\x1b\\");
    EXPECT_EQ(events(), (Events{"apc G 1234567", "esc  \\"}));
    terminal.events.clear();
    feed("\x1b_G12345678\x1b\\");
    // Left open on purpose: the loop keeps sending data for the same string, and the collector
    // must stay within the limit.
    feed("\x1b_G");
    for (int k = 0; k < 100; ++k) {
        feed(std::string(1000, 'z'));
        ASSERT_LE(parser._apc.size(), 8u);
    }
    feed("\x07");
    EXPECT_EQ(events(), Events{"esc  \\"});
}

// For code 7501 the parser holds back the ESC until it sees the next byte. A backslash completes
// the report and is used up with it, so no separate esc event follows, unlike for OSC 2.
TEST_F(ParserTest, programStatusOscEndsWithEscBackslashOnly)
{
    feed("\x1b]7501;state=working\x1b\\");
    EXPECT_EQ(events(), Events{"osc 7501 state=working 1B"});

    terminal.events.clear();
    // The ESC X also opens an SOS string, so "hidden" is swallowed until the next ESC \.
    feed("\x1b]7501;state=working\x1bXhidden\x1b\\x");
    EXPECT_EQ(events(), (Events{"esc  \\", "print x"})) << "ESC X drops the report and starts an SOS string";

    terminal.events.clear();
    // An ordinary OSC drops this line feed, as the table of sequences above shows.
    feed("\x1b]7501;a\x0a"
         "b\x07");
    EXPECT_EQ(events(), Events{"osc 7501 a\x0a"
                               "b 07"})
        << "C0 bytes are payload of a report";

    terminal.events.clear();
    feed("\x1b]7501;\x1b\\");
    EXPECT_EQ(events(), Events{"osc 7501  1B"});

    // The whole payload must be shorter than 4093 bytes.
    terminal.events.clear();
    // The prefix "7501;" takes 5 bytes, so this payload is 4092 bytes long, the longest accepted.
    // The next feed is one byte longer and is refused, so the event count stays at 1.
    feed("\x1b]7501;" + std::string(4092 - 5, 'a') + "\x07");
    ASSERT_EQ(terminal.events.size(), 1u);
    feed("\x1b]7501;" + std::string(4093 - 5, 'a') + "\x07");
    feed("\x1b]7501;" + std::string(100'000, 'a') + "\x07");
    EXPECT_EQ(terminal.events.size(), 1u);
    EXPECT_LE(parser._osc.capacity(), EscapeSequenceParser::collectorReleaseCapacity);

    // A dropped C0 byte before the prefix refuses the report.
    terminal.events.clear();
    feed("\x1b]\x0a"
         "7501;x\x07");
    EXPECT_EQ(events(), Events{});
}

// Code 2 has a handler of its own, so it leaves no event; code 0 has none and is recorded by the
// terminal.
TEST_F(ParserTest, customOscHandlersTakePrecedence)
{
    std::string seen;
    // Holds a reference to the local string, which lives as long as the feeds below.
    parser.oscHandlers[2] = [&](std::span<const std::uint8_t> argument) { seen = bytesText(argument); };
    feed("\x1b]2;mine\x07\x1b]0;other\x07");
    EXPECT_EQ(seen, "mine");
    EXPECT_EQ(events(), Events{"osc 0 other 07"});
}

// The factory is asked first. It takes p without intermediates and returns null for the rest,
// which passes the choice on to the terminal's dcsHandlerFor.
TEST_F(ParserTest, dcsFactoryComesBeforeTheBuiltInHandlers)
{
    Events factoryEvents;
    parser.dcsHandlerFactory = [&](std::span<const std::uint8_t> intermediates, std::uint8_t finalByte,
                                   CsiParameters) -> std::shared_ptr<DcsHandler> {
        if (finalByte == 'p' && intermediates.empty()) {
            // Records into a separate list, so the two sources of handlers cannot be confused.
            return std::make_shared<RecordingDcsHandler>(factoryEvents);
        }
        return nullptr;
    };
    feed("\x1bPpfrom-factory\x1b\\\x1bP$qbuilt-in\x1b\\");
    EXPECT_EQ(merged(factoryEvents), (Events{"hook  0 p", "put from-factory", "unhook"}));
    EXPECT_EQ(events(), (Events{"esc  \\", "hook $ 0 q", "put built-in", "unhook", "esc  \\"}));

    terminal.events.clear();
    terminal.acceptDcs = false;
    feed("\x1bP+pdropped\x1b\\x");
    EXPECT_EQ(events(), (Events{"esc  \\", "print x"}));
}

// The hook happens once, and each later pass hands over its data as a put of its own instead of
// saving it up. The raw events are compared because merged() would hide this.
TEST_F(ParserTest, dcsStringSpansPassesAsPuts)
{
    feed("\x1bPq");
    feed("#0;2;0;0;0");
    feed("~~@@");
    feed("--\x1b\\");
    EXPECT_EQ(terminal.events, (Events{"hook  0 q", "put #0;2;0;0;0", "put ~~@@", "put --", "unhook", "esc  \\"}));
}

// DEL is left out of the data, so the run is cut there: "ab" goes out before it and a new run
// starts after it. The high byte stays in the data.
TEST_F(ParserTest, ignoredByteInDcsDataHandsOnTheRun)
{
    feed("\x1bPqab\x7f"
         "cd\xe9\x9c");
    EXPECT_EQ(terminal.events, (Events{"hook  0 q", "put ab", "put cd\xe9", "unhook"}));
}

// The unhook at the end belongs to the second DCS. The cancelled one gets none, so a handler
// cannot count on being told that its string was cut short.
TEST_F(ParserTest, cancelledDcsKeepsItsHandlerUntilTheNextHook)
{
    feed("\x1bPqab\x18x\x1bP$qc\x9c");
    EXPECT_EQ(events(), (Events{"hook  0 q", "put ab", "exec 18", "print x", "hook $ 0 q", "put c", "unhook"}))
        << "CAN hands on the data seen so far and does not unhook";
}

// The callback resets the parser from within parse(), at ESC c. The bytes after it are still
// dispatched, but the unfinished ESC [ 3 at the end must not survive the pass.
TEST_F(ParserTest, resetDuringAPassLeavesTheParserReset)
{
    terminal.onEsc = [&](std::uint8_t finalByte) {
        if (finalByte == 'c') {
            parser.reset(terminal);
        }
    };
    feed("a\x1b"
         "cb\x1b[1;2H\x1b[3");
    EXPECT_EQ(events(), (Events{"print a", "esc  c", "print b", "csi  1,2 H"}))
        << "the rest of the chunk is still read";
    EXPECT_EQ(parser.currentState, ParserState::ground) << "but the pass ends in the reset state";
    EXPECT_FALSE(parser.didResetDuringParse);
    // One reset took place during a pass, so the serial has moved by one.
    EXPECT_EQ(parser.resetSerial, 1);
    EXPECT_EQ(parser.parseDepth, 0);
    terminal.events.clear();
    // Had the open CSI survived, this m would have ended it instead of being printed.
    feed("m");
    EXPECT_EQ(events(), Events{"print m"});
}

// Leaves an OSC half read after a DCS, then resets between passes. State, collector and DCS
// handler must all be cleared at once, as no running pass is there to finish the job.
TEST_F(ParserTest, resetOutsideAPassEmptiesEverything)
{
    feed("\x1bPq");
    feed("data");
    feed("\x1b]2;half");
    EXPECT_EQ(parser.currentState, ParserState::oscString);
    // Taken just before the reset, because the sequences above clear the putback buffer as well.
    const int clears = terminal.putbackClears;
    parser.reset(terminal);
    EXPECT_EQ(parser.currentState, ParserState::ground);
    EXPECT_TRUE(parser._osc.empty());
    EXPECT_EQ(parser.activeDcsHandler, nullptr);
    EXPECT_EQ(parser.resetSerial, 0) << "counted only during a pass";
    EXPECT_EQ(terminal.putbackClears, clears + 1);
    terminal.events.clear();
    // In ground BEL is a plain control byte; were the OSC still open, it would end the string
    // instead.
    feed("\x07ok");
    EXPECT_EQ(events(), (Events{"exec 07", "print ok"}));
}

// The first feed holds two errors, a colon right after the CSI introducer and a high byte after
// ESC, and a silent terminal logs neither.
TEST_F(ParserTest, parseErrorsAreReportedOnlyWhenNotSilent)
{
    corvane::testing::captureLog();
    feed("\x1b[:m\x1b\xe9");
    EXPECT_EQ(corvane::testing::capturedLog(), "");

    terminal.silent = false;
    corvane::testing::captureLog();
    feed("\x1b[:m");
    // One error gives one line; the m after it is plain text again.
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: Vorlith: Parsing error, state: Vorlith.ParsingState\n");
}

// Counts the clears step by step. ESC and [ both have the clear action, which makes 2. In the OSC
// the ESC makes 3, the ] adds none and the end of the string makes 4. Plain text and line ends
// leave the buffer alone.
TEST_F(ParserTest, sequenceStartsClearThePrintPutback)
{
    feed("\x1b[m");
    EXPECT_EQ(terminal.putbackClears, 2) << "ESC and [ each start a sequence";
    feed("\x1b]2;x\x07");
    EXPECT_EQ(terminal.putbackClears, 4) << "the ESC and the end of the string";
    feed("plain text\r\n");
    EXPECT_EQ(terminal.putbackClears, 4);
}

// Every way of cutting the input into chunks gives the same calls.
TEST_F(ParserTest, splitFeedsParseTheSame)
{
    // The inputs place cuts inside UTF-8 characters, parameters, introducers, terminators, program
    // status reports, cancelled sequences and a parameter list over the limit.
    const std::string inputs[] = {
        "h\xc3\xa9llo w\xe2\x9d\xa4rld\r\n",
        "\x1b[38;2;10;20;30mcolour\x1b[0m\x1b[?1049h\x1b[2J",
        "\x9b"
        "1;2H\x1b(0\x1b"
        "7\x0e\x0f",
        "\x1b]0;t\xc4\x9c\xc4\x81tle\x07\x1b]2;\xe2\x82\xac\x9c\x1b]8;;http://x\x1b\\",
        "\x1b]7501;s=1\x1b\\\x1b]7501;s=2\x1bXpm\x1b\\after",
        "\x1bP1;2$qm\x1b\\\x1bPq#0~~-\x9c\x1b_Gf=100;AAAA\x1b\\",
        "\x1bXsos\x9c\x1b^pm\x1b\\\x1b[1\x18m\x1b[:5m\x1b[1?h",
        "\x1b[4:3m\x1b["
        "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25m",
    };
    for (const std::string& input : inputs) {
        EscapeSequenceParser whole;
        RecordingTerminal wholeTerminal;
        whole.parse(bytesOf(input), wholeTerminal);
        // The uncut parse is the reference; this test checks consistency, not whether the calls
        // are the right ones.
        const Events expected = merged(wholeTerminal.events);

        // Runs from 1 to size - 1, so neither part is empty: three bytes are cut after the first
        // and after the second.
        for (std::size_t cut = 1; cut < input.size(); ++cut) {
            EscapeSequenceParser p;
            RecordingTerminal t;
            p.parse(bytesOf(input.substr(0, cut)), t);
            p.parse(bytesOf(input.substr(cut)), t);
            ASSERT_EQ(merged(t.events), expected) << "cut at " << cut << " of " << ::testing::PrintToString(input);
        }
        EscapeSequenceParser p;
        RecordingTerminal t;
        // The hardest split: whatever the parser needs to remember has to survive a pass after
        // each byte.
        for (char c : input) {
            p.parse(bytesOf(std::string(1, c)), t);
        }
        EXPECT_EQ(merged(t.events), expected) << "byte by byte: " << ::testing::PrintToString(input);
    }
}

// 0x81 is a C1 control on its own but the second byte of a character after 0xC4. The parser has to
// remember the open character across the two feeds. The 0x9C after it starts no character and ends
// the string as ST.
TEST_F(ParserTest, oscCutInsideACharacterKeepsTheContinuationByte)
{
    feed("\x1b]2;\xc4");
    feed("\x81\x9c");
    EXPECT_EQ(events(), Events{"osc 2 \xc4\x81 9C"});

    terminal.events.clear();
    feed("\x1b]2;ab");
    feed("\x85");
    // The control byte takes the shared way to ground, so the half-read OSC is dropped without an
    // event.
    EXPECT_EQ(events(), Events{"exec 85"}) << "after a complete character a C1 byte acts";
}

// A callback may feed the same parser while the outer pass is still running. The inner text is
// delivered at once, before the rest of the outer chunk, and the outer pass then goes on where it
// stopped.
TEST_F(ParserTest, nestedParseDeliversAndKeepsTheOuterState)
{
    terminal.onEsc = [&](std::uint8_t finalByte) {
        if (finalByte == 'Z') {
            // The depth is that of the outer pass; the nested call has not begun yet.
            EXPECT_EQ(parser.parseDepth, 1);
            const auto reply = bytesOf("inner");
            parser.parse(reply, terminal);
        }
    };
    // Ends in an open CSI, which the next feed completes, so the nested pass has not harmed the
    // state carried between passes.
    feed("\x1bZ"
         "after\x1b[1");
    feed("m");
    EXPECT_EQ(events(), (Events{"esc  Z", "print innerafter", "csi  1 m"}));
    EXPECT_EQ(parser.parseDepth, 0);
}

// Random streams of sequence pieces: any cut gives the same calls, and no
// collector outgrows its bound.
TEST_F(ParserTest, randomStreamsParseTheSameWhereverTheyAreCut)
{
    // Mostly bytes with a meaning to the parser, so that random joins often form introducers,
    // terminators and broken sequences. The two UTF-8 characters are kept whole here and get split
    // by the cuts.
    const char* const pieces[] = {
        "\x1b", "[", "]", "P", "_", "X", "^", "\\", "0",    "1",    "7501;", "38",   ";",    ":",        "?",
        "$",    "(", "m", "H", "q", "G", "a", "z",  "\x07", "\x18", "\x0a",  "\x7f", "\x9c", "\xc3\xa9", "\xe4\xb8\xad",
        " "};
    // A fixed seed makes each run produce the same streams, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // Between 5 and 44 pieces.
        const int length = 5 + static_cast<int>(next() % 40);
        for (int k = 0; k < length; ++k) {
            input += pieces[next() % std::size(pieces)];
        }
        // A limit of 64 bytes is small enough for a long stream to exceed it, so the overflow path
        // can be cut as well.
        EscapeSequenceParser whole(64);
        RecordingTerminal wholeTerminal;
        whole.parse(bytesOf(input), wholeTerminal);
        const Events expected = merged(wholeTerminal.events);
        for (std::size_t cut = 1; cut < input.size(); ++cut) {
            EscapeSequenceParser p(64);
            RecordingTerminal t;
            p.parse(bytesOf(input.substr(0, cut)), t);
            ASSERT_LE(p._osc.size(), 64u);
            ASSERT_LE(p._collect.size(), EscapeSequenceParser::maximumIntermediateBytes);
            p.parse(bytesOf(input.substr(cut)), t);
            ASSERT_EQ(merged(t.events), expected) << "cut at " << cut << " of " << ::testing::PrintToString(input);
            // A random stream may end inside a sequence, so the state is compared with the uncut
            // parse and not with ground.
            ASSERT_EQ(p.currentState, whole.currentState);
        }
    }
}
