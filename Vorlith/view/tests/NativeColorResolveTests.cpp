/*
 * Checks how a view turns terminal colour attributes into QColor values and how it caches the
 * results. The tests feed escape sequences or call host setters on a 20 by 5 view, resolve
 * attributes under the terminal's lock and compare them with the live palette or with fixed
 * colours. Some effects of fed sequences arrive through the event loop, so the tests pump events
 * before looking at the cache or the view's colours; the host's setters are checked at once.
 */
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/view/ColorConversions.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

using AColor = Attribute::Color;

class NativeColorResolveTest : public ViewFixture {
protected:
    void SetUp() override { makeView(20, 5); }

    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    // The lock is held for the whole lookup; the returned QColor is a value and can be compared
    // after the lock is released.
    QColor resolve(const AColor& color, bool isForeground, bool bold, bool bright)
    {
        return view->terminal().terminalLock.withLock(
            [&] { return view->resolveNativeColor(color, isForeground, bold, bright); });
    }

    // Reads the palette without going through resolveNativeColor, which makes it an independent
    // expected value. at() throws on an index outside the palette instead of reading past its end.
    QColor paletteEntry(int index)
    {
        return view->terminal().terminalLock.withLock(
            [&] { return makeQColor(view->terminal().palette.ansiColors.at(static_cast<size_t>(index))); });
    }
};

TEST_F(NativeColorResolveTest, paletteColoursFollowBoldBrightAndCollapseRules)
{
    struct Case {
        int index;
        bool bold;
        bool bright;
        bool collapse;
        int expected;
    };
    // expected is a palette index, not a colour. The drop by 8 is not limited to the bright
    // sixteen: 200 resolves as 192. With collapse off, 9 stays 9 even though bright colours are
    // not asked for.
    const Case cases[] = {
        {3, true, true, true, 11},                                // bold lifts 0-6 to bright
        {0, true, true, true, 8},       {7, true, true, true, 7}, // bold white stays
        {3, false, true, true, 3},      {12, true, true, true, 12},
        {9, false, false, true, 1}, // without bright colours, 8 and up drop by 8
        {200, false, false, true, 192}, {3, true, false, true, 3},
        {9, false, false, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " bold " << c.bold << " bright " << c.bright
                                          << " collapse " << c.collapse);
        view->setCollapseBrightColorsToBase(c.collapse);
        // rgba() compares 8 bits per channel. QColor's own == also compares the colour spec and
        // the 16-bit components, so it could tell apart colours that look the same.
        EXPECT_EQ(resolve(AColor::ansi256(static_cast<uint8_t>(c.index)), true, c.bold, c.bright).rgba(),
                  paletteEntry(c.expected).rgba());
    }
}

TEST_F(NativeColorResolveTest, defaultColoursFollowReverseVideoAndInvertedOnesAreOpaque)
{
    view->setNativeForegroundColor(QColor(200, 210, 220));
    view->setNativeBackgroundColor(QColor(10, 20, 30, 128));
    const QColor fg(200, 210, 220);
    const QColor bg(10, 20, 30, 128);
    // Without a fourth argument the alpha is 255, the only difference from bg.
    const QColor opaqueBg(10, 20, 30);
    struct Case {
        bool reverse;
        AColor color;
        bool isForeground;
        QColor expected;
    };
    // Reverse video and the inverted attribute each swap foreground and background, so together
    // they cancel out: the last two rows give the same sides as the first two. The background
    // keeps its alpha of 128 as a plain default and loses it when reached through the inverted
    // attribute.
    const Case cases[] = {
        {false, AColor::defaultColor(), true, fg},
        {false, AColor::defaultColor(), false, bg},
        {false, AColor::defaultInvertedColor(), true, opaqueBg},
        {false, AColor::defaultInvertedColor(), false, fg},
        {true, AColor::defaultColor(), true, bg},
        {true, AColor::defaultColor(), false, fg},
        {true, AColor::defaultInvertedColor(), true, fg},
        {true, AColor::defaultInvertedColor(), false, opaqueBg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "reverse " << c.reverse << " inverted " << (c.color.kind == AColor::Kind::defaultInvertedColor)
                     << " foreground " << c.isForeground);
        feed(c.reverse ? "\x1b[?5h" : "\x1b[?5l");
        // The mode has to show in the view's cross-thread state before the colour is resolved, or
        // the case could still see the previous row's setting.
        ASSERT_TRUE(pumpUntil([&] { return view->crossThreadState().reverseColorsActive == c.reverse; }));
        EXPECT_EQ(resolve(c.color, c.isForeground, false, true).rgba(), c.expected.rgba());
    }
}

TEST_F(NativeColorResolveTest, trueColoursAreCachedAndTheFullCacheStartsAgain)
{
    EXPECT_EQ(resolve(AColor::trueColor(1, 2, 3), true, false, true), QColor(1, 2, 3));
    // Adds one entry fewer than the limit, since (1, 2, 3) is already cached. Red and green hold
    // the high and low byte of i, so i = 258 gives (1, 2, 99); the fixed blue of 99 keeps every
    // colour here apart from (1, 2, 3).
    for (int i = 1; i < static_cast<int>(NativeColorCache::trueColorLimit); ++i)
        (void)resolve(AColor::trueColor(static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 99), false, false, true);
    EXPECT_EQ(view->nativeColorCache().cachedTrueColors(), NativeColorCache::trueColorLimit);
    // Seen before: no new entry.
    (void)resolve(AColor::trueColor(1, 2, 3), true, false, true);
    EXPECT_EQ(view->nativeColorCache().cachedTrueColors(), NativeColorCache::trueColorLimit);
    // A colour not seen before finds the cache full: all the old entries go, and this one is the
    // single entry left.
    EXPECT_EQ(resolve(AColor::trueColor(250, 251, 252), true, false, true), QColor(250, 251, 252));
    EXPECT_EQ(view->nativeColorCache().cachedTrueColors(), 1u);
}

TEST_F(NativeColorResolveTest, paletteChangesDropTheCachedEntriesTheyTouch)
{
    // Resolves entries 0 to 7 without bold, so each is cached under its own index. The count of 8
    // holds only if no other palette entry was cached before.
    const auto fill = [&] {
        for (int i = 0; i < 8; ++i)
            (void)resolve(AColor::ansi256(static_cast<uint8_t>(i)), true, false, true);
        EXPECT_EQ(view->nativeColorCache().cachedPaletteEntries(), 8u);
    };
    // A notice still queued here could empty the cache after fill has counted it, and the wait for
    // exactly 7 entries would then fail.
    pumpFor(100); // the set-up's own palette notice
    fill();
    // A program sets entry 5: only that entry goes, and it resolves to the new colour.
    feed("\x1b]4;5;rgb:12/34/56\x1b\\");
    ASSERT_TRUE(pumpUntil([&] { return view->nativeColorCache().cachedPaletteEntries() == 7u; }));
    EXPECT_EQ(resolve(AColor::ansi256(5), true, false, true), QColor(0x12, 0x34, 0x56));
    // Resetting the whole palette drops everything.
    feed("\x1b]104\x1b\\");
    ASSERT_TRUE(pumpUntil([&] { return view->nativeColorCache().cachedPaletteEntries() == 0u; }));
    EXPECT_EQ(resolve(AColor::ansi256(5), true, false, true).rgba(), paletteEntry(5).rgba());
    EXPECT_NE(paletteEntry(5), QColor(0x12, 0x34, 0x56));

    // Host colours: any count redraws and drops the cache; sixteen replace the base colours.
    fill();
    view->installColors(std::vector<Color>(15, Color::from16Bit(0, 0, 0)));
    // No events are pumped first: installColors drops the cache before it returns, even for a
    // count it does not install.
    EXPECT_EQ(view->nativeColorCache().cachedPaletteEntries(), 0u);
    std::vector<Color> base(16, Color::from16Bit(0x1111, 0x2222, 0x3333));
    view->installColors(base);
    EXPECT_EQ(resolve(AColor::ansi256(2), true, false, true).rgba(), makeQColor(base[2]).rgba());
}

} // namespace

TEST_F(NativeColorResolveTest, theViewsDefaultColoursAndTheTerminalsFollowEachOther)
{
    const auto terminalBackground = [&] {
        return view->terminal().terminalLock.withLock([&] { return view->terminal().backgroundColor(); });
    };

    // The host's colours become the terminal's defaults.
    const QColor translucent(10, 20, 30, 128);
    view->setNativeBackgroundColor(translucent);
    view->setNativeForegroundColor(QColor(200, 210, 220));
    EXPECT_EQ(terminalBackground(), colorFromQColor(translucent));
    EXPECT_EQ(view->terminal().terminalLock.withLock([&] { return view->terminal().foregroundColor(); }),
              colorFromQColor(QColor(200, 210, 220)));
    // A fixed time is pumped because there is no change to wait for; the check is that nothing
    // moves.
    pumpFor(50); // the terminal's notices of the host's own change leave the colours as set
    EXPECT_EQ(*view->nativeBackgroundColor(), translucent);

    // A program's change moves the view and keeps the host's transparency.
    feed("\x1b]11;rgb:ffff/0000/0000\x1b\\");
    pumpFor(50);
    const QColor red = *view->nativeBackgroundColor();
    EXPECT_EQ(red.rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(red.alpha(), 128);

    // A notice overtaken by the host's next colour is stale and changes nothing.
    feed("\x1b]11;rgb:0000/0000/ffff\x1b\\");
    // Nothing is pumped between the feed and this call. Pumping here would let the blue notice
    // arrive first, and the test would no longer cover a late one.
    view->setNativeBackgroundColor(QColor(0, 255, 0));
    pumpFor(50);
    EXPECT_EQ(view->nativeBackgroundColor()->rgb(), QColor(0, 255, 0).rgb());
    EXPECT_EQ(terminalBackground(), colorFromQColor(QColor(0, 255, 0)));
}
