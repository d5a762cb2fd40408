#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The kitty keyboard protocol's vocabulary: enhancement flags, modifiers, keys and key events.
// The terminal keeps the flags and builds events; protocols/KittyKeyboard.h encodes them.

namespace vorlith {

// Progressive enhancement flags (CSI > flags u).
struct KittyKeyboardFlags {
    int64_t rawValue = 0;

    static constexpr int64_t disambiguateEscapeCodes = 1;
    static constexpr int64_t reportEventTypes = 2;
    static constexpr int64_t reportAlternateKeys = 4;
    static constexpr int64_t reportAllKeysAsEscapeCodes = 8;
    static constexpr int64_t reportAssociatedText = 16;
    static constexpr int64_t all = 31;

    [[nodiscard]] constexpr bool contains(int64_t bits) const noexcept { return (rawValue & bits) == bits; }
    [[nodiscard]] constexpr bool isEmpty() const noexcept { return rawValue == 0; }
    friend constexpr bool operator==(KittyKeyboardFlags, KittyKeyboardFlags) = default;
};

// Modifier bits; escape codes carry 1 + the value.
struct KittyKeyboardModifiers {
    uint32_t rawValue = 0;

    static constexpr uint32_t shift = 1;
    static constexpr uint32_t alt = 2;
    static constexpr uint32_t ctrl = 4;
    static constexpr uint32_t super = 8;
    static constexpr uint32_t hyper = 16;
    static constexpr uint32_t meta = 32;
    static constexpr uint32_t capsLock = 64;
    static constexpr uint32_t numLock = 128;
    static constexpr uint32_t locks = capsLock | numLock;

    [[nodiscard]] constexpr bool contains(uint32_t bits) const noexcept { return (rawValue & bits) == bits; }
    [[nodiscard]] constexpr bool containsAny(uint32_t bits) const noexcept { return (rawValue & bits) != 0; }
    friend constexpr bool operator==(KittyKeyboardModifiers, KittyKeyboardModifiers) = default;
};

// The raw value is the event parameter of escape codes.
enum class KittyKeyboardEventType : uint8_t { press = 1, repeatPress = 2, release = 3 };

// None for any raw value but 1, 2 and 3.
[[nodiscard]] constexpr std::optional<KittyKeyboardEventType> kittyKeyboardEventType(int64_t rawValue) noexcept
{
    if (rawValue < 1 || rawValue > 3)
        return std::nullopt;
    return static_cast<KittyKeyboardEventType>(rawValue);
}

// In the protocol's order; delete_ because delete is a C++ keyword.
// clang-format off
enum class KittyFunctionalKey : uint8_t {
    escape, enter, tab, backspace, insert, delete_, up, down, left, right, home, end, pageUp, pageDown,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20,
    f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35,
    menu, capsLock, scrollLock, numLock, printScreen, pause,
    keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
    keypadDecimal, keypadDivide, keypadMultiply, keypadSubtract, keypadAdd, keypadEnter, keypadEqual,
    keypadSeparator, keypadLeft, keypadRight, keypadUp, keypadDown, keypadPageUp, keypadPageDown, keypadHome,
    keypadEnd, keypadInsert, keypadDelete, keypadBegin,
    mediaPlay, mediaPause, mediaPlayPause, mediaReverse, mediaStop, mediaFastForward, mediaRewind,
    mediaTrackNext, mediaTrackPrevious, mediaRecord, volumeDown, volumeUp, volumeMute,
    leftShift, leftControl, leftAlt, leftSuper, leftHyper, leftMeta,
    rightShift, rightControl, rightAlt, rightSuper, rightHyper, rightMeta,
    isoLevel3Shift, isoLevel5Shift,
};
// clang-format on

inline constexpr int kittyFunctionalKeyCount = static_cast<int>(KittyFunctionalKey::isoLevel5Shift) + 1;

// The key of an event: a character, a functional key, or none (an event carrying only text).
struct KittyKey {
    enum class Kind : uint8_t { none, unicode, functional };
    Kind kind = Kind::none;
    uint32_t scalar = 0;                                           // unicode
    KittyFunctionalKey functionalKey = KittyFunctionalKey::escape; // functional

    [[nodiscard]] static constexpr KittyKey none() noexcept { return {}; }
    [[nodiscard]] static constexpr KittyKey unicode(uint32_t scalar) noexcept
    {
        return {Kind::unicode, scalar, KittyFunctionalKey::escape};
    }
    [[nodiscard]] static constexpr KittyKey functional(KittyFunctionalKey key) noexcept
    {
        return {Kind::functional, 0, key};
    }
    friend constexpr bool operator==(KittyKey, KittyKey) = default;
};

// Terminal modes the encoder honours, as one word.
struct KittyKeyEncodingModes {
    uint32_t rawValue = 0;

    static constexpr uint32_t applicationCursor = 1;      // DECCKM
    static constexpr uint32_t applicationKeypad = 1 << 8; // DECKPAM
    static constexpr uint32_t backspaceSendsBS = 1 << 16; // DECBKM

    [[nodiscard]] constexpr bool contains(uint32_t bits) const noexcept { return (rawValue & bits) == bits; }
};

struct KittyKeyEvent {
    KittyKey key;
    KittyKeyboardModifiers modifiers;
    KittyKeyboardEventType eventType = KittyKeyboardEventType::press;
    std::optional<std::string> text;       // what the key types
    std::optional<uint32_t> shiftedKey;    // the key's character with shift
    std::optional<uint32_t> baseLayoutKey; // the key in the base keyboard layout
    bool composing = false;                // an input-method composition is running
};

} // namespace vorlith
