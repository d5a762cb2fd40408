/*
 * Turns Qt key events into records that hold a key code, modifier flags with their left and right
 * sides, and the text in three forms: as typed, ignoring modifiers but Shift, and without Shift
 * too. The builder works in a fixed order: modifiers first, with an early return for modifier
 * keys, then the key code, then the text. Small tables map Qt keys and scan codes, and a key they
 * lack gives none so that the next rule can try. The builder remembers held sides and a Caps Lock
 * state between calls, so events must reach it in the order they happened, releases included.
 */
#include "Vorlith/view/TerminalKeyEventRecord.h"

#include "Vorlith/unicode/Utf8.h"
#include "Vorlith/view/TerminalKeyMapping.h"

#include <QKeyEvent>

#include <array>

namespace vorlith {

namespace {

using Flags = KeyModifierFlags;

// Codes for keys the physical table has no code for; only their identity matters.
constexpr uint16_t keypadNavigationBase = 0x100; // the keypad's navigation keys with Num Lock off
constexpr uint16_t functionKeyBase = 0x120;      // F21 and up
constexpr uint16_t otherKeyBase = 0x8000;        // anything else, by its Qt key

// The US layout's shifted character of an unshifted one.
std::optional<char> usShifted(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    static constexpr std::string_view plain = "1234567890-=[]\\;',./`";
    static constexpr std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
    // The two strings run in parallel: ';' is at index 15 of the first, and index 15 of the second
    // is ':'. An entry added to one needs its partner at the same place in the other.
    const size_t at = plain.find(c);
    if (at == std::string_view::npos)
        return std::nullopt;
    return shifted[at];
}

// The key code of a character on the US layout, shifted or not.
std::optional<uint16_t> usKeyCodeForCharacter(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        c = c - 'A' + 'a';
    if (c > 0x7F)
        return std::nullopt;
    // Code 50 is the last one scan codes map to here, and record() uses the same limit. For ':'
    // the loop stops at the code whose base character is ';', because usShifted turns that into
    // ':'.
    for (uint16_t code = 0; code <= 50; ++code) {
        const auto base = baseLayoutCharacter(code);
        if (!base)
            continue;
        if (*base == c)
            return code;
        if (const auto shifted = usShifted(static_cast<char>(*base)); shifted && static_cast<uint32_t>(*shifted) == c)
            return code;
    }
    return std::nullopt;
}

// One row per Qt key. Return and Enter are separate rows since their codes and characters differ,
// while Tab and Backtab share a code: Shift shows in the flags.
struct SpecialKey {
    int qtKey;
    uint16_t code;
    uint32_t character; // 0: none
    uint32_t flags;     // function and numeric-pad flags the key carries
};

// Keys other than characters, keypad and modifiers.
// clang-format off
constexpr std::array specialKeys{
    SpecialKey{Qt::Key_Return, KeyCode::returnKey, '\r', 0},
    SpecialKey{Qt::Key_Enter, 76, 0x03, Flags::numericPad},
    SpecialKey{Qt::Key_Tab, KeyCode::tab, '\t', 0},
    SpecialKey{Qt::Key_Backtab, KeyCode::tab, '\t', 0},
    SpecialKey{Qt::Key_Backspace, KeyCode::backspace, 0x7F, 0},
    SpecialKey{Qt::Key_Escape, KeyCode::escape, 0x1B, 0},
    SpecialKey{Qt::Key_Left, KeyCode::left, FunctionKeyCharacter::left, Flags::function | Flags::numericPad},
    SpecialKey{Qt::Key_Right, KeyCode::right, FunctionKeyCharacter::right, Flags::function | Flags::numericPad},
    SpecialKey{Qt::Key_Down, KeyCode::down, FunctionKeyCharacter::down, Flags::function | Flags::numericPad},
    SpecialKey{Qt::Key_Up, KeyCode::up, FunctionKeyCharacter::up, Flags::function | Flags::numericPad},
    SpecialKey{Qt::Key_Insert, 114, FunctionKeyCharacter::insert, Flags::function},
    SpecialKey{Qt::Key_Delete, 117, FunctionKeyCharacter::deleteForward, Flags::function},
    SpecialKey{Qt::Key_Home, 115, FunctionKeyCharacter::home, Flags::function},
    SpecialKey{Qt::Key_End, 119, FunctionKeyCharacter::end, Flags::function},
    SpecialKey{Qt::Key_PageUp, 116, FunctionKeyCharacter::pageUp, Flags::function},
    SpecialKey{Qt::Key_PageDown, 121, FunctionKeyCharacter::pageDown, Flags::function},
    SpecialKey{Qt::Key_Print, functionKeyBase + 20, FunctionKeyCharacter::printScreen, Flags::function},
    SpecialKey{Qt::Key_ScrollLock, functionKeyBase + 21, FunctionKeyCharacter::scrollLock, Flags::function},
    SpecialKey{Qt::Key_Pause, functionKeyBase + 22, FunctionKeyCharacter::pause, Flags::function},
    SpecialKey{Qt::Key_Menu, functionKeyBase + 23, FunctionKeyCharacter::menu, Flags::function},
};
// F1 to F20 have physical codes; F21 to F35 take their own.
constexpr std::array<uint16_t, 20> functionKeyCodes{
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
// clang-format on

const SpecialKey* specialKey(int qtKey)
{
    // The result points into the constant table, so it stays valid for the whole run; null means
    // the key has no row.
    for (const SpecialKey& key : specialKeys)
        if (key.qtKey == qtKey)
            return &key;
    return nullptr;
}

// Keypad keys that type characters, by their Qt key.
std::optional<uint16_t> keypadCode(int qtKey)
{
    // Indexed by the digit: 7 gives 89, but 8 gives 91, because 90 is the code of F20.
    static constexpr std::array<uint16_t, 10> digits{82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return digits[static_cast<size_t>(qtKey - Qt::Key_0)];
    switch (qtKey) {
    // The decimal key types a period or a comma depending on the layout; it is one physical key
    // either way.
    case Qt::Key_Period:
    case Qt::Key_Comma: return 65;
    case Qt::Key_Asterisk: return 67;
    case Qt::Key_Plus: return 69;
    case Qt::Key_Clear: return 71; // keypad 5 with Num Lock off
    case Qt::Key_Slash: return 75;
    case Qt::Key_Enter: return 76;
    case Qt::Key_Minus: return 78;
    case Qt::Key_Equal: return 81;
    default: return std::nullopt;
    }
}

// The keypad's navigation keys (Num Lock off), in the order of their codes.
std::optional<uint16_t> keypadNavigationIndex(int qtKey)
{
    // The position in this list becomes part of the key code, so reordering it changes codes: Left
    // is 0 and Delete is 9.
    static constexpr std::array<int, 10> keys{Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                                              Qt::Key_Home,   Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown,
                                              Qt::Key_Insert, Qt::Key_Delete};
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == qtKey)
            return static_cast<uint16_t>(i);
    return std::nullopt;
}

// A modifier key: its code on each side and the device bit of each side.
struct ModifierKey {
    uint16_t leftCode;
    uint16_t rightCode;
    uint32_t leftBit;
    uint32_t rightBit;
    // The flag that says the modifier is down, whichever side it is on.
    uint32_t generic;
};

std::optional<ModifierKey> modifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
        return ModifierKey{KeyCode::leftShift, KeyCode::rightShift, Flags::leftShift, Flags::rightShift, Flags::shift};
    case Qt::Key_Control:
        return ModifierKey{KeyCode::leftControl, KeyCode::rightControl, Flags::leftControl, Flags::rightControl,
                           Flags::control};
    case Qt::Key_Alt:
        return ModifierKey{KeyCode::leftOption, KeyCode::rightOption, Flags::leftOption, Flags::rightOption,
                           Flags::option};
    // Qt has separate keys for the left and right Super, and a plain Meta; the three share one
    // entry and the caller picks the side.
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ModifierKey{KeyCode::leftCommand, KeyCode::rightCommand, Flags::leftCommand, Flags::rightCommand,
                           Flags::command};
    default: return std::nullopt;
    }
}

// XKB key codes of the right-hand modifier keys.
bool isRightHandScanCode(uint32_t scanCode)
{
    // These are evdev codes plus 8: right Shift (54), right Control (97), right Alt (100) and
    // right Meta (126). An event without a scan code has 0 here and so counts as left.
    return scanCode == 62 || scanCode == 105 || scanCode == 108 || scanCode == 134;
}

struct DeadKey {
    int qtKey;
    uint32_t accent; // the spacing form
};

// clang-format off
constexpr std::array deadKeys{
    DeadKey{Qt::Key_Dead_Grave, 0x60},        DeadKey{Qt::Key_Dead_Acute, 0xB4},
    DeadKey{Qt::Key_Dead_Circumflex, 0x5E},   DeadKey{Qt::Key_Dead_Tilde, 0x7E},
    DeadKey{Qt::Key_Dead_Macron, 0xAF},       DeadKey{Qt::Key_Dead_Breve, 0x2D8},
    DeadKey{Qt::Key_Dead_Abovedot, 0x2D9},    DeadKey{Qt::Key_Dead_Diaeresis, 0xA8},
    DeadKey{Qt::Key_Dead_Abovering, 0x2DA},   DeadKey{Qt::Key_Dead_Doubleacute, 0x2DD},
    DeadKey{Qt::Key_Dead_Caron, 0x2C7},       DeadKey{Qt::Key_Dead_Cedilla, 0xB8},
    DeadKey{Qt::Key_Dead_Ogonek, 0x2DB},
};
// clang-format on

std::optional<uint32_t> deadKeyAccent(int qtKey)
{
    for (const DeadKey& key : deadKeys)
        if (key.qtKey == qtKey)
            return key.accent;
    return std::nullopt;
}

bool hasControlCharacter(const QString& text)
{
    // Covers the characters below 0x20, DEL, and 0x80 to 0x9F. Control-C may arrive with the text
    // 0x03, which says nothing about the character on the key, so record() then falls back to the
    // Qt key.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return true;
    return false;
}

// Control with a character: the ASCII control character, when there is one.
std::optional<uint32_t> controlCharacter(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    // This range holds the capitals too, so 'C' and 'c' both give 3. '[' gives 0x1B, and a digit
    // gives none.
    if (c >= '@' && c <= '_')
        return c - '@';
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> firstScalar(std::string_view text)
{
    char32_t scalar = 0;
    // Empty text and text whose start does not decode both give none.
    if (text.empty() || decodeUtf8(text, scalar) == 0)
        return std::nullopt;
    return static_cast<uint32_t>(scalar);
}

size_t scalarCount(std::string_view text)
{
    size_t count = 0;
    forEachUtf8Scalar(text, [&](uint32_t) { ++count; });
    return count;
}

// Code 0 is a real key here (scan code 38), so an unknown scan code must give none rather than 0.
std::optional<uint16_t> TerminalKeyEventRecordBuilder::keyCodeForScanCode(uint32_t scanCode)
{
    // XKB key codes of the character keys (evdev + 8) and their physical codes.
    // clang-format off
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 49> table{{
        {10, 18}, {11, 19}, {12, 20}, {13, 21}, {14, 23}, {15, 22}, {16, 26}, {17, 28}, {18, 25}, {19, 29},
        {20, 27}, {21, 24}, {24, 12}, {25, 13}, {26, 14}, {27, 15}, {28, 17}, {29, 16}, {30, 32}, {31, 34},
        {32, 31}, {33, 35}, {34, 33}, {35, 30}, {38, 0},  {39, 1},  {40, 2},  {41, 3},  {42, 5},  {43, 4},
        {44, 38}, {45, 40}, {46, 37}, {47, 41}, {48, 39}, {49, 50}, {51, 42}, {52, 6},  {53, 7},  {54, 8},
        {55, 9},  {56, 11}, {57, 45}, {58, 46}, {59, 43}, {60, 47}, {61, 44}, {65, 49}, {94, 10},
    }};
    // clang-format on
    for (const auto& [scan, code] : table)
        if (scan == scanCode)
            return code;
    return std::nullopt;
}

// The tests run from the most specific to the most general. The keypad comes first because its
// navigation keys also have rows among the special keys: Left gives 0x100 from the keypad and
// KeyCode::left elsewhere. Character keys come late and assume the US layout, and a key no rule
// knows still gets a code.
uint16_t TerminalKeyEventRecordBuilder::keyCodeForQtKey(int key, bool keypad)
{
    if (keypad) {
        if (const auto index = keypadNavigationIndex(key))
            return static_cast<uint16_t>(keypadNavigationBase + *index);
        if (const auto code = keypadCode(key))
            return *code;
    }
    if (const SpecialKey* special = specialKey(key))
        return special->code;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        const int index = key - Qt::Key_F1;
        if (index < static_cast<int>(functionKeyCodes.size()))
            return functionKeyCodes[static_cast<size_t>(index)];
        return static_cast<uint16_t>(functionKeyBase + index);
    }
    // Of the modifiers, the Qt key alone tells the right side for Super_R; record() finds the
    // others by scan code.
    if (const auto modifier = modifierKey(key))
        return key == Qt::Key_Super_R ? modifier->rightCode : modifier->leftCode;
    if (key == Qt::Key_CapsLock)
        return KeyCode::capsLock;
    if (key == Qt::Key_Space)
        return KeyCode::space;
    if (key > 0 && key < 0x80)
        if (const auto code = usKeyCodeForCharacter(static_cast<uint32_t>(key)))
            return *code;
    // The top bit marks a code made from the Qt key's low 15 bits: key 0x416 becomes 0x8416.
    return static_cast<uint16_t>(otherKeyBase | (static_cast<uint32_t>(key) & 0x7FFF));
}

// Not a pure conversion: it updates sides_ and capsLockOn_, so an event passed twice or out of
// order can change later records.
TerminalKeyEventRecord TerminalKeyEventRecordBuilder::record(const QKeyEvent& event)
{
    using Type = TerminalKeyEventRecord::Type;
    TerminalKeyEventRecord out;
    const int key = event.key();
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool press = event.type() == QEvent::KeyPress;
    const uint32_t scanCode = event.nativeScanCode();
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    out.isRepeat = event.isAutoRepeat();

    // Caps Lock: the platform's lock state where it reports one, else the state kept here.
    const bool nativeState = scanCode != 0;
    bool capsLock = nativeState ? (event.nativeModifiers() & 0x2) != 0 : capsLockOn_;

    uint32_t generic = 0;
    if (mods.testFlag(Qt::ShiftModifier))
        generic |= Flags::shift;
    if (mods.testFlag(Qt::ControlModifier))
        generic |= Flags::control;
    if (mods.testFlag(Qt::AltModifier))
        generic |= Flags::option;
    if (mods.testFlag(Qt::MetaModifier))
        generic |= Flags::command;

    const auto modifier = modifierKey(key);
    if (modifier || key == Qt::Key_CapsLock) {
        out.type = Type::flagsChanged;
        if (modifier) {
            const bool right = key == Qt::Key_Super_R || isRightHandScanCode(scanCode);
            out.keyCode = right ? modifier->rightCode : modifier->leftCode;
            const uint32_t bit = right ? modifier->rightBit : modifier->leftBit;
            // Each side is followed by its own press and release, as the Qt modifiers do not tell
            // them apart.
            sides_ = press ? (sides_ | bit) : (sides_ & ~bit);
            // The event's own modifier as it is after the change.
            const uint32_t both = modifier->leftBit | modifier->rightBit;
            // The flag follows the held sides rather than the event. With both Shift keys down,
            // releasing the left one clears its bit, but the right bit remains and so does the
            // shift flag. Releasing the right one then clears the flag.
            generic = (sides_ & both) != 0 ? (generic | modifier->generic) : (generic & ~modifier->generic);
        } else {
            out.keyCode = KeyCode::capsLock;
            // Auto-repeat and the release must not flip the state again. The result is kept for
            // later events that come without a scan code.
            if (press && !out.isRepeat) {
                capsLock = !capsLock;
                capsLockOn_ = capsLock;
            }
        }
    } else {
        out.type = press ? Type::keyDown : Type::keyUp;
        // Sides of modifiers that are no longer held are stale.
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 4> groups{{
            {Flags::shift, Flags::leftShift | Flags::rightShift},
            {Flags::control, Flags::leftControl | Flags::rightControl},
            {Flags::option, Flags::leftOption | Flags::rightOption},
            {Flags::command, Flags::leftCommand | Flags::rightCommand},
        }};
        // A release can be missed, for example when the focus moves away while Shift is held. The
        // next ordinary key event without Shift then clears both of its side bits.
        for (const auto& [flag, bits] : groups)
            if ((generic & flag) == 0)
                sides_ &= ~bits;
    }
    if (capsLock)
        generic |= Flags::capsLock;
    out.modifierFlags.rawValue = generic | sides_;
    // A modifier key types nothing, so its record ends here without text.
    if (out.type == Type::flagsChanged)
        return out;

    // Which key: functional keys by their Qt key, character keys by their position.
    const bool navigationOnKeypad = keypad && keypadNavigationIndex(key).has_value();
    // Functional keys are settled before the scan code is looked at. The remaining keys go by
    // position, so the code does not change with the layout: scan code 38 gives 0 whatever letter
    // it types.
    if (navigationOnKeypad || (keypad && keypadCode(key)) || specialKey(key)
        || (key >= Qt::Key_F1 && key <= Qt::Key_F35)) {
        out.keyCode = keyCodeForQtKey(key, keypad);
    } else if (const auto physical = scanCode != 0 ? keyCodeForScanCode(scanCode) : std::nullopt) {
        out.keyCode = *physical;
    } else {
        // The keypad codes were tried above, so the key is looked up here as a main-block key,
        // keypad flag or not.
        out.keyCode = keyCodeForQtKey(key, false);
    }

    const bool shift = (generic & Flags::shift) != 0;
    const bool control = (generic & Flags::control) != 0;
    if (keypad)
        out.modifierFlags.rawValue |= Flags::numericPad;

    // Functional keys type their private-use character.
    uint32_t functionCharacter = 0;
    if (navigationOnKeypad) {
        // The ten keypad navigation keys all have a row among the special keys. One added to the
        // navigation list alone would make this a null dereference.
        functionCharacter = specialKey(key)->character;
    } else if (const SpecialKey* special = specialKey(key)) {
        functionCharacter = special->character;
        // The row's flags are added in this branch alone. A keypad navigation key gets the
        // numeric-pad flag above and the function flag below, so Home has both flags on the keypad
        // but just the function flag on the main block.
        out.modifierFlags.rawValue |= special->flags;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        functionCharacter = FunctionKeyCharacter::f1 + static_cast<uint32_t>(key - Qt::Key_F1);
        out.modifierFlags.rawValue |= Flags::function;
    } else if (key == Qt::Key_Clear && keypad) {
        functionCharacter = 0xF739;
    }
    if (navigationOnKeypad)
        out.modifierFlags.rawValue |= Flags::function;
    if (functionCharacter != 0) {
        // Shift and Control do not alter these characters, so the three texts are the same; the
        // modifiers are told by the flags.
        out.characters = out.charactersIgnoringModifiers = out.charactersWithoutModifiers = utf8Text(functionCharacter);
        return out;
    }

    if (const auto accent = deadKeyAccent(key)) {
        // A dead key has typed nothing yet, so characters is left unset; the accent's spacing form
        // stands in the other two texts.
        out.deadKeyAccent = accent;
        out.charactersIgnoringModifiers = out.charactersWithoutModifiers = utf8Text(*accent);
        return out;
    }

    // Character keys.
    const QString text = event.text();
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    std::string ignoring;
    if (letter) {
        // Taken from the Qt key, because Control can turn the event's text into a control
        // character. Shift decides the case and Caps Lock has no say: Control-Shift-C gives 'C'
        // here.
        ignoring = utf8Text(static_cast<uint32_t>(key - Qt::Key_A + (shift ? 'A' : 'a')));
    } else if (!text.isEmpty() && !hasControlCharacter(text)) {
        ignoring = utf8Text(text);
    } else if (key >= 0x20 && key < 0x110000 && key != 0x7F) {
        const auto scalar = static_cast<char32_t>(key);
        const QString fromKey = QString::fromUcs4(&scalar, 1);
        // Qt names a letter key by its capital, so the key for Ä without Shift has to be lowered
        // to ä.
        ignoring = utf8Text(shift ? fromKey : fromKey.toLower());
    }
    out.charactersIgnoringModifiers = ignoring;

    // Without Shift: the US layout's unshifted character when Shift made this one.
    std::string without = ignoring;
    if (letter) {
        without = utf8Text(static_cast<uint32_t>(key - Qt::Key_A + 'a'));
    } else if (shift) {
        // The US table is trusted only where it explains what was typed. Shift with the key whose
        // base is '1' typed '!', which is its US partner, so the result is '1'. If Shift with the
        // '2' key typed a double quote, the partner '@' does not match and the typed character is
        // kept, merely lowered.
        const auto base = out.keyCode <= 50 ? baseLayoutCharacter(out.keyCode) : std::nullopt;
        const auto shifted = base && *base < 0x80 ? usShifted(static_cast<char>(*base)) : std::nullopt;
        const auto first = firstScalar(ignoring);
        if (shifted && first && scalarCount(ignoring) == 1 && static_cast<uint32_t>(*shifted) == *first)
            without = utf8Text(*base);
        else
            without = utf8Text(QString::fromUtf8(ignoring.data(), static_cast<qsizetype>(ignoring.size())).toLower());
    }
    out.charactersWithoutModifiers = without;

    if (control) {
        const auto first = firstScalar(ignoring);
        // Control with 'c' gives 0x03. Control with '1' has no control character, and neither has
        // text of more than one character, so those keep their plain text.
        const auto controlled = first && scalarCount(ignoring) == 1 ? controlCharacter(*first) : std::nullopt;
        out.characters = controlled ? utf8Text(*controlled) : ignoring;
    } else if (letter && text.size() == 1 && text.at(0).toLower().unicode() == static_cast<char16_t>(without[0])) {
        // Some sources leave the letter's case to the modifiers.
        const bool upper = shift != capsLock;
        out.characters = utf8Text(static_cast<uint32_t>(key - Qt::Key_A + (upper ? 'A' : 'a')));
    } else if (!text.isEmpty()) {
        out.characters = utf8Text(text);
    } else {
        // Reached when the event brings no text of its own, so the character worked out from the
        // key is used.
        out.characters = ignoring;
    }
    return out;
}

} // namespace vorlith
