/*
 * Checks that captured colours and font sets are reused until something that affects them changes.
 * The appearance test passes a series of sources to one cache, each differing from the last in a
 * chosen way, and reads the capture counter after most steps, so its steps depend on their order.
 * The remaining tests cover the static colour conversion and the font snapshot, which needs the
 * DejaVu files on disk.
 */
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/FrameCaptureCache.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorlith;

namespace {

// Returns the same values on every call, so two calls compare equal and the second capture can be
// reused. The red caret colour goes unused until a test clears cursorColorIsDefault.
FrameAppearanceSources sources()
{
    FrameAppearanceSources s;
    s.nativeForeground = {0.9, 0.9, 0.9, 1};
    s.nativeBackground = {0.1, 0.1, 0.2, 1};
    s.selectedTextBackground = {0, 0, 1, 1};
    s.selectedTextForeground = {1, 1, 1, 1};
    s.caretColor = {1, 0, 0, 1};
    s.appearanceName = "dark";
    return s;
}

} // namespace

TEST(FrameCaptureCacheTest, appearanceIsReusedUntilAColourOrTheAppearanceChanges)
{
    FrameCaptureCache cache;
    const FrameAppearance first = cache.captureAppearance(sources());
    EXPECT_EQ(first.effectiveForegroundColor, (FrameColor{0.9, 0.9, 0.9, 1}));
    EXPECT_EQ(first.caretColor, first.effectiveForegroundColor);     // default caret: the foreground
    EXPECT_EQ(first.caretTextColor, first.effectiveBackgroundColor); // default caret text: the background
    EXPECT_FALSE(first.linkColor);
    (void)cache.captureAppearance(sources());
    EXPECT_EQ(cache.appearanceCaptures(), 1u);

    // Reverse video swaps the colours and forces a new capture.
    auto reversed = sources();
    reversed.reverseColorsActive = true;
    const FrameAppearance swapped = cache.captureAppearance(reversed);
    EXPECT_EQ(swapped.effectiveForegroundColor, first.effectiveBackgroundColor);
    EXPECT_EQ(swapped.effectiveBackgroundColor, first.effectiveForegroundColor);
    EXPECT_EQ(swapped.caretColor, first.effectiveBackgroundColor);
    EXPECT_EQ(cache.appearanceCaptures(), 2u);

    // Another appearance with the same colours, a link colour, explicit caret colours.
    auto light = reversed;
    // Only the name differs from the last capture, which shows that equal colours alone are not
    // enough for reuse.
    light.appearanceName = "light";
    (void)cache.captureAppearance(light);
    EXPECT_EQ(cache.appearanceCaptures(), 3u);
    light.linkColor = RenderColor{0, 0.5, 1, 1};
    light.cursorColorIsDefault = false;
    light.cursorTextColorIsDefault = false;
    const FrameAppearance custom = cache.captureAppearance(light);
    EXPECT_EQ(custom.linkColor, (FrameColor{0, 0.5, 1, 1}));
    EXPECT_EQ(custom.caretColor, (FrameColor{1, 0, 0, 1}));
    // The flag is off but the sources hold no caret text colour, so the foreground is used. Under
    // reverse video that is the native background, {0.1, 0.1, 0.2, 1}.
    EXPECT_EQ(custom.caretTextColor, custom.effectiveForegroundColor); // no caret text colour set
    // The link colour and both caret flags changed before a single call, so together they cost one
    // capture.
    EXPECT_EQ(cache.appearanceCaptures(), 4u);
}

TEST(FrameCaptureCacheTest, frameColoursAreClampedAndUnreadableColoursAreGrey)
{
    EXPECT_EQ(FrameCaptureCache::frameColor({1.5, -0.2, 0.5, 2}), (FrameColor{1, 0, 0.5, 1}));
    // About 0.54. One NaN component turns red, green and blue grey together, not just the
    // component that is unreadable.
    const double grey = 35389.0 / 65535.0;
    EXPECT_EQ(FrameCaptureCache::frameColor({std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}),
              (FrameColor{grey, grey, grey, 1}));
}

TEST(FrameCaptureCacheTest, fontSetsAreSharedAndReusedWhileTheFontsStay)
{
    const auto load = [](const char* file) {
        return FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + file, 0, 12);
    };
    std::array<FontPtr, 4> fonts{load("DejaVuSansMono.ttf"), load("DejaVuSansMono-Bold.ttf"),
                                 load("DejaVuSansMono-Oblique.ttf"), load("DejaVuSansMono-BoldOblique.ttf")};
    FrameCaptureCache cache;
    const FrameFontSet set = cache.snapshotFontSet(fonts);
    EXPECT_EQ(set.normalReference, fonts[0]);
    EXPECT_EQ(set.boldItalicReference, fonts[3]);
    EXPECT_EQ(cache.snapshotFontSet(fonts), set);
    // The array is changed in place, so the cache has to notice the new bold font rather than hand
    // back the set it just built.
    fonts[1] = fonts[0];
    EXPECT_EQ(cache.snapshotFontSet(fonts).boldReference, fonts[0]);
}
