/*
 * Checks the colour arithmetic that drawing relies on: conversion between unit-range RenderColor
 * values and 16-bit engine colours, mixing and compositing, and the search that moves text toward
 * black or white until it contrasts enough with its background. The tests hold no shared state and
 * call the functions directly. Expected values are exact where the arithmetic allows it. Results
 * of the contrast search are checked from both sides: the returned colour reaches the ratio, and a
 * slightly smaller move does not.
 */
#include "Vorlith/render/colors/MinimumContrast.h"
#include "Vorlith/render/colors/RenderColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorlith;
using namespace vorlith::MinimumContrast;

namespace {

// Takes colours instead of luminances, so the tests can measure a result independently of the
// function that produced it.
double ratioOf(const Rgb& a, const Rgb& b) { return contrastRatio(relativeLuminance(a), relativeLuminance(b)); }

} // namespace

TEST(RenderColorTest, conversionsToAndFromEngineColoursAreExact)
{
    struct Case {
        RenderColor in;
        Color expected;
    };
    // Scaling is by 65535 and drops the fraction: 0.5 gives 32767.5 and so 32767, 0.25 gives
    // 16383.75 and so 16383. NaN has to come out as 0, since converting it straight to an integer
    // is undefined.
    const Case cases[] = {
        {{1, 1, 1, 1}, {65535, 65535, 65535}},
        {{0.5, 0.5, 0.5, 1}, {32767, 32767, 32767}}, // truncated, not rounded
        {{-0.2, 1.7, 0, 0.3}, {0, 65535, 0}},        // clamped, alpha dropped
        {{std::numeric_limits<double>::quiet_NaN(), 0.25, 1, 1}, {0, 16383, 65535}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.toColor(), c.expected);

    const RenderColor red = RenderColor::fromColor({65535, 0, 0});
    EXPECT_EQ(red, (RenderColor{1, 0, 0, 1}));
    EXPECT_EQ(red.toColor(), (Color{65535, 0, 0}));
    // Because toColor truncates, a quotient landing a hair low would come back one unit short. The
    // values sit at both ends and around the middle of the range to catch that.
    for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{257}, uint16_t{32768}, uint16_t{65534}, uint16_t{65535}})
        EXPECT_EQ(RenderColor::fromColor({v, v, v}).toColor(), (Color{v, v, v})) << v;
    EXPECT_EQ(RenderColor::fromBytes(255, 0, 51), (RenderColor{1, 0, 0.2, 1}));
}

TEST(RenderColorTest, mixingKeepsTheFirstAlphaAndCompositingIsSourceOver)
{
    EXPECT_EQ((RenderColor{0, 0, 0, 1}).mixed({1, 1, 1, 1}), (RenderColor{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ((RenderColor{0.2, 0.4, 0.6, 0.4}).mixed({0.4, 0.4, 0.4, 1}).alpha, 0.4);

    const RenderColor opaque{0.3, 0.6, 0.9, 1};
    EXPECT_EQ(opaque.composited({0, 0, 0, 1}), opaque);
    EXPECT_EQ((RenderColor{1, 1, 1, 0.5}).composited({0, 0, 0, 1}), (RenderColor{0.5, 0.5, 0.5, 1}));
    // Nothing to show: the colour itself.
    EXPECT_EQ((RenderColor{1, 0, 0, 0}).composited({0, 0, 1, 0}), (RenderColor{1, 0, 0, 0}));
    // Two half-transparent layers: alpha 0.75, the top colour weighted 2:1.
    const RenderColor both = (RenderColor{1, 1, 1, 0.5}).composited({0, 0, 0, 0.5});
    EXPECT_DOUBLE_EQ(both.alpha, 0.75);
    // Red is (1 * 0.5 + 0 * 0.5 * 0.5) / 0.75, about 0.667: the sum is divided by the resulting
    // alpha, so the colour is not premultiplied.
    EXPECT_DOUBLE_EQ(both.red, 0.5 / 0.75);
}

TEST(MinimumContrastTest, luminanceAndRatioFollowTheWcagDefinitions)
{
    EXPECT_DOUBLE_EQ(relativeLuminance({1, 1, 1}), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance({0, 0, 0}), 0.0);
    // 0.04045 is the last channel value on the linear part of the sRGB curve, so it is divided by
    // 12.92 and not put through the power function.
    EXPECT_DOUBLE_EQ(relativeLuminance({0.04045, 0, 0}), 0.2126 * 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(ratioOf({0, 0, 0}, {1, 1, 1}), 21.0);
    EXPECT_DOUBLE_EQ(ratioOf({1, 1, 1}, {0, 0, 0}), 21.0);
}

TEST(MinimumContrastTest, ratioOfOneOrLessOrAlreadyMetKeepsTheForeground)
{
    const RenderColor grey{0.5, 0.5, 0.5, 0.7};
    const RenderColor white{1, 1, 1, 1};
    // NaN compares false with everything, so it needs its own case beside the ratios of one or
    // less.
    for (double ratio : {-3.0, 0.0, 1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(contrastAdjusted(grey, ratio, white), grey) << ratio;
    // Black on white is exactly 21:1, so even the highest possible ratio counts as met, and the
    // alpha of 0.25 must survive untouched.
    const RenderColor black{0, 0, 0, 0.25};
    EXPECT_EQ(contrastAdjusted(black, 21, white), black);
}

TEST(MinimumContrastTest, midGreyOnWhiteDarkensJustEnough)
{
    const Rgb grey{0.5, 0.5, 0.5};
    const Rgb white{1, 1, 1};
    const Rgb out = ensureContrast(grey, 4.5, white);
    EXPECT_EQ(out.red, out.green);
    EXPECT_EQ(out.red, out.blue);
    EXPECT_LT(out.red, 0.5);
    EXPECT_GE(ratioOf(out, white), 4.5);
    // One search step less darkening no longer reaches the ratio.
    const double t = 1 - out.red / 0.5;
    // The result is 0.5 * (1 - t), so t is recovered from it and reduced by 2^-20 to get a grey
    // one step lighter.
    const double lighter = 0.5 - 0.5 * (t - std::ldexp(1.0, -20));
    EXPECT_LT(ratioOf({lighter, lighter, lighter}, white), 4.5);

    // The foreground's alpha of 0.6 is carried over, while the background's 0.1 has no influence:
    // the channels equal those found for opaque white.
    const RenderColor adjusted = contrastAdjusted({0.5, 0.5, 0.5, 0.6}, 4.5, {1, 1, 1, 0.1});
    EXPECT_EQ(adjusted, (RenderColor{out.red, out.green, out.blue, 0.6}));
}

TEST(MinimumContrastTest, textEqualToItsBackgroundMovesTowardBlackFirst)
{
    const Rgb white{1, 1, 1};
    const Rgb out = ensureContrast(white, 3, white);
    EXPECT_LT(out.red, 1.0);
    EXPECT_GE(ratioOf(out, white), 3.0);
    const double t = 1 - out.red;
    const double lighter = 1 - (t - std::ldexp(1.0, -20));
    EXPECT_LT(ratioOf({lighter, lighter, lighter}, white), 3.0);

    // Dark text on black goes toward white.
    const Rgb dark{0.1, 0.1, 0.1};
    const Rgb up = ensureContrast(dark, 7, {0, 0, 0});
    EXPECT_GT(up.red, 0.1);
    EXPECT_GE(ratioOf(up, {0, 0, 0}), 7.0);
}

TEST(MinimumContrastTest, unreachableRatiosGiveTheBetterExtreme)
{
    // Black reaches about 5.3:1 against mid-grey, white about 4.0:1: black, the first target.
    EXPECT_EQ(ensureContrast({0.5, 0.5, 0.5}, 21, {0.5, 0.5, 0.5}), (Rgb{0, 0, 0}));
    // Light grey text on a slightly lighter grey: black (first) falls short, white is worse.
    EXPECT_EQ(ensureContrast({0.7, 0.7, 0.7}, 15, {0.75, 0.75, 0.75}), (Rgb{0, 0, 0}));
    // Lighter than a dark-grey background: white first; it falls short and black is worse still.
    EXPECT_EQ(ensureContrast({0.3, 0.3, 0.3}, 15, {0.2, 0.2, 0.2}), (Rgb{1, 1, 1}));
    // The first direction falls short but the second reaches it: the second wins.
    const Rgb bg{0.6, 0.6, 0.6};
    // The text is slightly lighter than the background, so white is tried first but reaches only
    // about 2.9:1. Black could reach about 7.4:1, so a ratio of 5 is found on the dark side.
    const Rgb second = ensureContrast({0.61, 0.61, 0.61}, 5, bg);
    EXPECT_GE(ratioOf(second, bg), 5.0);
    EXPECT_LT(second.red, 0.6);
    // With the target given, there is no second direction: when the ratio is out of reach the
    // target itself is returned, even though black would do better here.
    EXPECT_EQ(mixTowardContrast({0.5, 0.5, 0.5}, {1, 1, 1}, 21, {0.5, 0.5, 0.5}), (Rgb{1, 1, 1}));
}
