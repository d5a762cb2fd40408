/*
 * Pins down the default terminal options, the two constructors and the points at which
 * out-of-range numbers are corrected. Kitty clipboard limits are stored as given and corrected
 * when read, whereas the graphics storage limit and the bidi paragraph row count are already
 * corrected once construction or the setter has run. The later tests cover copying, equality of
 * the graphics configuration, and conversion of cursor styles and mouse enumerations from text or
 * raw numbers.
 */
#include "Vorlith/terminal/TerminalOptions.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

// Calls the shorter constructor, varying just the two arguments that get clamped. The arguments
// are positional and many share a type, so values such as 100, 40, 1000 and 4 differ from the
// defaults and from each other to expose a swapped or ignored one.
TerminalOptions shortOptions(int64_t storageLimit, int64_t maximumBidiParagraphRows)
{
    return TerminalOptions(100, 40, true, "vt220", CursorStyle::steadyBar, false, 1000, 4, false, storageLimit,
                           Ansi256PaletteStrategy::xterm, RegionalIndicatorWidth::narrow,
                           BidiPresentationState{BidiSupportMode::explicit_, false, BidiDirection::rightToLeft, true},
                           maximumBidiParagraphRows, true, std::string("abc"));
}

TEST(TerminalOptions, defaultsMatchTheDocumentedValues)
{
    const TerminalOptions& o = TerminalOptions::defaultValue();
    EXPECT_EQ(o.cols, 80);
    EXPECT_EQ(o.rows, 25);
    EXPECT_FALSE(o.convertEol);
    EXPECT_EQ(o.termName, "xterm-256color");
    EXPECT_EQ(o.cursorStyle, CursorStyle::blinkBlock);
    EXPECT_EQ(o.scrollback, 500);
    EXPECT_EQ(o.tabStopWidth, 8);
    EXPECT_TRUE(o.enableSixelReported);
    EXPECT_EQ(o.kittyGraphics, KittyGraphicsConfiguration(10000000, LocalMediaPolicy{}, std::nullopt));
    EXPECT_EQ(o.ansi256PaletteStrategy, Ansi256PaletteStrategy::base16Lab);
    EXPECT_EQ(o.regionalIndicatorWidth, RegionalIndicatorWidth::wide);
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(o.initialBidiState,
              (BidiPresentationState{BidiSupportMode::implicit, true, BidiDirection::leftToRight, false}));
    EXPECT_EQ(o.maximumBidiParagraphRows, 500);
    EXPECT_FALSE(o.featureReport.has_value());
    // 65 MiB, which leaves one MiB above the 64 MiB clipboard write limit checked below.
    EXPECT_EQ(o.maximumOscBytes, 68157440);
    EXPECT_TRUE(o.enableOsc8Hyperlinks);
    EXPECT_TRUE(o.kittyClipboardPolicy.isEmpty());
    EXPECT_EQ(o.kittyClipboardWriteLimitBytes(), 67108864);
    EXPECT_EQ(o.kittyClipboardMaximumRepresentations(), 256);
    EXPECT_EQ(o.kittyClipboardMaximumAliases(), 256);
    // The defaults are one shared object: a second call returns the same address, so a caller may
    // hold the reference.
    EXPECT_EQ(&TerminalOptions::defaultValue(), &o);
}

// The getters apply lower bounds only: 64 MiB for the write limit, 1 for representations and 0 for
// aliases. A stored 1000 therefore reads back as 67108864 for the first but stays 1000 for the
// other two, and 100000000 passes through all three.
TEST(TerminalOptions, derivedLimitsClampWhatIsRead)
{
    struct Case {
        int64_t stored;
        int64_t writeLimit;
        int64_t representations;
        int64_t aliases;
    };
    const Case cases[] = {
        {1000, 67108864, 1000, 1000},
        {100000000, 100000000, 100000000, 100000000},
        {0, 67108864, 1, 0},
        {-3, 67108864, 1, 0},
    };
    for (const auto& c : cases) {
        TerminalOptions o;
        o.setKittyClipboardWriteLimitBytes(c.stored);
        o.setKittyClipboardMaximumRepresentations(c.stored);
        o.setKittyClipboardMaximumAliases(c.stored);
        // The raw field keeps even a negative number, which shows that the correction happens in
        // the getter and not in the setter.
        EXPECT_EQ(o.storedKittyClipboardWriteLimitBytes, c.stored) << c.stored;
        EXPECT_EQ(o.kittyClipboardWriteLimitBytes(), c.writeLimit) << c.stored;
        EXPECT_EQ(o.kittyClipboardMaximumRepresentations(), c.representations) << c.stored;
        EXPECT_EQ(o.kittyClipboardMaximumAliases(), c.aliases) << c.stored;
    }
}

// The limit is held between 0 and 4294967295, the largest unsigned 32-bit value: -5 becomes 0 and
// 5000000000 becomes the maximum.
TEST(TerminalOptions, kittyGraphicsStorageLimitIsClampedToThirtyTwoBits)
{
    TerminalOptions o;
    o.setKittyGraphicsStorageLimit(-5);
    EXPECT_EQ(o.kittyGraphicsStorageLimit(), 0);
    o.setKittyGraphicsStorageLimit(5000000000);
    EXPECT_EQ(o.kittyGraphicsStorageLimit(), 4294967295);
    o.setKittyGraphicsStorageLimit(1234);
    EXPECT_EQ(o.kittyGraphics.storageLimitBytesPerScreen, 1234u);
    // The shorter constructor has to apply the same clamp as the setter, since it takes a plain
    // signed number too.
    EXPECT_EQ(shortOptions(-1, 5).kittyGraphicsStorageLimit(), 0);
    EXPECT_EQ(shortOptions(5000000000, 5).kittyGraphicsStorageLimit(), 4294967295);
}

// Arguments must land in their own fields, and the settings this constructor does not accept, such
// as the OSC size and the clipboard limits, must equal the defaults.
TEST(TerminalOptions, shortInitialiserTakesTheRestFromTheDefaults)
{
    const TerminalOptions o = shortOptions(42, 0);
    EXPECT_EQ(o.cols, 100);
    EXPECT_EQ(o.rows, 40);
    EXPECT_TRUE(o.convertEol);
    EXPECT_EQ(o.termName, "vt220");
    EXPECT_EQ(o.cursorStyle, CursorStyle::steadyBar);
    EXPECT_EQ(o.scrollback, 1000);
    EXPECT_EQ(o.tabStopWidth, 4);
    EXPECT_FALSE(o.enableSixelReported);
    EXPECT_EQ(o.kittyGraphics, KittyGraphicsConfiguration(42, LocalMediaPolicy{}, std::nullopt));
    EXPECT_EQ(o.ansi256PaletteStrategy, Ansi256PaletteStrategy::xterm);
    EXPECT_EQ(o.regionalIndicatorWidth, RegionalIndicatorWidth::narrow);
    EXPECT_EQ(o.initialBidiState.fallbackDirection, BidiDirection::rightToLeft);
    // A row count of 0 was passed; the constructor raises it to 1.
    EXPECT_EQ(o.maximumBidiParagraphRows, 1);
    EXPECT_TRUE(o.initialBidiArrowKeySwap);
    // Comparing an optional with a plain value is false when the optional is empty, so this checks
    // presence and content together.
    EXPECT_EQ(o.featureReport, "abc");
    EXPECT_EQ(o.maximumOscBytes, 68157440);
    EXPECT_TRUE(o.enableOsc8Hyperlinks);
    EXPECT_TRUE(o.kittyClipboardPolicy.isEmpty());
    EXPECT_EQ(o.storedKittyClipboardWriteLimitBytes, 67108864);
    EXPECT_EQ(o.storedKittyClipboardMaximumRepresentations, 256);
    EXPECT_EQ(o.storedKittyClipboardMaximumAliases, 256);
}

TEST(TerminalOptions, fullInitialiserStoresValuesUnchangedExceptParagraphRows)
{
    // The clipboard numbers 1000, 0 and -3 all lie below what the getters would return, so finding
    // them unchanged in the stored fields proves that this constructor does not clamp them. The
    // row count 0 is the exception and becomes 1.
    const TerminalOptions o(
        3, 2, false, "x", CursorStyle::blinkBar, true, 7, 3, true,
        KittyGraphicsConfiguration(9, LocalMediaPolicy{LocalMediaPolicy::sharedMemory}, std::filesystem::path("/tmp")),
        Ansi256PaletteStrategy::base16LabHarmonious, RegionalIndicatorWidth::wide, BidiPresentationState{}, 0, false,
        std::nullopt, 99, KittyClipboardPolicy{KittyClipboardPolicy::all}, 1000, 0, -3, false);
    EXPECT_EQ(o.maximumBidiParagraphRows, 1);
    EXPECT_TRUE(o.screenReaderMode);
    EXPECT_EQ(o.maximumOscBytes, 99);
    EXPECT_FALSE(o.enableOsc8Hyperlinks);
    EXPECT_EQ(o.kittyClipboardPolicy.rawValue, 3);
    EXPECT_EQ(o.storedKittyClipboardWriteLimitBytes, 1000);
    EXPECT_EQ(o.storedKittyClipboardMaximumRepresentations, 0);
    EXPECT_EQ(o.storedKittyClipboardMaximumAliases, -3);
    EXPECT_EQ(o.kittyGraphics.trustedTemporaryDirectory, std::filesystem::path("/tmp"));
}

// Options are a value type: changing a number and a string in the copy must not reach the source.
TEST(TerminalOptions, optionsAreCopiedOnAssignment)
{
    TerminalOptions a;
    TerminalOptions b = a;
    b.cols = 132;
    b.termName = "other";
    EXPECT_EQ(a.cols, 80);
    EXPECT_EQ(a.termName, "xterm-256color");
}

TEST(KittyGraphicsConfiguration, equalityComparesAllThreeValues)
{
    // Each inequality below changes one member from this base, so a comparison that skipped a
    // member would fail on its own line.
    const KittyGraphicsConfiguration base(5, LocalMediaPolicy{1}, std::nullopt);
    EXPECT_EQ(base, KittyGraphicsConfiguration(5, LocalMediaPolicy{1}, std::nullopt));
    EXPECT_NE(base, KittyGraphicsConfiguration(6, LocalMediaPolicy{1}, std::nullopt));
    EXPECT_NE(base, KittyGraphicsConfiguration(5, LocalMediaPolicy{2}, std::nullopt));
    EXPECT_NE(base, KittyGraphicsConfiguration(5, LocalMediaPolicy{1}, std::filesystem::path("/tmp")));
}

// The parser accepts the identifier made by toString, not the display text from description; a
// missing match gives an empty optional instead of a default style.
TEST(CursorStyle, identifiersRoundTripAndDescriptionsDoNotParse)
{
    for (CursorStyle style : allCursorStyles)
        EXPECT_EQ(cursorStyleFromString(toString(style)), style);
    EXPECT_EQ(cursorStyleFromString("steadyBar"), CursorStyle::steadyBar);
    EXPECT_EQ(cursorStyleFromString("Steady Bar"), std::nullopt);
    EXPECT_EQ(cursorStyleFromString(""), std::nullopt);
    EXPECT_EQ(description(CursorStyle::blinkBlock), "Blinking Block");
    EXPECT_EQ(description(CursorStyle::steadyUnderline), "Steady Underline");
    // The ends of the list are fixed because its order is visible to whoever iterates it.
    EXPECT_EQ(allCursorStyles.front(), CursorStyle::blinkBlock);
    EXPECT_EQ(allCursorStyles.back(), CursorStyle::steadyBar);
}

// Buttons run from 0 to 7 and actions from 0 to 3. The first number past each range gives an empty
// optional, which is not the same as the button enumerator none.
TEST(TerminalMouseEnumerations, rawValuesOutOfRangeMakeNone)
{
    EXPECT_EQ(terminalMouseButtonFromRaw(0), TerminalMouseButton::left);
    EXPECT_EQ(terminalMouseButtonFromRaw(7), TerminalMouseButton::wheelRight);
    EXPECT_EQ(terminalMouseButtonFromRaw(8), std::nullopt);
    EXPECT_EQ(terminalMouseActionFromRaw(3), TerminalMouseAction::wheel);
    EXPECT_EQ(terminalMouseActionFromRaw(4), std::nullopt);
}

} // namespace
} // namespace vorlith
