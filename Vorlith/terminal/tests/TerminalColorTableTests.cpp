/*
 * Checks what the host is told, and what it is not, when the colour tables change or a session
 * ends. OscFixture records host callbacks as text, and takeCalls returns them and empties the
 * record, so the session tests call it after their set-up to drop earlier entries.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::OscFixture;
using Calls = std::vector<std::string>;

TEST(TerminalColorTables, installingSixteenColoursRebuildsThePaletteQuietly)
{
    OscFixture f;
    const std::vector<Color> before = f.terminal.palette.ansiColors;
    // One colour short, one too many and none at all: such tables are refused whole and the
    // palette stays as it was.
    for (const size_t size : {15u, 17u, 0u}) {
        f.terminal.installColors(std::vector<Color>(size, Color::from8Bit(1, 2, 3)));
        EXPECT_EQ(f.terminal.palette.ansiColors, before) << size;
    }
    f.terminal.installColors(Color::vgaPalette());
    EXPECT_EQ(f.terminal.palette.installedColors, Color::vgaPalette());
    EXPECT_NE(f.terminal.palette.ansiColors, before);
    EXPECT_EQ(f.terminal.palette.defaultAnsiColors, f.terminal.palette.ansiColors);
    EXPECT_EQ(f.takeCalls(), Calls{});
}

TEST(TerminalColorTables, changingThePaletteStrategyRebuildsAndTellsTheHostOnce)
{
    OscFixture f; // base16Lab
    f.terminal.setAnsi256PaletteStrategy(Ansi256PaletteStrategy::base16Lab);
    EXPECT_EQ(f.takeCalls(), Calls{});
    f.terminal.setAnsi256PaletteStrategy(Ansi256PaletteStrategy::xterm);
    EXPECT_EQ(f.takeCalls(), Calls{"colorChanged all"});
    EXPECT_EQ(f.terminal.options().ansi256PaletteStrategy, Ansi256PaletteStrategy::xterm);
    // The new palette is derived from the installed colours, so changing the strategy does not
    // lose them.
    EXPECT_EQ(f.terminal.palette.ansiColors, Color::xterm256Palette(f.terminal.palette.installedColors));
}

TEST(TerminalColorTables, sessionExitLeavesTheAlternateScreen)
{
    OscFixture f;
    f.feed("main\x1b[?1049h\x1b[3;4Halt\x1b[?25l");
    // Puts the alternate screen's cursor on column 2, so it cannot be mistaken for the normal one,
    // which was left on column 4.
    f.terminal.buffer().setX(2);
    f.takeCalls();
    f.terminal.prepareForSessionExit();
    EXPECT_FALSE(f.terminal.isAlternateBufferActive());
    EXPECT_FALSE(f.terminal.modes.cursorHidden);
    EXPECT_EQ(f.takeCalls(), (Calls{"showCursor", "bufferActivated"}));
    EXPECT_EQ(testing::rowText(f.terminal, 0), "main");
    EXPECT_EQ(f.terminal.buffer().x(), 4); // the normal screen's own cursor
    EXPECT_EQ(f.terminal.buffer().y(), 0);
    EXPECT_EQ(testing::rowText(f.terminal, 2), "");
}

TEST(TerminalColorTables, sessionExitOnTheNormalScreenKeepsTheCursorHidden)
{
    OscFixture f;
    f.feed("\x1b[?25l");
    f.terminal.gCharsets[0] = Buffer::Charset{{'q', "\xE2\x94\x80"}};
    f.terminal.charset = f.terminal.gCharsets[0];
    f.terminal.keyboard.keyboardModeNormal.flags = 5;
    f.takeCalls();
    f.terminal.prepareForSessionExit();
    // Leaving the alternate screen is what shows the cursor again; here the exit still resets the
    // character sets and keyboard flags, without a host call.
    EXPECT_TRUE(f.terminal.modes.cursorHidden);
    EXPECT_FALSE(f.terminal.charset);
    EXPECT_FALSE(f.terminal.gCharsets[0]);
    EXPECT_EQ(f.terminal.keyboard.keyboardModeNormal.flags, 0);
    EXPECT_EQ(f.takeCalls(), Calls{});
}

} // namespace
} // namespace vorlith
