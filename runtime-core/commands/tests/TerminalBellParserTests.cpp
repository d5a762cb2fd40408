/*
 * Checks that the bell parser counts only the bells that ring and passes on only the visible text.
 * One test uses hand-written streams; the other compares the parser on random streams with a plain
 * state machine that reads one byte at a time. Both feed the same chunks to consume and to accept
 * on separate parsers, so the two ways of counting must agree wherever a sequence is split.
 */
#include "runtime-core/commands/TerminalBellParser.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane;
using namespace std::string_literals;

namespace {

// The chunks go to one parser in order, and the bells and visible text are totals over all of
// them.
struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::size_t bells;
    std::string visible;
};

// The state table written out one byte at a time, to check the scanning fast paths against.
class ReferenceBellParser {
public:
    // Appends to `visible` and returns only this call's bells. The state lives in the object, so a
    // sequence may continue in the next call.
    std::size_t feed(std::string_view bytes, std::string& visible)
    {
        std::size_t bells = 0;
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            switch (state) {
            // Other control bytes, such as NUL and BS, are dropped. DEL and bytes from 0x80 up
            // count as text, which keeps UTF-8 whole.
            case 0: // ground
                if (c == 0x1B)
                    state = 1;
                else if (c == 0x07)
                    ++bells;
                else if (c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20)
                    visible.push_back(ch);
                break;
            // A BEL rings here without ending the escape. Any byte that opens no sequence is
            // swallowed, so ESC ( B leaves B visible.
            case 1: // escape
                if (c == '[')
                    state = 2;
                else if (c == ']')
                    state = 3;
                else if (c == 'P' || c == 'X' || c == '^' || c == '_')
                    state = 5;
                else if (c == 0x07)
                    ++bells;
                else if (c != 0x1B)
                    state = 0;
                break;
            // Only ESC or a final byte from 0x40 to 0x7E leaves this state. Parameters are
            // swallowed, and a BEL among them still rings.
            case 2: // csi
                if (c == 0x1B)
                    state = 1;
                else if (c == 0x07)
                    ++bells;
                else if (c >= 0x40 && c <= 0x7E)
                    state = 0;
                break;
            // BEL is a terminator here, so it is not counted.
            case 3: // osc
                if (c == 0x07 || c == 0x18 || c == 0x1A)
                    state = 0;
                else if (c == 0x1B)
                    state = 4;
                break;
            case 4: // osc escape
                if (c == '\\' || c == 0x07)
                    state = 0;
                else if (c != 0x1B)
                    state = 3;
                break;
            // Unlike in an OSC, BEL is payload here and neither rings nor ends the string.
            case 5: // string
                if (c == 0x18 || c == 0x1A)
                    state = 0;
                else if (c == 0x1B)
                    state = 6;
                break;
            case 6: // string escape
                if (c == '\\')
                    state = 0;
                else if (c != 0x1B)
                    state = 5;
                break;
            }
        }
        return bells;
    }

private:
    int state = 0;
};

} // namespace

TEST(TerminalBellParser, countsRealBellsAndKeepsVisibleText)
{
    // Some literals are split because a hex escape would otherwise take in a following b or c. The
    // `s` suffix keeps the text after an embedded NUL. In the CAN row, 0x18 returns the parser to
    // ground, so z is visible and the BEL after it rings once.
    const Case cases[] = {
        {"bell between letters",
         {"a\x07"
          "b"},
         1,
         "ab"},
        {"OSC ended by BEL", {"\x1b]0;title\x07"}, 0, ""},
        {"OSC ended by ST", {"\x1b]0;title\x1b\\after"}, 0, "after"},
        {"OSC split before its BEL", {"\x1b]0;title", "\x07"}, 0, ""},
        {"BEL inside DCS is payload", {"\x1bPpay\x07load\x1b\\x"}, 0, "x"},
        {"BEL after ESC rings and keeps escape", {"\x1b\x07[31mz"}, 1, "z"},
        {"BEL inside CSI rings", {"\x1b[1\x07mz"}, 1, "z"},
        {"SGR around text", {"\x1b[31m", "red", "\x1b[0m"}, 0, "red"},
        {"CR LF TAB kept, NUL BS FF dropped",
         {"a\r\n\tb\x00\x08\x0c"
          "c"s},
         0,
         "a\r\n\tbc"},
        {"UTF-8 and C1 bytes are text", {"\xe2\x82\xac\x9b"}, 0, "\xe2\x82\xac\x9b"},
        {"ESC ( B leaves B", {"\x1b(B"}, 0, "B"},
        {"CAN cancels an OSC", {"\x1b]0;ti\x18z\x07"}, 1, "z"},
        {"SUB cancels a string", {"\x1b_apc\x1az"}, 0, "z"},
        {"ESC ESC in OSC stays, then backslash ends", {"\x1b]x\x1b\x1b\\y"}, 0, "y"},
        {"escape split across chunks", {"\x1b", "]", "2;t", "\x1b", "\\ok\x07"}, 1, "ok"},
        {"two bells in ground", {"\x07\x07"}, 2, ""},
        {"DEL is visible", {"\x7f"}, 0, "\x7f"},
        {"string escape then other byte returns to string", {"\x1bPa\x1bq\x07\x1b\\z"}, 0, "z"},
        {"empty chunk", {""}, 0, ""},
    };
    for (const auto& c : cases) {
        // Each parser carries its own escape state, so feeding one chunk to both methods of a
        // single parser would process it twice.
        TerminalBellParser parser;
        TerminalBellParser counter;
        std::size_t bells = 0, counted = 0;
        std::string visible;
        for (const auto& chunk : c.chunks) {
            auto r = parser.consume(chunk);
            bells += r.bells;
            visible += r.visible;
            counted += counter.accept(chunk);
        }
        EXPECT_EQ(bells, c.bells) << c.name;
        EXPECT_EQ(counted, c.bells) << c.name;
        EXPECT_EQ(visible, c.visible) << c.name;
    }
}

TEST(TerminalBellParser, scanningMatchesTheByteTableOnRandomStreams)
{
    // The fixed seed gives the same streams on every run, so a failing round can be repeated.
    std::mt19937 random(11);
    static const char special[] = "\x07\x1b\x18\x1a\\[]P_X^m0;\x00\x09\x0a\x0d\x08\x80\x9b"
                                  "abc";
    // The explicit length keeps the NUL inside the array and leaves out only the terminator.
    const std::string alphabet(special, sizeof special - 1);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        const std::size_t length = random() % 600;
        for (std::size_t i = 0; i < length; ++i)
            stream.push_back(random() % 3 == 0 ? 'x' : alphabet[random() % alphabet.size()]);
        ReferenceBellParser reference;
        std::string expectedVisible;
        const std::size_t expectedBells = reference.feed(stream, expectedVisible);

        TerminalBellParser parser, counter;
        std::string visible;
        std::size_t bells = 0, counted = 0;
        for (std::size_t at = 0; at < stream.size();) {
            // Chunks are 1 to 70 bytes long, so sequences get cut at arbitrary places. substr
            // shortens the last one, and `at` may then pass the end, which stops the loop.
            const std::size_t n = 1 + random() % 70;
            const auto chunk = std::string_view(stream).substr(at, n);
            bells += parser.consume(chunk, visible);
            counted += counter.accept(chunk);
            at += n;
        }
        // ASSERT stops at the first bad round, since later ones would add only noise.
        ASSERT_EQ(bells, expectedBells) << "round " << round;
        ASSERT_EQ(counted, expectedBells) << "round " << round;
        ASSERT_EQ(visible, expectedVisible) << "round " << round;
    }
}
