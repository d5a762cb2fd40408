/*
 * Exercises the object that turns a terminal's cell colours into native ones, against a real
 * ViewTerminal and a main queue that runs only when told to. Calls that touch terminal state are
 * mostly made under the terminal's lock, as resolve and feed do. Colour changes reported by the
 * terminal side take effect on the caches and native colours only after the queue has run, so the
 * tests look at state before and after runUntilIdle. Counters filled by the hooks show when a
 * redraw or a cache clear was requested.
 */
#include "Vorlith/pipeline/ViewTerminal.h"
#include "common/tests/ManualMainQueue.h"
#include "Vorlith/render/colors/TerminalViewColors.h"

#include <gtest/gtest.h>

using namespace vorlith;
using C = Attribute::Color;

namespace {

// The hooks capture this, so a fixture has to stay where it was constructed: a copy or a move
// would leave them writing to the old object.
struct ColorsFixture {
    std::shared_ptr<ViewTerminal> terminal;
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::shared_ptr<TerminalViewColors> colors;
    int dirtyPosts = 0;
    int cacheClears = 0;
    std::optional<RenderColor> layerBackground;

    ColorsFixture()
    {
        TerminalOptions options;
        options.cols = 10;
        options.rows = 4;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
        // The hooks are complete before make receives them, and the native colours are set
        // afterwards, so those setters may already call them. Tests therefore compare dirtyPosts
        // with an earlier reading and not with zero.
        TerminalViewColors::Hooks hooks;
        hooks.postDirty = [this] { ++dirtyPosts; };
        hooks.clearRenderCache = [this] { ++cacheClears; };
        hooks.updateLayerBackground = [this](const RenderColor& c) { layerBackground = c; };
        colors = TerminalViewColors::make(terminal, queue, hooks);
        colors->setNativeForegroundColor({0.9, 0.9, 0.9, 1});
        colors->setNativeBackgroundColor({0.1, 0.2, 0.3, 0.5});
    }

    // Takes the lock for the caller, so it must not be called from inside another withLock block
    // unless the lock is recursive.
    RenderColor resolve(C color, bool foreground = true, bool bold = false, bool bright = true)
    {
        return terminal->terminalLock.withLock(
            [&] { return colors->resolveNativeColor(color, foreground, bold, bright); });
    }

    void feed(std::string_view text)
    {
        terminal->terminalLock.withLock([&] {
            // The depth is raised before feeding and endParse follows under the same lock, so the
            // text is handled as one complete parse.
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
    }

    RenderColor paletteEntry(size_t i) const { return RenderColor::fromColor(terminal->palette.ansiColors.at(i)); }
};

} // namespace

TEST(TerminalViewColorsTest, paletteIndicesFollowBrightAndCollapseOptions)
{
    ColorsFixture f;
    struct Case {
        int index;
        bool bold;
        bool bright;
        bool collapse;
        size_t expected;
    };
    // Bold with bright colours on lifts 3 to 3 + 8 = 11 but leaves 7 alone, and without bold 6
    // stays. With bright off, collapsing takes 8 away: 9 becomes 1 and 200 becomes 192. With
    // collapsing off, 9 is kept.
    const Case cases[] = {
        {3, true, true, true, 11},  {7, true, true, true, 7},      {6, false, true, true, 6},
        {9, false, false, true, 1}, {200, true, false, true, 192}, {9, false, false, false, 9},
    };
    // One fixture serves all cases, so index 9 is resolved first with collapsing and later
    // without: a cached answer to the first must not be given to the second.
    for (const Case& c : cases) {
        f.colors->collapseBrightColorsToBase = c.collapse;
        EXPECT_EQ(f.resolve(C::ansi256(static_cast<uint8_t>(c.index)), true, c.bold, c.bright),
                  f.paletteEntry(c.expected))
            << c.index;
    }
}

TEST(TerminalViewColorsTest, defaultColoursFollowReverseVideo)
{
    ColorsFixture f;
    EXPECT_EQ(f.resolve(C::defaultColor(), true), (RenderColor{0.9, 0.9, 0.9, 1}));
    EXPECT_EQ(f.resolve(C::defaultColor(), false), (RenderColor{0.1, 0.2, 0.3, 0.5}));
    // The inverted default used as text is the background colour made opaque: its alpha goes from
    // 0.5 to 1, whereas the plain background above keeps 0.5.
    EXPECT_EQ(f.resolve(C::defaultInvertedColor(), true), (RenderColor{0.1, 0.2, 0.3, 1}));
    EXPECT_EQ(f.resolve(C::defaultInvertedColor(), false), (RenderColor{0.9, 0.9, 0.9, 1}));

    f.feed("\x1b[?5h"); // DECSCNM
    // The terminal was built with an empty delegate, so nothing passes the mode change on and the
    // test reports it by hand.
    f.colors->colorsChanged();
    EXPECT_TRUE(f.colors->reverseColorsActive());
    EXPECT_EQ(f.resolve(C::defaultColor(), true), (RenderColor{0.1, 0.2, 0.3, 0.5}));
    EXPECT_EQ(f.resolve(C::defaultInvertedColor(), true), (RenderColor{0.9, 0.9, 0.9, 1}));
    // Under reverse video the layer behind the text takes the native foreground, so the area
    // around the cells matches them.
    EXPECT_EQ(f.layerBackground, (RenderColor{0.9, 0.9, 0.9, 1}));
}

TEST(TerminalViewColorsTest, trueColourCacheEmptiesBeforeStoringPastItsLimit)
{
    ColorsFixture f;
    // The low byte of i goes to red and the next byte to green, so the 4096 colours are all
    // different and fill the cache exactly to its limit.
    for (int i = 0; i < 4096; ++i)
        (void)f.resolve(C::trueColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7));
    EXPECT_EQ(f.colors->cachedTrueColors(), 4096u);
    EXPECT_EQ(f.resolve(C::trueColor(1, 2, 3)), RenderColor::fromBytes(1, 2, 3));
    // The new colour finds the cache full, which empties it first, so this colour is the only
    // entry left.
    EXPECT_EQ(f.colors->cachedTrueColors(), 1u);
}

TEST(TerminalViewColorsTest, installColorsRebuildsThePaletteOnlyForSixteenColours)
{
    ColorsFixture f;
    const std::vector<Color> before = f.terminal->palette.ansiColors;
    // One too few and one too many: the palette stays as it was, yet a redraw is still requested
    // once per call.
    for (size_t count : {size_t{15}, size_t{17}}) {
        const int posts = f.dirtyPosts;
        f.colors->installColors(std::vector<Color>(count, Color{1, 2, 3}));
        EXPECT_EQ(f.terminal->palette.ansiColors, before) << count;
        EXPECT_EQ(f.dirtyPosts, posts + 1) << count;
    }
    (void)f.resolve(C::ansi256(1));
    // Makes sure there is an entry to lose, otherwise the zero after the install would prove
    // nothing.
    EXPECT_EQ(f.colors->cachedPaletteEntries(), 1u);
    std::vector<Color> base(16, Color{0, 0, 0});
    base[1] = Color{65535, 0, 0};
    f.colors->installColors(base);
    EXPECT_EQ(f.colors->cachedPaletteEntries(), 0u);
    EXPECT_EQ(f.resolve(C::ansi256(1)), (RenderColor{1, 0, 0, 1}));
    // Counted from construction: it matches the three installs, with 15, 17 and 16 colours.
    EXPECT_EQ(f.cacheClears, 3);
    // The whole screen is to be redrawn.
    EXPECT_EQ(f.terminal->refreshRanges.refreshStart, 0);
    // The terminal has four rows, so the last one is row 3.
    EXPECT_GE(f.terminal->refreshRanges.refreshEnd, 3);
}

TEST(TerminalViewColorsTest, paletteChangesFromTheProgramClearCachedEntriesOnTheMainThread)
{
    ColorsFixture f;
    for (int i : {3, 5})
        (void)f.resolve(C::ansi256(static_cast<uint8_t>(i)));
    // Naming index 5 drops that entry alone and leaves 3 cached; the nullopt further down stands
    // for the whole palette and drops the rest.
    f.terminal->terminalLock.withLock([&] { f.colors->colorChanged(5); });
    EXPECT_EQ(f.colors->cachedPaletteEntries(), 2u); // not before the main thread runs
    f.queue->runUntilIdle();
    EXPECT_EQ(f.colors->cachedPaletteEntries(), 1u);
    f.terminal->terminalLock.withLock([&] { f.colors->colorChanged(std::nullopt); });
    f.queue->runUntilIdle();
    EXPECT_EQ(f.colors->cachedPaletteEntries(), 0u);

    // A hop that arrives after the view is gone does nothing.
    f.terminal->terminalLock.withLock([&] { f.colors->colorChanged(1); });
    f.colors.reset();
    // The queued hop is still counted as run although its target was released before the queue got
    // to it.
    EXPECT_EQ(f.queue->runUntilIdle(), 1);
}

TEST(TerminalViewColorsTest, staleDefaultColourChangesAreDropped)
{
    ColorsFixture f;
    const Color first{65535, 0, 0};
    const Color second{0, 65535, 0};
    // Both changes are queued before either runs. By the time the hop for the first colour arrives
    // the terminal already holds the second, which is how the first is recognised as out of date.
    // The terminal is set before each report for that reason.
    f.terminal->terminalLock.withLock([&] {
        f.terminal->setForegroundColor(first);
        f.colors->setForegroundColor(first);
        f.terminal->setForegroundColor(second);
        f.colors->setForegroundColor(second);
    });
    f.queue->runUntilIdle();
    EXPECT_EQ(f.colors->nativeForegroundColor(), RenderColor::fromColor(second));
    EXPECT_EQ(f.terminal->terminalLock.withLock([&] { return f.colors->queryColors(); }).first, second);

    f.terminal->terminalLock.withLock([&] {
        f.terminal->setBackgroundColor(first);
        f.colors->setBackgroundColor(first);
    });
    f.queue->runUntilIdle();
    EXPECT_EQ(f.colors->nativeBackgroundColor(), RenderColor::fromColor(first));

    // Only the cursor colour is given; the nullopt leaves the cursor's text colour at its default.
    f.terminal->terminalLock.withLock([&] { f.colors->setCursorColor(first, std::nullopt); });
    f.queue->runUntilIdle();
    EXPECT_FALSE(f.colors->cursorColorIsDefault());
    EXPECT_TRUE(f.colors->cursorTextColorIsDefault());
    EXPECT_EQ(f.colors->caretColor(), RenderColor::fromColor(first));
}
