/*
 * Translates key events into kitty protocol keys, text and control codes, working only from its
 * arguments. Where the key code identifies a key it decides; the private-use characters in the
 * event's text identify the other navigation and function keys. The key that functionalKey returns
 * can go to keypadText for its text, and the one from modifierKeyForCode to modifierKeyIsDown for
 * its state. An empty optional means the input is not covered.
 */
#include "Vorlith/view/TerminalKeyMapping.h"

#include "Vorlith/unicode/Utf8.h"

#include <QString>

#include <array>

namespace vorlith {

std::string utf8Text(uint32_t scalar)
{
    std::string out;
    appendUtf8(out, scalar);
    return out;
}

std::string utf8Text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

namespace {

using Key = KittyFunctionalKey;
using Flags = KeyModifierFlags;

// Steps through consecutive enumerators, so keypad0 to keypad7 and f1 to f35 must stay in unbroken
// order in KittyFunctionalKey. The callers bound the offset.
Key offsetKey(Key first, uint32_t offset) { return static_cast<Key>(static_cast<uint32_t>(first) + offset); }

} // namespace

std::optional<KittyFunctionalKey> basicFunctionalKey(const TerminalKeyEventRecord& event)
{
    switch (event.keyCode) {
    case KeyCode::returnKey: return Key::enter;
    case KeyCode::tab: return Key::tab;
    case KeyCode::backspace: return Key::backspace;
    case KeyCode::escape: return Key::escape;
    default: return std::nullopt;
    }
}

std::optional<KittyFunctionalKey> functionalKey(const TerminalKeyEventRecord& event)
{
    switch (event.keyCode) {
    case 65: return Key::keypadDecimal;
    case 67: return Key::keypadMultiply;
    case 69: return Key::keypadAdd;
    case 71: return Key::keypadBegin;
    case 75: return Key::keypadDivide;
    case 76: return Key::keypadEnter;
    case 78: return Key::keypadSubtract;
    case 81: return Key::keypadEqual;
    case 91: return Key::keypad8;
    case 92: return Key::keypad9;
    default:
        // Codes 82 to 89 are the digits 0 to 7, so 85 gives offset 3 and keypad3. Code 90 breaks
        // the run, which is why 8 and 9 have cases of their own.
        if (event.keyCode >= 82 && event.keyCode <= 89)
            return offsetKey(Key::keypad0, event.keyCode - 82u);
        break;
    }
    const auto c = firstScalar(event.charactersIgnoringModifiers);
    if (!c)
        return std::nullopt;
    // The arrow keys' own codes give the plain arrows even when the event carries the numericPad
    // flag; without this test they would become keypad arrows.
    const bool arrowKey = event.keyCode >= KeyCode::left && event.keyCode <= KeyCode::up;
    if (event.has(Flags::numericPad) && !arrowKey) {
        switch (*c) {
        case FunctionKeyCharacter::up: return Key::keypadUp;
        case FunctionKeyCharacter::down: return Key::keypadDown;
        case FunctionKeyCharacter::left: return Key::keypadLeft;
        case FunctionKeyCharacter::right: return Key::keypadRight;
        case FunctionKeyCharacter::insert: return Key::keypadInsert;
        case FunctionKeyCharacter::deleteForward: return Key::keypadDelete;
        case FunctionKeyCharacter::home: return Key::keypadHome;
        case FunctionKeyCharacter::end: return Key::keypadEnd;
        case FunctionKeyCharacter::pageUp: return Key::keypadPageUp;
        case FunctionKeyCharacter::pageDown: return Key::keypadPageDown;
        default: break;
        }
    }
    switch (*c) {
    case FunctionKeyCharacter::up: return Key::up;
    case FunctionKeyCharacter::down: return Key::down;
    case FunctionKeyCharacter::left: return Key::left;
    case FunctionKeyCharacter::right: return Key::right;
    case FunctionKeyCharacter::insert: return Key::insert;
    case FunctionKeyCharacter::deleteForward: return Key::delete_;
    case FunctionKeyCharacter::home: return Key::home;
    case FunctionKeyCharacter::end: return Key::end;
    case FunctionKeyCharacter::pageUp: return Key::pageUp;
    case FunctionKeyCharacter::pageDown: return Key::pageDown;
    case FunctionKeyCharacter::printScreen: return Key::printScreen;
    case FunctionKeyCharacter::scrollLock: return Key::scrollLock;
    case FunctionKeyCharacter::pause: return Key::pause;
    case FunctionKeyCharacter::menu: return Key::menu;
    default: break;
    }
    // f1 + 34 is 0xF726, the last function key character. 0xF708 has offset 4, which gives f5.
    if (*c >= FunctionKeyCharacter::f1 && *c <= FunctionKeyCharacter::f1 + 34)
        return offsetKey(Key::f1, *c - FunctionKeyCharacter::f1);
    return std::nullopt;
}

std::optional<std::string> keypadText(KittyFunctionalKey key, const TerminalKeyEventRecord& event)
{
    // Compares enum positions, so the keys from keypad0 to keypadAdd must stay together in the
    // enum, with no key among them that types nothing.
    const auto at = static_cast<int>(key);
    const bool typing = (at >= static_cast<int>(Key::keypad0) && at <= static_cast<int>(Key::keypadAdd))
                        || key == Key::keypadEqual || key == Key::keypadSeparator;
    if (!typing)
        return std::nullopt;
    const std::string& text = event.characters.empty() ? event.charactersIgnoringModifiers : event.characters;
    if (text.empty())
        return std::nullopt;
    return text;
}

// Caps Lock is answered from its flag alone, as it has no device bits and so no row in the table.
std::optional<bool> modifierKeyIsDown(KittyFunctionalKey key, const TerminalKeyEventRecord& event)
{
    struct Row {
        Key key;
        uint32_t both;
        uint32_t own;
        uint32_t generic;
    };
    // clang-format off
    static constexpr std::array<Row, 8> rows{{
        {Key::leftShift, 0x0006, 0x0002, Flags::shift},     {Key::rightShift, 0x0006, 0x0004, Flags::shift},
        {Key::leftControl, 0x2001, 0x0001, Flags::control}, {Key::rightControl, 0x2001, 0x2000, Flags::control},
        {Key::leftAlt, 0x0060, 0x0020, Flags::option},      {Key::rightAlt, 0x0060, 0x0040, Flags::option},
        {Key::leftSuper, 0x0018, 0x0008, Flags::command},   {Key::rightSuper, 0x0018, 0x0010, Flags::command},
    }};
    // clang-format on
    if (key == Key::capsLock)
        return event.has(Flags::capsLock);
    for (const Row& row : rows) {
        if (row.key != key)
            continue;
        // A device bit for either side means the sides are known, so the key's own bit decides.
        // With left Shift released while right Shift is held, the flags have 0x0004 and the
        // generic shift flag: leftShift gives false, where the generic flag would give true.
        if (event.has(row.both))
            return event.has(row.own);
        // With no side known, both keys of the pair get the same answer.
        return event.has(row.generic);
    }
    return std::nullopt;
}

std::optional<KittyFunctionalKey> modifierKeyForCode(uint16_t keyCode)
{
    switch (keyCode) {
    case KeyCode::rightCommand: return Key::rightSuper;
    case KeyCode::leftCommand: return Key::leftSuper;
    case KeyCode::leftShift: return Key::leftShift;
    case KeyCode::capsLock: return Key::capsLock;
    case KeyCode::leftOption: return Key::leftAlt;
    case KeyCode::leftControl: return Key::leftControl;
    case KeyCode::rightShift: return Key::rightShift;
    case KeyCode::rightOption: return Key::rightAlt;
    case KeyCode::rightControl: return Key::rightControl;
    default: return std::nullopt;
    }
}

std::optional<uint32_t> baseLayoutCharacter(uint16_t keyCode)
{
    // Key codes 0 to 50; a space marks the codes without a character (10, 36, 48), except 49.
    static constexpr std::string_view layout = "asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.  `";
    // Must come before the table lookup, where the blank at 49 would read as a gap.
    if (keyCode == KeyCode::space)
        return ' ';
    // The size test comes first so that the index is valid. Code 12 gives 'q' and 22 gives '6'; 51
    // and above give none.
    if (keyCode >= layout.size() || layout[keyCode] == ' ')
        return std::nullopt;
    return static_cast<uint32_t>(layout[keyCode]);
}

std::optional<uint32_t> baseLayoutKey(const TerminalKeyEventRecord& event)
{
    return baseLayoutCharacter(event.keyCode);
}

std::optional<uint32_t> committedControlCode(std::string_view text)
{
    const auto c = firstScalar(text);
    if (!c || scalarCount(text) != 1 || !(*c < 32 || *c == 127))
        return std::nullopt;
    return c;
}

bool isPrintableText(std::string_view text)
{
    if (text.empty())
        return false;
    bool printable = true;
    // One control scalar fails the whole text, so "a\n" is false. The excluded range from 127 to
    // 159 is DEL and the C1 controls.
    forEachUtf8Scalar(text, [&](uint32_t c) { printable = printable && c >= 32 && (c < 127 || c >= 160); });
    return printable;
}

std::optional<uint32_t> singleControlScalar(std::string_view text)
{
    const auto c = firstScalar(text);
    if (!c || scalarCount(text) != 1 || !(*c < 0x20 || *c == 0x7F))
        return std::nullopt;
    return c;
}

std::string controlBytes(std::string_view characters)
{
    // Counts bytes, so a character beyond ASCII is rejected here: it takes at least two in UTF-8.
    if (characters.size() != 1)
        return {};
    const char c = characters[0];
    // 'C' is 67 and gives 3; 'c' is 99 and gives 3 in the next branch.
    if (c >= 'A' && c <= 'Z')
        return std::string(1, static_cast<char>(c - 64));
    if (c >= 'a' && c <= 'z')
        return std::string(1, static_cast<char>(c - 96));
    switch (c) {
    case ' ':
    case '@':
    // Built with a length because a "\0" literal would make an empty string, which means no
    // control byte.
    case '2': return std::string(1, '\0');
    case '[':
    case '3': return "\x1b";
    case '\\':
    case '4': return "\x1c";
    case ']':
    case '5': return "\x1d";
    case '^':
    case '6': return "\x1e";
    case '_':
    case '/':
    case '7': return "\x1f";
    case '?':
    case '8': return "\x7f";
    default: return {};
    }
}

} // namespace vorlith
