/*
 * Feeds colour-related OSC sequences to a terminal and checks three results: the stored colours,
 * the calls made on the host and the reply bytes. The palette is covered by OSC 4 and 104, the
 * dynamic foreground, background and cursor colours by 10, 11, 12 and 112, and colour scheme
 * notices by direct calls. The fixture's takeCalls and takeSent hand over what has gathered and
 * empty it, so tests call them between steps to discard the effects of setup.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::OscFixture;
using Calls = std::vector<std::string>;

// Wraps a body as an OSC string closed by ESC and a backslash. Tests of the BEL ending write their
// bytes out by hand.
std::string osc(std::string_view body) { return "\x1b]" + std::string(body) + "\x1b\\"; }

// Selects the fixed xterm strategy, under which a changed default foreground or background leaves
// the palette alone; otherwise the expected entries could shift.
TerminalOptions xtermPalette()
{
    TerminalOptions options = testing::smallOptions(10, 3);
    options.ansi256PaletteStrategy = Ansi256PaletteStrategy::xterm;
    return options;
}

TEST(TerminalOscColors, paletteSetsAndQueriesRunPairByPair)
{
    struct Case {
        const char* payload;
        Calls calls;
        std::string sent;
    };
    // Pairs are handled from left to right and take effect at once. A bad colour skips its own
    // pair, but index 256 ends the run, so the valid pair for 3 after it is not applied. An index
    // without a value does nothing, and leading zeros are allowed.
    const std::vector<Case> cases{
        {"1;#ff0000;2;?", {"colorChanged 1"}, "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\"},
        {"1;#ff0000;256;#00ff00;3;#0000ff", {"colorChanged 1"}, ""}, // stops at 256
        {"x;#ff0000", {}, ""},
        {"1;nonsense;2;#00ff00", {"colorChanged 2"}, ""},
        {"1;?;1;?", {}, "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
        {"001;#ff0000", {"colorChanged 1"}, ""},
        {"5", {}, ""},
        {";#ff0000", {}, ""},
    };
    for (const auto& c : cases) {
        OscFixture f(xtermPalette());
        // Known colours are installed before the rebuild, so queries have a fixed answer: entry 1
        // is 205,0,0, and each 8-bit part is doubled to 16 bits, CD becoming cdcd.
        f.terminal.palette.installedColors = Color::xtermPalette();
        f.terminal.rebuildAnsiPalette(false);
        f.feed(osc(std::string("4;") + c.payload));
        EXPECT_EQ(f.takeCalls(), c.calls) << c.payload;
        EXPECT_EQ(f.takeSent(), c.sent) << c.payload;
    }
    OscFixture f(xtermPalette());
    f.feed(osc("4;1;#ff0000;2;rgb:12/34/56"));
    EXPECT_EQ(f.terminal.palette.ansiColors[1], Color::from8Bit(255, 0, 0));
    EXPECT_EQ(f.terminal.palette.ansiColors[2], Color::from8Bit(0x12, 0x34, 0x56));
}

TEST(TerminalOscColors, paletteQueryRepliesWithEightBitControls)
{
    OscFixture f(xtermPalette());
    f.feed(osc("4;1;#102030"));
    // Affects replies only; the query below still arrives in its seven-bit form.
    f.terminal.cc.send8bit = true;
    f.feed(osc("4;1;?"));
    // The literal is split because a hex escape takes in following hex digits, and the 4 would
    // become part of it.
    EXPECT_EQ(f.takeSent(), "\x9D"
                            "4;1;rgb:1010/2020/3030\x9C");
}

TEST(TerminalOscColors, paletteResetRestoresListedOrAllEntries)
{
    OscFixture f(xtermPalette());
    const std::vector<Color> defaults = f.terminal.palette.ansiColors;
    f.feed(osc("4;1;#010101;2;#020202;3;#030303"));
    f.takeCalls();

    // Empty, too large, negative and non-numeric items are passed over without stopping the list,
    // so 3 is still reset and 2 keeps its colour.
    f.feed(osc("104;1;;3;300;-1;x"));
    EXPECT_EQ(f.takeCalls(), (Calls{"colorChanged 1", "colorChanged 3"}));
    EXPECT_EQ(f.terminal.palette.ansiColors[1], defaults[1]);
    EXPECT_EQ(f.terminal.palette.ansiColors[2], Color::from8Bit(2, 2, 2));
    EXPECT_EQ(f.terminal.palette.ansiColors[3], defaults[3]);

    // A list in which nothing is valid resets nothing. Only the form with no list, fed next, means
    // the whole palette.
    f.feed(osc("104;300"));
    EXPECT_EQ(f.takeCalls(), Calls{});
    f.feed("\x1b]104\x1b\\");
    EXPECT_EQ(f.takeCalls(), Calls{"colorChanged all"});
    EXPECT_EQ(f.terminal.palette.ansiColors, defaults);
}

TEST(TerminalOscColors, everyWholePaletteResetRestoresAllEntriesAndTellsTheHostOnce)
{
    struct Case {
        const char* name;
        std::string bytes;
        Calls calls;
    };
    // Both terminators and the soft reset must give a single whole-palette call instead of one per
    // entry. The soft reset also shows the cursor, hence its second call.
    const Case cases[] = {
        {"osc104WithStringTerminator", "\x1b]104\x1b\\", {"colorChanged all"}},
        {"osc104WithBell", "\x1b]104\x07", {"colorChanged all"}},
        {"softReset", "\x1b[!p", {"colorChanged all", "showCursor"}},
    };
    for (const Case& c : cases) {
        OscFixture f(xtermPalette());
        const std::vector<Color> defaults = f.terminal.palette.ansiColors;
        f.feed(osc("4;1;#010101;200;#020202"));
        f.takeCalls();
        f.feed(c.bytes);
        EXPECT_EQ(f.takeCalls(), c.calls) << c.name;
        EXPECT_EQ(f.terminal.palette.ansiColors, defaults) << c.name;
    }
}

// Each item after the first number addresses the next colour, so 10;?;? asks for the foreground
// and then the background. Answers come from the colours the host shows.
TEST(TerminalOscColors, dynamicColorQueriesAnswerWithWhatTheHostShows)
{
    OscFixture f;
    f.host->shownColors = TerminalColors{Color::from8Bit(1, 2, 3), Color::from8Bit(4, 5, 6)};
    f.feed(osc("10;?;?"));
    EXPECT_EQ(f.takeSent(), "\x1b]10;rgb:0101/0202/0303\x1b\\\x1b]11;rgb:0404/0505/0606\x1b\\");
    f.feed(osc("12;?"));
    EXPECT_EQ(f.takeSent(), "\x1b]12;rgb:0101/0202/0303\x1b\\"); // no cursor colour: the foreground
    f.feed(osc("12;#ff0000") + osc("12;?"));
    f.takeCalls();
    EXPECT_EQ(f.takeSent(), "\x1b]12;rgb:ffff/0000/0000\x1b\\");
    f.feed(osc("11;;?;?")); // empty items dropped; the item for 13 is ignored
    EXPECT_EQ(f.takeSent(), "\x1b]11;rgb:0404/0505/0606\x1b\\\x1b]12;rgb:ffff/0000/0000\x1b\\");
}

// A single change produces two identical host calls, and the expected lists keep both. Like
// queries, several values in one sequence move on from 10 to 11.
TEST(TerminalOscColors, dynamicColorChangesStoreAndTellTheHostTwice)
{
    OscFixture f(xtermPalette());
    const std::vector<Color> palette = f.terminal.palette.ansiColors;
    f.feed(osc("10;#102030;#405060"));
    EXPECT_EQ(f.terminal.foregroundColor(), Color::from8Bit(0x10, 0x20, 0x30));
    EXPECT_EQ(f.terminal.backgroundColor(), Color::from8Bit(0x40, 0x50, 0x60));
    EXPECT_EQ(f.takeCalls(), (Calls{"foreground rgb:1010/2020/3030", "foreground rgb:1010/2020/3030",
                                    "background rgb:4040/5050/6060", "background rgb:4040/5050/6060"}));
    EXPECT_EQ(f.terminal.palette.ansiColors, palette); // the xterm palette does not follow the defaults

    // The unreadable colour makes no call, so the pair of calls belongs to the valid one alone.
    f.feed(osc("12;bogus") + osc("12;#0000ff"));
    EXPECT_EQ(f.terminal.cursorColor(), Color::from8Bit(0, 0, 255));
    EXPECT_EQ(f.takeCalls(), (Calls{"cursor rgb:0000/0000/ffff", "cursor rgb:0000/0000/ffff"}));

    f.feed(osc("112") + "\x1b]112\x07");
    EXPECT_EQ(f.takeCalls(), (Calls{"cursor none", "cursor none"}));

    // A host that keeps the defaults assigns the colours back: OSC 112 clears the cursor colour.
    const auto plain = std::make_shared<TerminalDelegate>();
    Terminal t(plain, xtermPalette());
    testing::feed(t, osc("12;#0000ff") + osc("10;#010203"));
    EXPECT_EQ(t.cursorColor(), Color::from8Bit(0, 0, 255));
    EXPECT_EQ(t.foregroundColor(), Color::from8Bit(1, 2, 3));
    testing::feed(t, osc("112"));
    EXPECT_FALSE(t.cursorColor());
}

// Under this strategy the palette is derived from the background, so a new one rebuilds the
// entries and overwrites colours set through OSC 4.
TEST(TerminalOscColors, labPaletteFollowsANewBackground)
{
    OscFixture f; // base16Lab
    f.feed(osc("4;20;#123456"));
    f.takeCalls();
    const std::vector<Color> before = f.terminal.palette.ansiColors;
    f.feed(osc("11;#ffffff"));
    EXPECT_NE(f.terminal.palette.ansiColors, before);
    EXPECT_NE(f.terminal.palette.ansiColors[20], Color::from8Bit(0x12, 0x34, 0x56)); // OSC 4 entries are lost
    const Calls calls = f.takeCalls();
    // Counted, not compared as a full list, because the background change makes other calls as
    // well.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "colorChanged all"), 1);
}

TEST(TerminalOscColors, colorSchemeChangesAreReportedOnlyWhenEnabled)
{
    OscFixture f;
    // The scheme is stored even while updates are off; only the notice is held back.
    f.terminal.setColorScheme(TerminalColorScheme::light, true);
    f.terminal.colorSchemeDidChange();
    EXPECT_EQ(f.takeSent(), "");
    EXPECT_EQ(f.terminal.palette.colorScheme, TerminalColorScheme::light);

    // From here a notice needs both this flag and a true second argument. The silent switch to
    // dark shows the argument's effect, and the return to light sends code 2.
    f.terminal.palette.colorSchemeUpdatesEnabled = true;
    f.terminal.setColorScheme(TerminalColorScheme::dark, false);
    EXPECT_EQ(f.takeSent(), "");
    f.terminal.setColorScheme(TerminalColorScheme::light, true);
    EXPECT_EQ(f.takeSent(), "\x1b[?997;2n");
    f.terminal.cc.send8bit = true;
    // Sends the current scheme again with no change of scheme, now with the single-byte control.
    f.terminal.colorSchemeDidChange();
    EXPECT_EQ(f.takeSent(), "\x9B?997;2n");
}

} // namespace
} // namespace vorlith
