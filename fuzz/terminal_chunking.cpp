// The same program output fed whole and one byte at a time must leave the same screen: the
// fast paths (whole control sequences, vectorised ASCII, batches and the cluster cache) may
// only ever do what the byte-at-a-time path does. The output is built from text and
// control-sequence tokens chosen by the input; string sequences (OSC, DCS, APC) are left out,
// since where a chunk starts rightly changes how their 8-bit bytes are read. Both screens must
// also keep every wide character's halves together.
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Every spacer tail follows its wide character, and every wide character keeps its tail
// unless it sits in the last column (a wide character printed where only one column is left
// for it): an operation that cuts one leaves a half that reads as neither.
bool wideHalvesPaired(vorlith::Terminal& t)
{
    vorlith::Buffer& b = t.buffer();
    for (int64_t row = 0; row < b.lines().count(); ++row) {
        vorlith::BufferLine& line = b.ensureLine(row);
        const int64_t cols = line.count();
        for (int64_t col = 0; col < cols; ++col) {
            const vorlith::PackedCell cell = line.packedCell(col);
            if (cell.isWide() && col + 1 < cols && !line.packedCell(col + 1).isSpacerTail())
                return false;
            if (cell.isSpacerTail() && (col == 0 || !line.packedCell(col - 1).isWide()))
                return false;
        }
    }
    return true;
}

// Text that exercises the print paths: ASCII, wide CJK, kana and Hangul, emoji with
// modifiers, joiners and selectors, flags, keycaps, combining marks and cut characters.
// clang-format off
const char* const textTokens[] = {
    "a", "hello ", "x", " ", "0123456789", "\xe4\xb8\xad", "\xe6\x96\x87\xe5\xad\x97", "\xe3\x81\x8b",
    "\xea\xb0\x80", "\xe1\x84\x80\xe1\x85\xa1", "\xf0\x9f\x98\x80", "\xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd",
    "\xe2\x80\x8d", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", "\xef\xb8\x8f", "\xef\xb8\x8e",
    "\xe2\x9d\xa4", "\xf0\x9f\x87\xa9", "\xf0\x9f\x87\xaa", "1\xef\xb8\x8f\xe2\x83\xa3", "e\xcc\x81",
    "\xcc\x81", "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7", "\xe3\x82\x99", "\xe4", "\xb8", "\xc3\xa9",
    "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88",
};
// clang-format on

// Controls around them: moves, wraps, scroll regions, left and right margins, insert mode,
// erasing, colours.
const char* const controlTokens[] = {
    "\r",
    "\n",
    "\b",
    "\t",
    "\x1b[%dC",
    "\x1b[%dD",
    "\x1b[%d;%dH",
    "\x1b[?7l",
    "\x1b[?7h",
    "\x1b[4h",
    "\x1b[4l",
    "\x1b[%d;%dr",
    "\x1b[%dm",
    "\x1b[38;5;%dm",
    "\x1b[0m",
    "\x1b[%dK",
    "\x1b[%dJ",
    "\x1b[%d@",
    "\x1b[%dP",
    "\x1b[%dX",
    "\x1b"
    "7",
    "\x1b"
    "8",
    "\x1b[?6h",
    "\x1b[?6l",
    "\x1b#8",
    "\x1b[%dL",
    "\x1b[%dM",
    "\x1bM",
    "\x1b[%db",
    "\x1b(0",
    "\x1b(B",
    "\x1b[%dS",
    "\x1b[%dT",
    "\x1b[?69h",
    "\x1b[?69l",
    "\x1b[%d;%ds",
    "\x1b[%d'}",
    "\x1b[%d'~",
    "\x1b"
    "6",
    "\x1b"
    "9",
};

std::string programOutput(const uint8_t* data, std::size_t size)
{
    constexpr std::size_t textCount = sizeof textTokens / sizeof textTokens[0];
    constexpr std::size_t controlCount = sizeof controlTokens / sizeof controlTokens[0];
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0xC0) {
            out += textTokens[b % textCount];
            continue;
        }
        const int first = i + 1 < size ? data[++i] % 30 : 1;
        const int second = i + 1 < size ? data[++i] % 45 : 1;
        char token[48];
        std::snprintf(token, sizeof token, controlTokens[(b - 0xC0) % controlCount], first, second);
        out += token;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    vorlith::TerminalOptions options;
    options.cols = 1 + data[0] % 40;
    options.rows = 1 + data[1] % 12;
    options.scrollback = data[2] % 20;
    const std::string output = programOutput(data + 3, std::min<std::size_t>(size - 3, 1024));
    data = reinterpret_cast<const uint8_t*>(output.data());
    size = output.size();

    vorlith::Terminal whole({}, options);
    vorlith::Terminal bytewise({}, options);
    whole.setProtocols(vorlith::standardTerminalProtocols());
    bytewise.setProtocols(vorlith::standardTerminalProtocols());
    whole.terminalLock.lock();
    whole.feedBytes({data, size});
    const std::string expected = vorlith::testing::terminalState(whole);
    const bool wholePaired = wideHalvesPaired(whole);
    whole.terminalLock.unlock();

    bytewise.terminalLock.lock();
    for (std::size_t i = 0; i < size; ++i)
        bytewise.feedBytes({data + i, 1});
    const std::string actual = vorlith::testing::terminalState(bytewise);
    const bool bytewisePaired = wideHalvesPaired(bytewise);
    bytewise.terminalLock.unlock();
    if (!wholePaired || !bytewisePaired)
        std::fprintf(stderr, "unpaired wide halves (whole %d, byte at a time %d):\n%s\n%s\n", wholePaired,
                     bytewisePaired, expected.c_str(), actual.c_str());
    fuzzing::check(wholePaired && bytewisePaired);
    if (actual != expected)
        std::fprintf(stderr, "whole:\n%s\nbyte at a time:\n%s\n", expected.c_str(), actual.c_str());
    fuzzing::check(actual == expected);
    return 0;
}
