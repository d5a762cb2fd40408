/*
 * Checks the terminal's own state and its dealings with the host: what construction derives from
 * the options, how dirty rows widen the refresh ranges, how erase cells follow the current
 * attribute, and how colours are stored. A colour setter calls the host, and the default host
 * callbacks assign the colour back to the terminal, so flags in the palette keep that round trip
 * from recursing. The terminal does not keep its host alive and has to work after the host is
 * gone. The last test covers what destruction gives back.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;

TEST(TerminalConstruction, startsAtTheOptionsSizeWithTheModesOfTheReset)
{
    Terminal t({}, TerminalOptions{});
    EXPECT_EQ(t.cols(), 80);
    EXPECT_EQ(t.rows(), 25);
    EXPECT_TRUE(t.modes.wraparound);
    EXPECT_TRUE(t.normalBuffer->modes().wraparound);
    EXPECT_TRUE(t.altBuffer->modes().wraparound);
    EXPECT_TRUE(t.modes.sendReceiveMode);
    EXPECT_TRUE(t.modes.alternateScrollMode);
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(t.normalBuffer->scrollback(), 500);
    EXPECT_TRUE(t.normalBuffer->hasScrollback());
    // The alternate buffer has no scrollback value at all, which is different from a scrollback of
    // 0. It also holds no lines yet, although its modes are already set.
    EXPECT_FALSE(t.altBuffer->scrollback().has_value());
    EXPECT_EQ(t.normalBuffer->lines().count(), 25);
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
    // One arena serves both buffers and the terminal, so a style id stored in a cell means the
    // same attribute in either buffer.
    EXPECT_EQ(t.normalBuffer->cellArena(), t.altBuffer->cellArena());
    EXPECT_EQ(t.normalBuffer->cellArena(), t.cellArena);
    EXPECT_EQ(t.normalBuffer->terminal, &t);
    EXPECT_EQ(t.buffer().scrollBottom(), 24);
    EXPECT_EQ(t.buffer().marginRight(), 79);
    EXPECT_EQ(t.palette.ansiColors.size(), 256u);
    EXPECT_EQ(t.palette.ansiColors, t.palette.defaultAnsiColors);
    EXPECT_EQ(t.foregroundColor(), (Color{35389, 35389, 35389}));
    EXPECT_EQ(t.backgroundColor(), (Color{0, 0, 0}));
    EXPECT_TRUE(t.silentLog());
    // An end of -1 is the empty range: construction leaves no row waiting for a refresh.
    EXPECT_EQ(t.refreshRanges.refreshEnd, -1);
}

TEST(TerminalConstruction, paletteFollowsTheStrategyAndTheInitialColours)
{
    struct Case {
        Ansi256PaletteStrategy strategy;
        std::vector<Color> expected;
    };
    // These repeat the default foreground and background, because the two lab strategies compute
    // their palettes from them as well as from the base colours.
    const Color grey{35389, 35389, 35389};
    const Color black{0, 0, 0};
    const Case cases[] = {
        {Ansi256PaletteStrategy::xterm, Color::xterm256Palette(Color::defaultPalette())},
        {Ansi256PaletteStrategy::base16Lab, Color::lab256Palette(Color::defaultPalette(), black, grey, false)},
        {Ansi256PaletteStrategy::base16LabHarmonious, Color::lab256Palette(Color::defaultPalette(), black, grey, true)},
    };
    for (const auto& c : cases) {
        TerminalOptions options = smallOptions(10, 3);
        options.ansi256PaletteStrategy = c.strategy;
        Terminal t({}, options);
        EXPECT_EQ(t.palette.installedColors, Color::defaultPalette());
        EXPECT_EQ(t.palette.defaultAnsiColors, c.expected);
        EXPECT_EQ(t.palette.ansiColors, c.expected);
    }
    // Guards the test itself: if the strategies gave equal palettes, the loop would pass without
    // showing that the option is obeyed.
    EXPECT_NE(cases[0].expected, cases[1].expected);
}

TEST(TerminalConstruction, sizeBelowTheMinimumIsRaised)
{
    // Columns and rows have separate minimums, so 1 by 0 becomes 2 by 1. The buffers must get the
    // raised size and not the requested one.
    Terminal t({}, smallOptions(1, 0));
    EXPECT_EQ(t.cols(), 2);
    EXPECT_EQ(t.rows(), 1);
    EXPECT_EQ(t.buffer().cols(), 2);
    EXPECT_EQ(t.buffer().rows(), 1);
    EXPECT_EQ(t.altBuffer->rows(), 1);
}

TEST(TerminalConstruction, optionsSetLineFeedModeCursorStyleAndBidiState)
{
    TerminalOptions options = smallOptions(10, 4);
    options.convertEol = true;
    options.cursorStyle = CursorStyle::steadyBar;
    options.initialBidiArrowKeySwap = true;
    options.initialBidiState.fallbackDirection = BidiDirection::rightToLeft;
    Terminal t({}, options);
    EXPECT_TRUE(t.modes.lineFeedMode);
    EXPECT_EQ(TerminalInternals::defaultCursorStyle(t), CursorStyle::steadyBar);
    EXPECT_TRUE(t.modes.bidiArrowKeySwap);
    // The bidi option has to reach two places, the terminal's current state and the normal
    // buffer's default.
    EXPECT_EQ(t._currentBidiState.fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.normalBuffer->defaultBidiState.fallbackDirection, BidiDirection::rightToLeft);
}

TEST(TerminalConstruction, negativeScrollbackIsTreatedAsNone)
{
    Terminal t({}, smallOptions(10, 4, -5));
    EXPECT_EQ(t.normalBuffer->scrollback(), 0);
    // The line limit is rows plus scrollback, here 4+0. Using -5 as it is would give a limit below
    // the screen height.
    EXPECT_EQ(t.normalBuffer->lines().maxLength(), 4);
}

TEST(TerminalConstruction, theResetTellsTheHostAboutTheMouseMode)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 4));
    // The host is already called while the constructor runs, and this is the only event it gets.
    EXPECT_EQ(host->events, std::vector<std::string>{"mouseModeChanged"});
}

TEST(TerminalRefresh, markRowDirtyWidensBothRanges)
{
    struct Case {
        std::vector<int64_t> rows;
        int64_t start, end, invariantStart, invariantEnd;
    };
    // The empty range is INT64_MAX to -1, so the first row sets both ends and later rows can only
    // widen it: 7, 2, 5 gives 2 to 7. A row of -1 is ignored, otherwise the start would have
    // dropped to -1.
    const Case cases[] = {
        {{3}, 3, 3, 3, 3},
        {{7, 2, 5}, 2, 7, 2, 7},
        {{-1}, INT64_MAX, -1, INT64_MAX, -1},
        {{30}, 30, 30, 30, 30}, // beyond the screen: taken as it is
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(10, 10));
        for (int64_t row : c.rows)
            t.markRowDirty(row);
        EXPECT_EQ(t.refreshRanges.refreshStart, c.start);
        EXPECT_EQ(t.refreshRanges.refreshEnd, c.end);
        EXPECT_EQ(t.refreshRanges.scrollInvariantRefreshStart, c.invariantStart);
        EXPECT_EQ(t.refreshRanges.scrollInvariantRefreshEnd, c.invariantEnd);
    }
}

TEST(TerminalRefresh, scrollInvariantRowsFollowTheViewport)
{
    Terminal t({}, smallOptions(10, 3));
    feed(t, "1\n2\n3\n4\n5");
    ASSERT_EQ(t.buffer().yDisp(), 2);
    // Feeding has marked rows already; both ranges are emptied so that the next calls are seen
    // alone.
    t.refreshRanges.refreshStart = t.refreshRanges.scrollInvariantRefreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = t.refreshRanges.scrollInvariantRefreshEnd = -1;
    t.markRowDirty(1);
    EXPECT_EQ(t.refreshRanges.refreshStart, 1);
    // The second range counts from the top of the buffer, so screen row 1 becomes 1+2=3.
    EXPECT_EQ(t.refreshRanges.scrollInvariantRefreshStart, 3);
    t.markScreenDirty();
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    // The end is the row count, 3, and not the last row, 2. With the viewport offset the other
    // range becomes 2 to 5.
    EXPECT_EQ(t.refreshRanges.refreshEnd, 3);
    EXPECT_EQ(t.refreshRanges.scrollInvariantRefreshStart, 2);
    EXPECT_EQ(t.refreshRanges.scrollInvariantRefreshEnd, 5);
}

TEST(TerminalAccessors, paletteColorIsNoneOutsideThePalette)
{
    Terminal t({}, smallOptions(10, 3));
    EXPECT_EQ(t.paletteColor(0), t.palette.ansiColors[0]);
    EXPECT_EQ(t.paletteColor(255), t.palette.ansiColors[255]);
    // The palette has 256 entries, so 255 is the last valid index and 256 gives no colour.
    EXPECT_FALSE(t.paletteColor(256).has_value());
}

TEST(TerminalAttribute, eraseCellsFollowTheBackgroundOfTheCurrentAttribute)
{
    Terminal t({}, smallOptions(10, 3));
    Attribute red;
    red.fg = Attribute::Color::ansi256(1);
    red.style.insert(CharacterStyle::bold);
    red.bg = Attribute::Color::ansi256(4);
    t.setCurrentAttribute(red);
    EXPECT_NE(t.curStyleID, 0);
    EXPECT_EQ(t.cellArena->attribute(t.curStyleID), red);
    // An erased cell takes the background alone. The foreground and bold of the current attribute
    // must not come along, so it needs a style of its own in the arena.
    const Attribute& erase = t.cellArena->attribute(t.currentEraseBlankCell.attributeId());
    EXPECT_EQ(erase.bg, Attribute::Color::ansi256(4));
    EXPECT_EQ(erase.fg, Attribute::Color::defaultColor());
    EXPECT_EQ(erase.style.rawValue, 0);
    // The blank and the space cell share the attribute; the difference of 128 is what makes
    // value() read 32, a space.
    EXPECT_EQ(t.currentEraseSpaceCell.rawValue, t.currentEraseBlankCell.rawValue + 128);
    EXPECT_EQ(t.currentEraseSpaceCell.value(), 32u);
}

// A host whose colour callbacks assign the colour again, as a host reacting to the change would.
class ReassigningDelegate : public RecordingDelegate {
public:
    // The counters expose recursion: each callback assigns again, so without a guard in the
    // terminal the calls would never end.
    int foregroundCalls = 0;
    int backgroundCalls = 0;
    int cursorCalls = 0;
    void setForegroundColor(Terminal& source, const Color& color) override
    {
        ++foregroundCalls;
        // Green and blue are replaced by 1, so the stored colour shows whether the assignment from
        // inside the callback took hold.
        source.setForegroundColor(Color{color.red, 1, 1});
    }
    void setBackgroundColor(Terminal& source, const Color& color) override
    {
        ++backgroundCalls;
        source.setBackgroundColor(color);
    }
    void setCursorColor(Terminal& source, const std::optional<Color>& color) override
    {
        ++cursorCalls;
        source.setCursorColor(color);
    }
};

TEST(TerminalColors, assigningFromInsideTheCallbackOnlyStores)
{
    auto host = std::make_shared<ReassigningDelegate>();
    Terminal t(host, smallOptions(10, 3));
    // The outer call reaches the host once, and the nested assignment only stores: 100, 200, 300
    // becomes 100, 1, 1.
    t.setForegroundColor(Color{100, 200, 300});
    EXPECT_EQ(host->foregroundCalls, 1);
    EXPECT_EQ(t.foregroundColor(), (Color{100, 1, 1}));
    t.setBackgroundColor(Color{5, 5, 5});
    EXPECT_EQ(host->backgroundCalls, 1);
    // Clearing the cursor colour calls the host too, which is why two calls are expected below.
    t.setCursorColor(std::nullopt);
    t.setCursorColor(Color{9, 9, 9});
    EXPECT_EQ(host->cursorCalls, 2);
    EXPECT_EQ(t.cursorColor(), (Color{9, 9, 9}));
    // A flag left raised would make later assignments skip the host, so they must all be down
    // again.
    EXPECT_FALSE(t.palette.settingFgColor || t.palette.settingBgColor || t.palette.settingCursorColor);
}

TEST(TerminalColors, xtermStrategyNeverRebuildsThePaletteOnColourChanges)
{
    auto host = std::make_shared<RecordingDelegate>();
    TerminalOptions options = smallOptions(10, 3);
    options.ansi256PaletteStrategy = Ansi256PaletteStrategy::xterm;
    Terminal t(host, options);
    t.palette.ansiColors[20] = Color{1, 2, 3}; // as OSC 4 would
    host->events.clear();
    t.setBackgroundColor(Color{1000, 1000, 1000});
    t.setForegroundColor(Color{2000, 2000, 2000});
    // With this strategy the palette does not depend on the foreground or background, so a colour
    // a program has set for one entry must survive.
    EXPECT_EQ(t.palette.ansiColors[20], (Color{1, 2, 3}));
    EXPECT_TRUE(host->events.empty());
}

TEST(TerminalColors, otherStrategiesRebuildAndNotifyOnEveryChange)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 3));
    // This entry is lost on purpose: the rebuild replaces the whole palette, and the host hears of
    // it in a single event for all colours.
    t.palette.ansiColors[20] = Color{1, 2, 3};
    host->events.clear();
    t.setBackgroundColor(Color{1000, 1000, 1000});
    EXPECT_EQ(host->events, std::vector<std::string>{"colorChanged all"});
    EXPECT_EQ(t.palette.ansiColors, t.palette.defaultAnsiColors);
}

TEST(TerminalColors, defaultHostCallbacksStoreTheColourInTheTerminal)
{
    // The plain base class is used here, so its own callbacks have to write the colours back;
    // queryColors then reads them from the terminal again.
    auto host = std::make_shared<TerminalDelegate>();
    Terminal t(host, smallOptions(10, 3));
    t.setForegroundColor(Color{7, 8, 9});
    t.setCursorColor(Color{1, 1, 1});
    EXPECT_EQ(t.foregroundColor(), (Color{7, 8, 9}));
    EXPECT_EQ(t.cursorColor(), (Color{1, 1, 1}));
    const TerminalColors colors = host->queryColors(t);
    EXPECT_EQ(colors.foreground, (Color{7, 8, 9}));
    EXPECT_EQ(colors.background, t.backgroundColor());
}

TEST(TerminalDelegateDefaults, answerAsTheHostInterfaceSays)
{
    // Only send is implemented: the default paste-event delivery goes through it.
    class SendOnly : public TerminalDelegate {
    public:
        std::vector<uint8_t> sent;
        void send(Terminal&, Bytes data) override { sent.assign(data.begin(), data.end()); }
    };
    auto host = std::make_shared<SendOnly>();
    Terminal t(host, smallOptions(10, 3));
    const uint8_t paste[] = {'h', 'i'};
    // The default passes the paste bytes to send unchanged and reports them as delivered.
    EXPECT_TRUE(host->sendKittyPaste(t, paste));
    EXPECT_EQ(host->sent, (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_TRUE(host->isChildTrusted(t));
    EXPECT_FALSE(host->handleClipboardRead(t, "c"));
    EXPECT_FALSE(host->clipboardRead(t).has_value());
    EXPECT_FALSE(host->cellPixelSize(t).has_value());
    EXPECT_FALSE(host->windowManipulation(
                         t, WindowManipulationCommand::plain(WindowManipulationCommand::Kind::reportWindowTitle))
                     .has_value());
    EXPECT_TRUE(host->kittyClipboardCapabilities(t).isEmpty());
    EXPECT_EQ(host->pasteControlBytes(t), (std::set<uint8_t>{3, 15, 17, 18, 19, 21, 22, 23, 26, 28}));
    bool completed = false;
    // Returning false means the host does not take the request, and then the completion must not
    // run. One flag is shared by the four clipboard calls, so a stray call from any of them is
    // caught.
    EXPECT_FALSE(host->kittyClipboardRead(t, KittyClipboardLocation::standard, "text/plain",
                                          [&](KittyClipboardReadResult) { completed = true; }));
    EXPECT_FALSE(host->kittyClipboardWrite(t, KittyClipboardLocation::primary, {},
                                           [&](KittyClipboardWriteResult) { completed = true; }));
    EXPECT_FALSE(host->kittyClipboardAvailableMimeTypes(
        t, KittyClipboardLocation::standard, [&](std::optional<std::vector<std::string>>) { completed = true; }));
    EXPECT_FALSE(
        host->kittyClipboardRequestPermission(t, {}, [&](KittyClipboardPermissionResult) { completed = true; }));
    EXPECT_FALSE(completed);
}

TEST(TerminalDelegateDefaults, aHostThatIsGoneIsSkipped)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 3));
    // Drops the only owner while the terminal lives on. The bell and the colour change would both
    // call the host; with none left, the terminal has to store the colour itself.
    host.reset();
    feed(t, "\a");
    t.setForegroundColor(Color{3, 3, 3});
    EXPECT_EQ(t.foregroundColor(), (Color{3, 3, 3}));
}

} // namespace
} // namespace vorlith

namespace vorlith {
namespace {

TEST(TerminalLifetime, releasingTheTerminalGivesBackItsPayloadAtoms)
{
    const auto kept = TinyAtom::registerValue(std::string("https://kept.example"));
    const auto held = TinyAtom::registerValue(std::string("https://held.example"));
    ASSERT_TRUE(kept && held);
    {
        Terminal t({}, testing::smallOptions(10, 3));
        // The held atoms are a bitmap with 64 codes to a word: code 130, for example, is bit 2 of
        // word 2. The count is kept separately, so it is set by hand to match the one bit.
        t.payloads->held[held->code / 64] |= uint64_t{1} << (held->code % 64);
        t.payloads->count = 1;
    }
    // The terminal's destruction at the end of the block releases the atoms in its bitmap and no
    // others, so the unmarked one can still be looked up.
    EXPECT_FALSE(TinyAtom::value(held->code).has_value());
    EXPECT_TRUE(TinyAtom::value(kept->code).has_value());
    // No terminal holds this atom, so the test has to release it or it would stay registered after
    // the test.
    TinyAtom::releaseOne(*kept);
}

} // namespace
} // namespace vorlith
