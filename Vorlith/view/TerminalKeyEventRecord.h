#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;

namespace vorlith {

// Modifier flags of a key event: the generic flags and the device bits that tell left from right.
struct KeyModifierFlags {
    uint32_t rawValue = 0;

    // Device bits, one per side.
    static constexpr uint32_t leftControl = 0x0001;
    static constexpr uint32_t leftShift = 0x0002;
    static constexpr uint32_t rightShift = 0x0004;
    static constexpr uint32_t leftCommand = 0x0008;
    static constexpr uint32_t rightCommand = 0x0010;
    static constexpr uint32_t leftOption = 0x0020;
    static constexpr uint32_t rightOption = 0x0040;
    static constexpr uint32_t rightControl = 0x2000;
    static constexpr uint32_t deviceBits = 0x207F;
    // Generic flags.
    static constexpr uint32_t capsLock = 1u << 16;
    static constexpr uint32_t shift = 1u << 17;
    static constexpr uint32_t control = 1u << 18;
    static constexpr uint32_t option = 1u << 19;  // Alt
    static constexpr uint32_t command = 1u << 20; // Super
    static constexpr uint32_t numericPad = 1u << 21;
    static constexpr uint32_t function = 1u << 23;

    [[nodiscard]] constexpr bool has(uint32_t bits) const noexcept { return (rawValue & bits) != 0; }
    friend constexpr bool operator==(KeyModifierFlags, KeyModifierFlags) = default;
};

// Key codes of the keys the key handling names (the physical key; layout independent).
namespace KeyCode {
inline constexpr uint16_t returnKey = 36;
inline constexpr uint16_t tab = 48;
inline constexpr uint16_t space = 49;
inline constexpr uint16_t backspace = 51;
inline constexpr uint16_t escape = 53;
inline constexpr uint16_t rightCommand = 54;
inline constexpr uint16_t leftCommand = 55;
inline constexpr uint16_t leftShift = 56;
inline constexpr uint16_t capsLock = 57;
inline constexpr uint16_t leftOption = 58;
inline constexpr uint16_t leftControl = 59;
inline constexpr uint16_t rightShift = 60;
inline constexpr uint16_t rightOption = 61;
inline constexpr uint16_t rightControl = 62;
inline constexpr uint16_t left = 123;
inline constexpr uint16_t right = 124;
inline constexpr uint16_t down = 125;
inline constexpr uint16_t up = 126;
} // namespace KeyCode

// Private-use characters that stand for the function and navigation keys in a key's text.
namespace FunctionKeyCharacter {
inline constexpr uint32_t up = 0xF700;
inline constexpr uint32_t down = 0xF701;
inline constexpr uint32_t left = 0xF702;
inline constexpr uint32_t right = 0xF703;
inline constexpr uint32_t f1 = 0xF704; // through f35 = 0xF726
inline constexpr uint32_t insert = 0xF727;
inline constexpr uint32_t deleteForward = 0xF728;
inline constexpr uint32_t home = 0xF729;
inline constexpr uint32_t end = 0xF72B;
inline constexpr uint32_t pageUp = 0xF72C;
inline constexpr uint32_t pageDown = 0xF72D;
inline constexpr uint32_t printScreen = 0xF72E;
inline constexpr uint32_t scrollLock = 0xF72F;
inline constexpr uint32_t pause = 0xF730;
inline constexpr uint32_t menu = 0xF735;
} // namespace FunctionKeyCharacter

// One key event, independent of the toolkit: which key, what it types, which modifiers.
struct TerminalKeyEventRecord {
    enum class Type : uint8_t { keyDown, keyUp, flagsChanged };

    Type type = Type::keyDown;
    uint16_t keyCode = 0;
    // What the key types with every modifier applied (Control letters give control characters).
    std::string characters;
    // What the key types with Shift alone applied.
    std::string charactersIgnoringModifiers;
    // What the key types with no modifier at all.
    std::string charactersWithoutModifiers;
    KeyModifierFlags modifierFlags;
    bool isRepeat = false;
    // The spacing accent of a dead key, which starts a composition instead of typing.
    std::optional<uint32_t> deadKeyAccent;

    [[nodiscard]] bool has(uint32_t flags) const noexcept { return modifierFlags.has(flags); }
};

// The first scalar of a UTF-8 text, none when it is empty or malformed.
[[nodiscard]] std::optional<uint32_t> firstScalar(std::string_view text);
// The number of scalars of a UTF-8 text.
[[nodiscard]] size_t scalarCount(std::string_view text);

// Builds records from Qt key events. Remembers which side of each modifier is down (X11 and
// Wayland say it only through the modifier key's own event) and the Caps Lock state where the
// platform does not report it. One per view; main thread.
class TerminalKeyEventRecordBuilder {
public:
    // The record of a key press or release.
    [[nodiscard]] TerminalKeyEventRecord record(const QKeyEvent& event);
    // The view lost focus: no modifier is known to be down any more.
    void reset() noexcept { sides_ = 0; }

    // The key code for a Qt key with these modifiers (no native scan code).
    [[nodiscard]] static uint16_t keyCodeForQtKey(int key, bool keypad);
    // The key code for an XKB key code (evdev + 8), none when the key has none.
    [[nodiscard]] static std::optional<uint16_t> keyCodeForScanCode(uint32_t scanCode);

private:
    uint32_t sides_ = 0;
    bool capsLockOn_ = false;
};

} // namespace vorlith
