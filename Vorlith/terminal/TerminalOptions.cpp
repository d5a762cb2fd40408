/*
 * Builds and adjusts the option values a terminal starts from, and converts raw numbers into mouse
 * enums. Limits are enforced at two moments: the bidi row count and the graphics storage limit are
 * clamped when a constructor or the storage setter takes them, while the three clipboard limits
 * are stored as given and clamped each time their getter reads them. The short constructor fills
 * the settings it has no parameter for from the shared default object, which is itself made by the
 * default constructor.
 */
#include "Vorlith/terminal/TerminalOptions.h"

#include <algorithm>

namespace vorlith {

namespace {

// Narrows a signed limit to the 32-bit storage field by saturating instead of wrapping: -5 becomes
// 0, and 5000000000 becomes 4294967295, where a bare cast would give 705032704.
uint32_t clampStorageLimit(int64_t value) noexcept
{
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX));
}

} // namespace

// The range check works because the enumerators run from 0 to 3 without gaps and wheel is the
// last. Raw 3 gives wheel and 4 gives nullopt; an enumerator added after wheel must also replace
// it in the comparison.
std::optional<TerminalMouseAction> terminalMouseActionFromRaw(uint32_t raw) noexcept
{
    if (raw > static_cast<uint32_t>(TerminalMouseAction::wheel))
        return std::nullopt;
    return static_cast<TerminalMouseAction>(raw);
}

// Same scheme with wheelRight as the upper bound, so 0 to 7 convert and 8 gives nullopt. Raw 3
// yields the enumerator none, a valid button value that differs from an empty optional.
std::optional<TerminalMouseButton> terminalMouseButtonFromRaw(uint32_t raw) noexcept
{
    if (raw > static_cast<uint32_t>(TerminalMouseButton::wheelRight))
        return std::nullopt;
    return static_cast<TerminalMouseButton>(raw);
}

// Parameters carry the same names as the members, so inside a body a bare name means the
// parameter, and the strings have been moved from by then. The bidi row count is raised to at
// least 1 here; the clipboard limits go in unchanged because their getters clamp them.
TerminalOptions::TerminalOptions(
    int64_t cols, int64_t rows, bool convertEol, std::string termName, CursorStyle cursorStyle, bool screenReaderMode,
    int64_t scrollback, int64_t tabStopWidth, bool enableSixelReported, KittyGraphicsConfiguration kittyGraphics,
    Ansi256PaletteStrategy ansi256PaletteStrategy, RegionalIndicatorWidth regionalIndicatorWidth,
    BidiPresentationState initialBidiState, int64_t maximumBidiParagraphRows, bool initialBidiArrowKeySwap,
    std::optional<std::string> featureReport, int64_t maximumOscBytes, KittyClipboardPolicy kittyClipboardPolicy,
    int64_t storedKittyClipboardWriteLimitBytes, int64_t storedKittyClipboardMaximumRepresentations,
    int64_t storedKittyClipboardMaximumAliases, bool enableOsc8Hyperlinks)
    : cols(cols), rows(rows), convertEol(convertEol), termName(std::move(termName)), cursorStyle(cursorStyle),
      screenReaderMode(screenReaderMode), scrollback(scrollback), tabStopWidth(tabStopWidth),
      enableSixelReported(enableSixelReported), kittyGraphics(std::move(kittyGraphics)),
      ansi256PaletteStrategy(ansi256PaletteStrategy), regionalIndicatorWidth(regionalIndicatorWidth),
      initialBidiState(initialBidiState), maximumBidiParagraphRows(std::max<int64_t>(maximumBidiParagraphRows, 1)),
      initialBidiArrowKeySwap(initialBidiArrowKeySwap), featureReport(std::move(featureReport)),
      maximumOscBytes(maximumOscBytes), enableOsc8Hyperlinks(enableOsc8Hyperlinks),
      kittyClipboardPolicy(kittyClipboardPolicy),
      storedKittyClipboardWriteLimitBytes(storedKittyClipboardWriteLimitBytes),
      storedKittyClipboardMaximumRepresentations(storedKittyClipboardMaximumRepresentations),
      storedKittyClipboardMaximumAliases(storedKittyClipboardMaximumAliases)
{}

TerminalOptions::TerminalOptions(int64_t cols, int64_t rows, bool convertEol, std::string termName,
                                 CursorStyle cursorStyle, bool screenReaderMode, int64_t scrollback,
                                 int64_t tabStopWidth, bool enableSixelReported, int64_t kittyGraphicsStorageLimit,
                                 Ansi256PaletteStrategy ansi256PaletteStrategy,
                                 RegionalIndicatorWidth regionalIndicatorWidth, BidiPresentationState initialBidiState,
                                 int64_t maximumBidiParagraphRows, bool initialBidiArrowKeySwap,
                                 std::optional<std::string> featureReport)
    : cols(cols), rows(rows), convertEol(convertEol), termName(std::move(termName)), cursorStyle(cursorStyle),
      screenReaderMode(screenReaderMode), scrollback(scrollback), tabStopWidth(tabStopWidth),
      enableSixelReported(enableSixelReported), ansi256PaletteStrategy(ansi256PaletteStrategy),
      regionalIndicatorWidth(regionalIndicatorWidth), initialBidiState(initialBidiState),
      maximumBidiParagraphRows(std::max<int64_t>(maximumBidiParagraphRows, 1)),
      initialBidiArrowKeySwap(initialBidiArrowKeySwap), featureReport(std::move(featureReport))
{
    // The rest of kittyGraphics keeps its defaults (no media, no trusted directory).
    kittyGraphics.storageLimitBytesPerScreen = clampStorageLimit(kittyGraphicsStorageLimit);
    // This must not run while the shared object is still being built. It does not, because
    // defaultValue() uses the default constructor; building that object through this constructor
    // would re-enter its own static initialisation.
    const TerminalOptions& defaults = defaultValue();
    maximumOscBytes = defaults.maximumOscBytes;
    enableOsc8Hyperlinks = defaults.enableOsc8Hyperlinks;
    kittyClipboardPolicy = defaults.kittyClipboardPolicy;
    storedKittyClipboardWriteLimitBytes = defaults.kittyClipboardWriteLimitBytes();
    storedKittyClipboardMaximumRepresentations = defaults.kittyClipboardMaximumRepresentations();
    storedKittyClipboardMaximumAliases = defaults.kittyClipboardMaximumAliases();
}

// The same const object is returned on each call, so a caller that wants to vary the defaults has
// to copy it first.
const TerminalOptions& TerminalOptions::defaultValue()
{
    static const TerminalOptions shared{}; // thread-safe one-time initialisation
    return shared;
}

// The default acts as a floor: a stored 1000 reads as 67108864, while a stored 100000000 is
// returned as it is.
int64_t TerminalOptions::kittyClipboardWriteLimitBytes() const noexcept
{
    return std::max(storedKittyClipboardWriteLimitBytes, defaultKittyClipboardWriteLimitBytes);
}

// A stored 0 or negative number reads as 1, so the limit always admits one representation.
int64_t TerminalOptions::kittyClipboardMaximumRepresentations() const noexcept
{
    return std::max<int64_t>(storedKittyClipboardMaximumRepresentations, 1);
}

// Unlike the representation limit, 0 is kept here and means that no alias is allowed; only
// negative numbers are raised.
int64_t TerminalOptions::kittyClipboardMaximumAliases() const noexcept
{
    return std::max<int64_t>(storedKittyClipboardMaximumAliases, 0);
}

// Changes the limit alone; the media policy and the temporary directory in the same configuration
// stay as they were.
void TerminalOptions::setKittyGraphicsStorageLimit(int64_t value) noexcept
{
    kittyGraphics.storageLimitBytesPerScreen = clampStorageLimit(value);
}

} // namespace vorlith
