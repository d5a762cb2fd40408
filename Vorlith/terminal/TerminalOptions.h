/*
 * Defines the plain value types that configure a terminal, together with small enums for mouse
 * input, colour scheme and image sizing. The options object is an open struct: its fields can be
 * written directly, and the constructors and a few accessors add range limits on top. The
 * clipboard limits keep the number as supplied in a stored field and expose the effective number
 * through a getter, so readers should go through the getter. The graphics limit works the other
 * way round, being clamped on entry through the short constructor or the setter and then read back
 * unchanged.
 */
#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/terminal/CursorStyle.h"
#include "Vorlith/terminal/input/KittyClipboardTypes.h"
#include "Vorlith/buffer/Color.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlith {

// Which transmission media of the kitty graphics protocol may be used: "f", "t", "s";
// direct transmission ("d") needs no bit.
struct LocalMediaPolicy {
    // An OR of the bits below; 0, the default, permits none of the three media.
    uint8_t rawValue = 0;

    // Each constant is a separate power of two, so they combine without overlap: file with
    // sharedMemory is 5.
    static constexpr uint8_t file = 1;
    static constexpr uint8_t temporaryFile = 2;
    static constexpr uint8_t sharedMemory = 4;

    // True only if all requested bits are set. With rawValue 5, contains(4) is true and
    // contains(6) is false because bit 2 is missing; contains(0) is true for every policy.
    [[nodiscard]] constexpr bool contains(uint8_t bits) const noexcept { return (rawValue & bits) == bits; }
    friend constexpr bool operator==(LocalMediaPolicy, LocalMediaPolicy) = default;
};

// Limits for kitty graphics: how much image data a screen may store, which local media may carry
// it, and an optional directory for temporary files. The default leaves the media bits clear and
// the directory unset.
struct KittyGraphicsConfiguration {
    // Unsigned 32-bit, which is why TerminalOptions clamps its 64-bit input before storing it
    // here.
    uint32_t storageLimitBytesPerScreen = 10000000;
    LocalMediaPolicy localMediaPolicy{};
    std::optional<std::filesystem::path> trustedTemporaryDirectory;

    KittyGraphicsConfiguration() = default;
    KittyGraphicsConfiguration(uint32_t storageLimit, LocalMediaPolicy policy,
                               std::optional<std::filesystem::path> trustedDirectory)
        : storageLimitBytesPerScreen(storageLimit), localMediaPolicy(policy),
          trustedTemporaryDirectory(std::move(trustedDirectory))
    {}

    friend bool operator==(const KittyGraphicsConfiguration&, const KittyGraphicsConfiguration&) = default;
};

// The numbers are what terminalMouseActionFromRaw accepts. They must stay contiguous from 0 with
// wheel last, since that function tests only the upper bound.
enum class TerminalMouseAction : uint32_t { press = 0, release = 1, move = 2, wheel = 3 };
// The same rule applies here: contiguous from 0, with wheelRight last, because
// terminalMouseButtonFromRaw compares against it alone.
enum class TerminalMouseButton : uint32_t {
    left = 0,
    middle = 1,
    right = 2,
    none = 3,
    wheelUp = 4,
    wheelDown = 5,
    wheelLeft = 6,
    wheelRight = 7,
};
[[nodiscard]] std::optional<TerminalMouseAction> terminalMouseActionFromRaw(uint32_t raw) noexcept;
[[nodiscard]] std::optional<TerminalMouseButton> terminalMouseButtonFromRaw(uint32_t raw) noexcept;

enum class RegionalIndicatorWidth : uint8_t { wide, narrow };
enum class TerminalColorScheme : uint8_t { dark, light };

// One requested dimension of an inline image: a number of cells, pixels or percent, or auto.
struct ImageSizeRequest {
    enum class Kind : uint8_t { cells, pixels, percent, automatic };
    Kind kind = Kind::automatic;
    // Equality compares this field for automatic too, so automatic() sets it to 0 and two such
    // requests compare equal.
    int64_t value = 0; // unused for automatic

    static constexpr ImageSizeRequest cells(int64_t n) noexcept { return {Kind::cells, n}; }
    static constexpr ImageSizeRequest pixels(int64_t n) noexcept { return {Kind::pixels, n}; }
    static constexpr ImageSizeRequest percent(int64_t n) noexcept { return {Kind::percent, n}; }
    static constexpr ImageSizeRequest automatic() noexcept { return {Kind::automatic, 0}; }
    friend constexpr bool operator==(const ImageSizeRequest&, const ImageSizeRequest&) = default;
};

// Serves both as the initial stored write limit and as the floor its getter applies. It equals 64
// * 1048576.
inline constexpr int64_t defaultKittyClipboardWriteLimitBytes = 67108864;

// The configuration a terminal is made with. A plain value: the terminal keeps its own copy.
struct TerminalOptions {
    // The terminal raises cols and rows to its own minimums when it resets, and writes the current
    // grid size back into its copy of the options after a resize.
    int64_t cols = 80;
    int64_t rows = 25;
    // The terminal's reset copies this into its line feed mode, so a reset returns that mode to
    // this value.
    bool convertEol = false;
    std::string termName = "xterm-256color";
    CursorStyle cursorStyle = CursorStyle::blinkBlock;
    bool screenReaderMode = false;
    // Stored here without a range check; Terminal::changeScrollback clamps the value it writes
    // back.
    int64_t scrollback = 500;
    int64_t tabStopWidth = 8;
    bool enableSixelReported = true;
    KittyGraphicsConfiguration kittyGraphics{};
    Ansi256PaletteStrategy ansi256PaletteStrategy = Ansi256PaletteStrategy::base16Lab;
    RegionalIndicatorWidth regionalIndicatorWidth = RegionalIndicatorWidth::wide;
    BidiPresentationState initialBidiState{BidiSupportMode::implicit, true, BidiDirection::leftToRight, false};
    // Both constructors that take this value raise it to at least 1, so 0 becomes 1; a direct
    // assignment keeps the number as given.
    int64_t maximumBidiParagraphRows = 500;
    bool initialBidiArrowKeySwap = false;
    std::optional<std::string> featureReport;
    // 65 * 1048576 is 68157440, which is 1048576 more than the default clipboard write limit.
    int64_t maximumOscBytes = 65 * 1048576;
    bool enableOsc8Hyperlinks = true;
    KittyClipboardPolicy kittyClipboardPolicy{};
    // The three stored fields hold numbers as supplied, possibly below the allowed range. Read
    // them through the getters of similar name, which apply the lower bounds.
    int64_t storedKittyClipboardWriteLimitBytes = defaultKittyClipboardWriteLimitBytes;
    int64_t storedKittyClipboardMaximumRepresentations = 256;
    int64_t storedKittyClipboardMaximumAliases = 256;

    // Every default.
    TerminalOptions() = default;

    // Every field, in declaration order except that enableOsc8Hyperlinks comes last.
    TerminalOptions(int64_t cols, int64_t rows, bool convertEol, std::string termName, CursorStyle cursorStyle,
                    bool screenReaderMode, int64_t scrollback, int64_t tabStopWidth, bool enableSixelReported,
                    KittyGraphicsConfiguration kittyGraphics, Ansi256PaletteStrategy ansi256PaletteStrategy,
                    RegionalIndicatorWidth regionalIndicatorWidth, BidiPresentationState initialBidiState,
                    int64_t maximumBidiParagraphRows, bool initialBidiArrowKeySwap,
                    std::optional<std::string> featureReport, int64_t maximumOscBytes,
                    KittyClipboardPolicy kittyClipboardPolicy, int64_t storedKittyClipboardWriteLimitBytes,
                    int64_t storedKittyClipboardMaximumRepresentations, int64_t storedKittyClipboardMaximumAliases,
                    bool enableOsc8Hyperlinks);

    // The short form: kitty graphics from a storage limit alone; the OSC limit, the hyperlink
    // switch and the clipboard settings from defaultValue().
    TerminalOptions(int64_t cols, int64_t rows, bool convertEol, std::string termName, CursorStyle cursorStyle,
                    bool screenReaderMode, int64_t scrollback, int64_t tabStopWidth, bool enableSixelReported,
                    int64_t kittyGraphicsStorageLimit, Ansi256PaletteStrategy ansi256PaletteStrategy,
                    RegionalIndicatorWidth regionalIndicatorWidth, BidiPresentationState initialBidiState,
                    int64_t maximumBidiParagraphRows, bool initialBidiArrowKeySwap,
                    std::optional<std::string> featureReport);

    // The shared ready-made default options, built once per process.
    [[nodiscard]] static const TerminalOptions& defaultValue();

    // At least the default write limit.
    [[nodiscard]] int64_t kittyClipboardWriteLimitBytes() const noexcept;
    // Stores the number unchecked; a value below the floor takes effect as the floor when it is
    // read.
    void setKittyClipboardWriteLimitBytes(int64_t value) noexcept { storedKittyClipboardWriteLimitBytes = value; }
    // At least 1.
    [[nodiscard]] int64_t kittyClipboardMaximumRepresentations() const noexcept;
    void setKittyClipboardMaximumRepresentations(int64_t value) noexcept
    {
        storedKittyClipboardMaximumRepresentations = value;
    }
    // At least 0.
    [[nodiscard]] int64_t kittyClipboardMaximumAliases() const noexcept;
    void setKittyClipboardMaximumAliases(int64_t value) noexcept { storedKittyClipboardMaximumAliases = value; }

    // Widening from 32 bits loses nothing, so the result lies in 0...4294967295 and may differ
    // from the number passed to the setter if that was clamped.
    [[nodiscard]] int64_t kittyGraphicsStorageLimit() const noexcept
    {
        return kittyGraphics.storageLimitBytesPerScreen;
    }
    // Clamped into 0...4294967295.
    void setKittyGraphicsStorageLimit(int64_t value) noexcept;
};

} // namespace vorlith
