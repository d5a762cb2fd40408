// The fast paths (whole control sequences in one step, vectorised ASCII runs, batches of
// stand-alone scalars) against the byte-at-a-time path: the same input, fed whole, one
// byte per pass, and in odd-sized chunks, must leave the same terminal.
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::smallOptions;
using testing::terminalState;

// Feeds the input in pieces of the given size and returns the terminal's final state as text. A
// piece may end inside a control sequence or a multi-byte character, so the terminal has to carry
// its half-read state from one call to the next. The chunk size must not be zero, or the loop
// would not advance.
std::string fedInChunks(const std::string& input, size_t chunk)
{
    // Twelve columns and five rows are small enough for short inputs to wrap, scroll and reach the
    // 20 lines of scrollback.
    Terminal t({}, smallOptions(12, 5, 20));
    // Taken once around the loop, so all pieces are fed under a single hold of the lock.
    t.terminalLock.lock();
    // The last piece may be shorter, since substr stops at the end of the input. An empty input
    // skips the loop and yields the state of a new terminal.
    for (size_t at = 0; at < input.size(); at += chunk)
        t.feedText(std::string_view(input).substr(at, chunk));
    t.terminalLock.unlock();
    return terminalState(t);
}

// Holds no expected result: the state after feeding the input whole serves as the reference for
// the other ways of feeding it.
struct FastPathCase {
    const char* name;
    // Built from literals and joined pieces. A literal converts up to its first NUL, so a NUL byte
    // written inside one would cut the input there.
    std::string input;
};

// Repeats a piece to reach an exact length or count. For example "2;3" followed by 22 times
// ";99999" makes 24 parameter values, and "4;5" followed by 23 times ";1" makes 25, one on each
// side of the limit. A count of zero gives an empty string.
std::string many(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Cursor-addressed runs of every length from 1 to 17, each starting one column further
// right, so they end at every column, cut wide characters and reach the right edge.
std::string addressedRuns(const std::string& before)
{
    // The text in "before" is written from column 1 of the row ahead of each run, so that the run
    // overwrites it. With wide characters there, a run starting at an even column begins on the
    // second half of one, and a run starting at an odd column on the first half.
    std::string out;
    for (int length = 1; length <= 17; ++length) {
        // Cycles through the five rows of the screen: length 4 goes to row 5 and length 5 to row
        // 1, so later runs also overwrite earlier ones.
        const int row = 1 + length % 5;
        out += "\x1b[" + std::to_string(row) + ";1H" + before;
        // Start columns cycle through 1 to 4: lengths 1, 2, 3 and 4 start at columns 2, 3, 4 and
        // 1. Length 9 starts at column 2 and ends at column 10, while length 11 starts at column
        // 4, where nine cells are left, and so passes the edge by two.
        out += "\x1b[" + std::to_string(row) + ";" + std::to_string(1 + length % 4) + "H";
        // The first letter depends on the length, so a run of 3 is "def" and a run of 4 "efgh". A
        // cell left over from another run therefore tends to show up as a different letter. The
        // remainder keeps long runs within a to z.
        for (int i = 0; i < length; ++i)
            out += static_cast<char>('a' + (length + i) % 26);
    }
    return out;
}

// Values of zero to eight digits after every length of leading values, so that a value,
// a ";", a ":" or the final byte falls at each place of a 16-byte read and past its end.
std::string valuesAtEveryOffset()
{
    // Mixes one-digit, two-digit and empty values, so that the separators do not fall at regular
    // distances. It is 21 characters long, more than the longest prefix taken from it.
    const std::string leading = "1;22;3;;4;5;;0;7;8;1;";
    std::string out;
    // A prefix may end inside or right after a number, and the value then joins it: three
    // characters give "1;2", and with "6" the second parameter becomes 26. The longest prefix with
    // the eight-digit value makes 26 bytes, well past one 16-byte read.
    for (size_t lead = 0; lead <= 18; ++lead) {
        // The lengths are 0, 1, 4, 5, 6 and 8 digits. The last value is 31 behind six zeros, so
        // its length and its size disagree.
        for (const char* value : {"", "6", "9999", "12345", "654321", "00000031"}) {
            // The endings lead to different handling: a plain final byte for colours or for the
            // cursor, a sub-parameter after a colon, and an intermediate before the final byte.
            // The "x" printed after each sequence makes its effect on position and attributes part
            // of the compared state.
            for (const char* end : {"m", "H", ":3m", " q"})
                out += "\x1b[" + leading.substr(0, lead) + value + ";2" + end + "x";
        }
    }
    return out;
}

// Checks agreement between the ways of feeding, not the correctness of any one of them; what a
// sequence should do has to be tested elsewhere. A new case needs just a name and an input.
TEST(TerminalFastPath, wholeInputsLeaveTheSameTerminalAsByteAtATimeAndOddChunks)
{
    // Inputs are chosen for the 12x5 screen: eleven letters before a wide character leave it a
    // single column at the edge. Many literals are split after an escape such as "\x1b" because a
    // following digit or letter from a to f would be read as part of it.
    const std::vector<FastPathCase> cases = {
        {"sgr colours and resets",
         "\x1b[38;2;1;2;3mred\x1b[0;4;38;5;200mX\x1b[m plain \x1b[1;31;42mbold\x1b[22;39;49m\x1b[0m\r\n"
         "\x1b[48;5;17m\x1b[K\x1b[7mrev\x1b[27m\x1b[38;5;300m\x1b[38;2;10;20mtail"},
        {"sgr colours read straight from the values",
         "\x1b[48;2;300;1;2mA\x1b[38;5m\x1b[58;2;1;2;3;4mB\x1b[38;7;1mC\x1b[1;38;5;196;48;2;1;2;3;4mD\x1b[K"
         "\x1b[38;2;1;2m\x1b[48m\x1b[49mE"},
        {"sgr with colons and sub-parameters", "\x1b[4:3mcurly\x1b[38:2::10:20:30mrgb\x1b[4:0;1mb\x1b[58:5:4mu"},
        {"cursor addressing and clamped parameters",
         "\x1b[3;4Hab\x1b[70000;70000Hz\x1b[;2Hq\x1b[2;;Hr\x1b[0;0Hs\x1b[5Gt\x1b[2Au\x1b[H"},
        {"long and zero-padded parameters",
         "\x1b[0000002;000000003Hm\x1b[12345678;99999999999Hn\x1b[65536;65535Ho\x1b[1;0000000000001Hp"
         "\x1b[38;5;0000000200mq\x1b[0000000001;0000004mr\x1b[2;65534H\x1b[0;;;;;;;1ms trailing text"},
        {"private markers and modes", "\x1b[?25l\x1b[?7lno wrap past the edge here\x1b[?7h\x1b[>c\x1b[=c\x1b[?1049h"
                                      "alt\x1b[?1049l"},
        {"values of every digit count up to the twenty-four value limit",
         "\x1b[9999;10000Ha\x1b[2;3" + many(";99999", 22) + "Hb\x1b[4;5" + many(";1", 23) + "Hc\x1b[" + many(";", 23)
             + "3Hd\x1b[" + many(";", 24) + "3He\x1b[1;22;333;4444;55555;666666;7777777;88888888;999999999"
             + many(";0", 14) + "mf\x1b[5;1234567;7654321H\x1b[00000004;000000006Hg\x1b[1;2;3H" + many("h", 8)},
        {"values at every offset of a 16-byte read", valuesAtEveryOffset()},
        {"sixteen and more values in one read", "\x1b[" + many(";", 15) + "1Ha\x1b[" + many(";", 16) + "2Hb\x1b["
                                                    + many("1;", 8) + "31mc\x1b[" + many("1;", 9) + "32md\x1b["
                                                    + many("0;", 11) + "1;38;5;3me"},
        {"twenty-five parameters are not dispatched", "\x1b[" + many("1;", 24) + "31mx\x1b[" + many("2;", 23) + "4my"},
        {"intermediates, controls and cancels inside sequences",
         "\x1b[2 qa\x1b[!pb\x1b[1\x18mc\x1b[2\nJd\x1b[3\x1b[4me\x1b[1?hf\x1b[:5mg\x1b[?1;2$ph\x1b[5\x7fmi"},
        {"scroll region, index and reverse index",
         "\x1b[2;4r\x1b[4;1H" + many("line\r\n", 7) + "\x1b[2;1H\x1bM\x1bM\x1b[r\x1b[5;1H" + many("x\r\n", 3)},
        {"wrapping text and tabs", many("abcdefghij", 7) + "\tk\tl\r\n\x1b[?7l" + many("wxyz", 5) + "\x1b[?7h"},
        {"insert mode and protection", "abcdef\x1b[1;2H\x1b[4hXY\x1b[4l\x1b[1\"qpro\x1b[0\"q\x1b[1;1H\x1b[?1J"},
        {"character sets", "\x1b(0lqqk\x1b(Bx\x0ejk\x0fy\x1b)0\x0e"
                           "ab\x0f"},
        {"wide characters, emoji and clusters",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e word \xf0\x9f\x98\x80\xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd "
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
         "\xe2\x9d\xa4\xef\xb8\x8f \xe2\x9c\x94\xef\xb8\x8e 1\xef\xb8\x8f\xe2\x83\xa3 "
         "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5 e\xcc\x81te\xcc\x81 \xed\x95\x9c\xea\xb8\x80 "
         "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8 \xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7 \xe3\x81\x82\xe3\x82\xa2"},
        // A cluster's first occurrence is joined one scalar at a time; the batch writes the
        // repeats as the cell that made, at every column of the 12-column screen.
        {"repeated clusters at every column",
         many(
             "e\xcc\x81 \xe2\x9d\xa4\xef\xb8\x8f"
             "1\xef\xb8\x8f\xe2\x83\xa3\xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd"
             "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x87\xaf\xf0\x9f\x87\xb5"
             "x\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7",
             9)},
        {"repeated clusters that cannot be cached",
         many("A\xef\xb8\x8f\xe2\x8c\x9a\xef\xb8\x8e\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5\xf0\x9f\x87\xaf "
              "\xc3\xa9\xe2\x80\x8d\xc3\xa9\xe2\x9c\x94\xef\xb8\x8e\xef\xb8\x8e",
              6)},
        {"repeated widening clusters without autowrap",
         "\x1b[?7labcdefghijk\xe2\x9d\xa4\xef\xb8\x8f x\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\r\n"
             + many("ab\xe2\x9d\xa4\xef\xb8\x8f x\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\r\n", 2)
             + many("abcd\xe2\x9d\xa4\xef\xb8\x8f", 4) + "\x1b[?7h"},
        {"repeated clusters inside left and right margins",
         "\x1b[?69h\x1b[3;9s\x1b[1;3H" + many("e\xcc\x81\xe2\x9d\xa4\xef\xb8\x8f\xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd", 8)
             + "\x1b[?69l"},
        {"repeated clusters in insert mode",
         "abcdefghijkl\r\x1b[4h" + many("e\xcc\x81\xe2\x9d\xa4\xef\xb8\x8f", 4) + "\x1b[4l"},
        {"repeated clusters on colours and over wide characters",
         "\x1b[41m"
             + many("\xe2\x9d\xa4\xef\xb8\x8f"
                    "e\xcc\x81",
                    5)
             + "\x1b[31m" + many("\xe2\x9d\xa4\xef\xb8\x8f", 5) + "\x1b[m\r\n" + many("\xe6\x97\xa5", 6) + "\rx"
             + many("\xe2\x9d\xa4\xef\xb8\x8f", 3) + "\r\n" + many("\xe6\x97\xa5", 6) + "\r"
             + many("\xe2\x9d\xa4\xef\xb8\x8f", 3)},
        {"mixed widths in a one-column margin and left of the left margin",
         "\x1b[?69h\x1b[5;5s\x1b[1;5Hab\xe6\x97\xa5\xe6\x9c\xac"
         "cd\x1b[6;9s\x1b[2;2H\xe6\x97\xa5\xe6\x9c\xac"
         "\xe8\xaa\x9e"
         "abc\xe6\x97\xa5\xe6\x9c\xac"
         "de\xe6\x97\xa5\x1b[?69l"},
        {"wide characters in a one-column margin while its column scrolls",
         "\x1b[?69h\x1b[0;0s\x1b[5;1H" + many("\xe4\xb8\xad ", 4)},
        {"wide characters across the margins of one column while it scrolls",
         many("\xe4\xb8\xad\xe6\x96\x87", 12) + "\x1b[?69h\x1b[4;4s\x1b[5;4H" + many("\xe4\xb8\xad a", 4)},
        {"runs of three-byte characters with jamo, voicing marks and past a batch",
         "x\xea\xb0\x80\xe1\x85\xa1\xea\xb0\x80\xea\xb0\x81\xe1\x86\xa8\xed\x95\x9c\xea\xb8\x80"
         "\xe3\x81\x8b\xe3\x82\x99\xe3\x82\xa2\xe2\x80\x8d\xe3\x82\xa2 \xe6\x97\xa5\xe1\x84\x80\xea\xb0\x80"
         "\xe6\x97\xa5\xe0\xa4\xbe\xe6\x97\xa5 "
             + many("\xe6\x97\xa5\xe6\x9c\xac", 140) + "\xe2\x80\x82\xe2\x9d\xa4\xef\xb8\x8f"},
        {"wide characters at the right edge",
         "abcdefghijk\xe6\x97\xa5\xe6\x9c\xac\x1b[?7l\x1b[1;11H\xe6\x97\xa5z\x1b[?7h"},
        {"invalid utf-8 and DEL in text", "\xc3"
                                          "A\xa9\x85 a\x7f"
                                          "b \xe6\x97 c \xf0\x9f\x98 d \xed\xa0\x80 e \xff"},
        {"strings between text", "a\x1b]2;title\x07"
                                 "b\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\c\x1bPq#0\x1b\\d"
                                 "\x1b_Gx\x1b\\e\x1bX sos \x1b\\f"},
        {"c1 bytes after controls", "a\r\x9b"
                                    "1mb\r\x9d"
                                    "0;t\x07"
                                    "c"},
        {"cursor-addressed runs of every length", addressedRuns("")},
        {"cursor-addressed runs over wide characters", addressedRuns("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
                                                                     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")},
        {"cursor-addressed runs without autowrap", "\x1b[?7l" + addressedRuns("\xe6\x97\xa5") + "\x1b[?7h"},
        {"cursor-addressed runs in insert mode", "\x1b[4h" + addressedRuns("\xe6\x97\xa5") + "\x1b[4l"},
        {"short runs ending in DEL or non-ASCII bytes",
         "\x1b[1;1Habcdefgh\x7f\x1b[2;1Habcdefghijklmno\x7f\x1b[3;1Habc\x7f\x1b[3;6Hab\xff\x1b[4;1H\x80"
         "\x1b[4;3Habcdefghi\xc3\xa9\x1b[5;1Hab\x7f"
         "cdefgh\x1b[5;10Hx\x7fy"},
        {"cursor addressing with origin mode and margins",
         "\x1b[2;4r\x1b[?6h\x1b[1;1Hab\x1b[9;9Hcd\x1b[?69h\x1b[3;8s\x1b[1;1Hxyz1234567\x1b[2;30Hq"
         "\x1b[?6l\x1b[5;5Hlong run inside margins\x1b[?69l\x1b[r\x1b[0;13Hedge"},
        {"escape sequences", "ab\x1b"
                             "7\x1b[2;2Hc\x1b"
                             "8d\x1b#8\x1b"
                             "c after reset\x1b"
                             "D\x1b"
                             "E\x1bH"},
    };
    for (const auto& c : cases) {
        // Fed in one call, so that complete sequences and long runs are available at once to the
        // fast paths.
        const std::string whole = fedInChunks(c.input, c.input.size());
        // With a single byte per call no sequence or run is ever seen whole, which makes this the
        // slow path to compare with.
        EXPECT_EQ(fedInChunks(c.input, 1), whole) << c.name << ": one byte per pass";
        // The sizes cut at different places. In a run of three-byte characters, chunks of 3 keep
        // them whole, while chunks of 7 cut after one byte of a character, then after two, then
        // between characters. All three are shorter than a 16-byte read.
        for (const size_t chunk : {2u, 3u, 7u})
            EXPECT_EQ(fedInChunks(c.input, chunk), whole) << c.name << ": chunks of " << chunk;
    }
}

} // namespace
} // namespace vorlith
