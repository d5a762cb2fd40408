/*
 * Checks what the terminal reports back to the program: keyboard flags, focus and visibility,
 * along with a few properties set by the host. ReplyFixture feeds bytes with in(), and ask() or
 * reply() hands over the answer. The tests mix escape sequences with direct changes to the
 * terminal's state, so the order of their steps matters.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::ReplyFixture;

TEST(KittyKeyboardFlags, pushSetAndPopOnTheActiveScreen)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    f.in("\x1b[>1u");
    EXPECT_EQ(t.kittyKeyboardFlags(), 1);
    f.in("\x1b[=3;2u"); // OR
    EXPECT_EQ(t.kittyKeyboardFlags(), 3);
    f.in("\x1b[=1;3u"); // AND NOT
    EXPECT_EQ(t.kittyKeyboardFlags(), 2);
    f.in("\x1b[=5;9u"); // unknown mode: handled, no change
    EXPECT_EQ(t.kittyKeyboardFlags(), 2);
    // Only the five low bits are kept: 255 & 31 = 31.
    f.in("\x1b[=255u");
    EXPECT_EQ(t.kittyKeyboardFlags(), 31);
    EXPECT_EQ(f.ask("\x1b[?u"), "\x1b[?31u");
    f.in("\x1b[<u");
    EXPECT_EQ(t.kittyKeyboardFlags(), 0);
    EXPECT_TRUE(t.keyboard.keyboardModeNormal.stack.empty());
    t.cc.send8bit = true;
    EXPECT_EQ(f.ask("\x1b[?u"), "\x9b?0u");
}

TEST(KittyKeyboardFlags, theStackKeepsSixteenEntriesAndAnOverlongPopEmptiesIt)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    // Each push saves the flags in force before it, so 17 pushes save 0 to 16 and the limit of 16
    // drops the 0. Current flags are then 17; popping two takes off 16 and 15 and leaves 15 in
    // force. The 14 entries left are fewer than the 20 popped next, which falls back to 0.
    for (int i = 1; i <= 17; ++i)
        f.in("\x1b[>" + std::to_string(i) + "u");
    EXPECT_EQ(t.keyboard.keyboardModeNormal.stack.size(), 16u);
    EXPECT_EQ(t.keyboard.keyboardModeNormal.stack.front(), 1); // the initial 0 was dropped
    f.in("\x1b[<2u");
    EXPECT_EQ(t.kittyKeyboardFlags(), 15);
    f.in("\x1b[<20u");
    EXPECT_TRUE(t.keyboard.keyboardModeNormal.stack.empty());
    EXPECT_EQ(t.kittyKeyboardFlags(), 0);
}

TEST(KittyKeyboardFlags, eachScreenHasItsOwnFlags)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    f.in("\x1b[=5u");
    // Swaps the active buffer directly, so no mode sequence can touch the flags on the way.
    TerminalInternals::activeBuffer(t) = t.altBuffer;
    EXPECT_EQ(f.ask("\x1b[?u"), "\x1b[?0u");
    f.in("\x1b[=2u");
    TerminalInternals::activeBuffer(t) = t.normalBuffer;
    EXPECT_EQ(f.ask("\x1b[?u"), "\x1b[?5u");
    EXPECT_EQ(t.keyboard.keyboardModeAlt.flags, 2);
}

TEST(KittyKeyboardFlags, plainCsiUStillRestoresTheCursor)
{
    ReplyFixture f;
    f.in("\x1b[3;4H\x1b[s\x1b[H\x1b[u");
    EXPECT_EQ(f.terminal.buffer().x(), 3);
    EXPECT_EQ(f.terminal.buffer().y(), 2);
}

TEST(FocusAndVisibility, reportOnlyWhenEnabledAndChanged)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    t.setFocused(false);
    EXPECT_EQ(f.reply(), "");
    EXPECT_FALSE(TerminalInternals::reportedFocusState(t));
    t.modes.sendFocus = true;
    t.setFocused(true);
    EXPECT_EQ(f.reply(), "\x1b[I");
    t.setFocused(false);
    EXPECT_EQ(f.reply(), "\x1b[O");

    t.setVisibility(TerminalVisibility::notVisible);
    EXPECT_EQ(f.reply(), "");
    t.visibilityReportsEnabled = true;
    // The change to notVisible was recorded while reports were off, so repeating it now is no
    // change and stays silent.
    t.setVisibility(TerminalVisibility::notVisible);
    EXPECT_EQ(f.reply(), "");
    t.setVisibility(TerminalVisibility::potentiallyVisible);
    t.setVisibility(TerminalVisibility::potentiallyVisible);
    EXPECT_EQ(f.reply(), "\x1b[?999;1n");
}

TEST(TerminalProperties, pressureAndHyperlinkSwitch)
{
    ReplyFixture f;
    Terminal& t = f.terminal;
    t.mouse.primaryPointerPressLocation = Position{3, 4};
    // setPressure is called with the terminal lock held. Stage 1 yields no position; stage 2
    // yields the stored press location.
    t.terminalLock.lock();
    EXPECT_FALSE(t.setPressure(1, 0.5f));
    EXPECT_EQ(t.setPressure(2, 0.9f), (Position{3, 4}));
    t.terminalLock.unlock();
    EXPECT_EQ(t.mouse.pressureStage, 2);

    t.activeHyperlink = ActiveHyperlink{};
    // A marker no real refresh would leave, so the check below can tell an untouched range from
    // one extended to rows().
    t.refreshRanges.refreshEnd = -1;
    t.setEnableOsc8Hyperlinks(true); // unchanged: nothing happens
    EXPECT_TRUE(t.activeHyperlink);
    EXPECT_EQ(t.refreshRanges.refreshEnd, -1);
    t.setEnableOsc8Hyperlinks(false);
    EXPECT_FALSE(t.options().enableOsc8Hyperlinks);
    EXPECT_FALSE(t.activeHyperlink);
    EXPECT_EQ(t.refreshRanges.refreshEnd, t.rows());
}

TEST(TerminalProperties, aRegisteredOscHandlerReplacesTheBuiltInOne)
{
    ReplyFixture f;
    std::string seen;
    // The handler gets the payload without the leading "2;", and the title staying empty shows the
    // built-in code did not run as well.
    f.terminal.registerOscHandler(2, [&](std::span<const uint8_t> bytes) { seen.assign(bytes.begin(), bytes.end()); });
    f.in("\x1b]2;hello\x07");
    EXPECT_EQ(seen, "hello");
    EXPECT_EQ(f.terminal.titles.terminalTitle, "");
}

} // namespace
} // namespace vorlith
