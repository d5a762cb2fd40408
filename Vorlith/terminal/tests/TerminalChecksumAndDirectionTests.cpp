/*
 * Covers the replies the terminal sends to its host and the sequences that choose their form, then
 * the sequences that set text direction. Most tests feed bytes through ReplyFixture and compare
 * what comes back, so a reply is checked to the byte, including its 7-bit or 8-bit framing. The
 * direction tests read the terminal's bidi state instead, along with the copies kept by the
 * buffers and the current line.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::ReplyFixture;
using testing::smallOptions;

TEST(SendResponse, joinsValuesIntoOneSend)
{
    ReplyFixture f;
    f.terminal.sendResponse({std::vector<uint8_t>{1, 2}, std::string("ab"), uint8_t{0x0A}});
    EXPECT_EQ(f.host->sendCalls, 1);
    EXPECT_EQ(f.reply(), std::string("\x01\x02"
                                     "ab\n"));
    const uint8_t prefix[] = {0x1B, '['};
    const uint8_t suffix[] = {'!'};
    f.terminal.sendResponse(prefix, "x", suffix);
    EXPECT_EQ(f.reply(), "\x1b[x!");
}

TEST(SendResponse, withoutADelegateNothingIsSent)
{
    auto host = std::make_shared<testing::ReplyDelegate>();
    Terminal t(host, smallOptions(80, 24));
    // Releases the test's own reference. The two queries that follow ask for the cursor position
    // and the device attributes, which would normally produce replies.
    host.reset();
    testing::feed(t, "\x1b[6n\x1b[c"); // must not crash
    SUCCEED();
}

TEST(RectangleChecksum, sumsTheScalarsOfTheRectangle)
{
    ReplyFixture f;
    f.in("AB");
    // The parameters are an id, a page, then top, left, bottom and right. 65 + 66 is 131, or 83 in
    // hex, and the id 7 comes back in the reply.
    EXPECT_EQ(f.ask("\x1b[7;1;1;1;1;2*y"), "\x1bP7!~0083\x1b\\");
    // Blank cells count as spaces: 65 + 66 + 32.
    EXPECT_EQ(f.ask("\x1b[2;1;1;1;1;3*y"), "\x1bP2!~00A3\x1b\\");
    // Defaults cover the whole screen: 80 x 24 cells, two of them letters.
    EXPECT_EQ(
        f.ask("\x1b[3;1;1*y"), "\x1bP3!~" + [] {
            char hex[16];
            // 1920 spaces make 61440; swapping two of them for A and B gives 61507, so the text is
            // F043.
            std::snprintf(hex, sizeof hex, "%04X", 80 * 24 * 32 - 64 + 65 + 66);
            return std::string(hex);
        }() + "\x1b\\");
    f.terminal.cc.send8bit = true;
    EXPECT_EQ(f.ask("\x1b[7;1;1;1;1;2*y"), "\x90"
                                           "7!~0083\x9c");
}

TEST(RectangleChecksum, answersZeroWhenItMayNotOrCannotSum)
{
    ReplyFixture f;
    f.in("AB");
    EXPECT_EQ(f.ask("\x1b[1;1*y"), "\x1bP1!~0000\x1b\\");         // fewer than three parameters
    EXPECT_EQ(f.ask("\x1b[4;1;5;1;2;2*y"), "\x1bP4!~0000\x1b\\"); // bottom above top
    f.host->trusted = false;
    EXPECT_EQ(f.ask("\x1b[7;1;1;1;1;2*y"), "\x1bP7!~0000\x1b\\");
}

TEST(RectangleChecksum, sumsWideAndCombinedCharacters)
{
    ReplyFixture f;
    f.in("e\xcc\x81");                                            // e + combining acute
    EXPECT_EQ(f.ask("\x1b[1;1;1;1;1;1*y"), "\x1bP1!~0366\x1b\\"); // 0x65 + 0x301
}

TEST(ReplyControls, escSpaceGAndFSwitchTheFormOfReplies)
{
    ReplyFixture f;
    f.in("\x1b G");
    EXPECT_EQ(f.ask("\x1b[5n"), "\x9b"
                                "0n");
    // The request still uses 7-bit controls; only the form of the reply has changed.
    EXPECT_EQ(f.ask("\x1bP$qt\x1b\\"), "\x90"
                                       "1$r24t\x9c");
    f.in("\x1b F");
    EXPECT_EQ(f.ask("\x1b[5n"), "\x1b[0n");
}

TEST(PresentationDirection, spdAndScpSetTheFallbackDirection)
{
    TerminalOptions options = smallOptions(20, 5);
    // Differs from the left-to-right value that the sequences set, so that a return to the
    // configured direction can be told apart.
    options.initialBidiState.fallbackDirection = BidiDirection::rightToLeft;
    ReplyFixture f(options);
    Terminal& t = f.terminal;
    f.in("\x1b[1 k");
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::leftToRight);
    f.in("\x1b[3 S");
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.normalBuffer->defaultBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.altBuffer->defaultBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase()).bidiState().fallbackDirection, BidiDirection::rightToLeft);
    f.in("\x1b[ S");
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::leftToRight);
    f.in("\x1b[1 S"); // SPD 1 changes nothing
    f.in("\x1b[5 k");
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::leftToRight);
    f.in("\x1b[0 k"); // back to the configured direction
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 5);
}

TEST(PresentationDirection, leavesTheLineAloneWhenTheCursorIsNotAtAParagraphStart)
{
    ReplyFixture f(smallOptions(20, 5));
    Terminal& t = f.terminal;
    // The cursor stands at column 2 here, so the new direction goes into the current state but not
    // into the row already begun.
    f.in("ab\x1b[2 k");
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase()).bidiState().fallbackDirection, BidiDirection::leftToRight);
}

} // namespace
} // namespace vorlith
