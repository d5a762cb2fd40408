#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowCells;
using testing::smallOptions;

// SPA and EPA mark the text between them protected in ISO mode, where the plain erase forms
// keep protected cells.
TEST(TerminalDispatch, spaAndEpaProtectTheTextBetweenThemInIsoMode)
{
    struct Case {
        const char* bytes;
        const char* cells;
    };
    const Case cases[] = {
        {"\x1bVab\x1bWcd\r\x1b[2K", "a|b"},
        {"\x1bVab\x1bWcd\r\x1b[4X", "a|b"},
        {"\x1bVab\x1bWcd\r\x1b[2X", "a|b|c|d"},
        {"\x1b[1\"qab\x1b[0\"qcd\x1bW\r\x1b[2K", "a|b"}, // EPA turns DEC protection into ISO
        {"\x1bVab\x1b[0\"qcd\r\x1b[2K", ""},             // DECSCA turns it back to DEC
        {"abcd\r\x1b[2K", ""},
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(6, 2));
        feed(t, c.bytes);
        EXPECT_EQ(rowCells(t, 0), c.cells) << c.bytes + 1;
    }
}

TEST(TerminalDispatch, spaSetsIsoModeAndEpaEndsProtection)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "\x1bV");
    EXPECT_EQ(t.characterProtectionMode, Terminal::CharacterProtectionMode::iso);
    EXPECT_TRUE(t.modes.characterProtection);
    feed(t, "\x1bW");
    EXPECT_EQ(t.characterProtectionMode, Terminal::CharacterProtectionMode::iso);
    EXPECT_FALSE(t.modes.characterProtection);
}

// Finals whose handler looks at the intermediates itself are not unknown sequences: a form
// the handler declines changes nothing and is not reported.
TEST(TerminalDispatch, formsDeclinedByTheirHandlerChangeNothingAndAreNotReported)
{
    const char* cases[] = {
        "\x1b[2;4$r", // DECCARA reaches DECSTBM, which declines it
        "\x1b[q",     // DECLL reaches DECSCUSR, which declines it
        "\x1b[4$q",
        "\x1b[!s", // CSI s with other intermediates: nothing
        "\x1b[$u", // neither a keyboard-protocol form nor SCORC
    };
    for (const char* sequence : cases) {
        Terminal t({}, smallOptions(10, 6));
        feed(t, "\x1b[4;5H\x1b[s\x1b[2;3H");
        t.setSilentLog(false);
        corvane::testing::captureLog();
        feed(t, sequence);
        EXPECT_EQ(corvane::testing::capturedLog(), "") << sequence + 1;
        const Buffer& b = t.buffer();
        EXPECT_EQ(b.x(), 2) << sequence + 1;
        EXPECT_EQ(b.y(), 1) << sequence + 1;
        EXPECT_EQ(b.scrollTop(), 0) << sequence + 1;
        EXPECT_EQ(b.scrollBottom(), 5) << sequence + 1;
        EXPECT_EQ(t.options().cursorStyle, TerminalOptions{}.cursorStyle) << sequence + 1;
        feed(t, "\x1b[u"); // the saved cursor is still the one of CSI s above
        EXPECT_EQ(b.x(), 4) << sequence + 1;
        EXPECT_EQ(b.y(), 3) << sequence + 1;
    }
}

} // namespace
} // namespace vorlith
