/*
 * Checks the translation of key events into key codes, function characters, modifier states and
 * control bytes. Most tests build an event record by hand and pass it to one mapping function,
 * which keeps them independent of Qt. The last test goes the other way: it makes Qt key events,
 * lets a builder turn them into records and reads the fields or runs the same mapping functions on
 * them. That builder remembers which modifier keys are held, so the order of its events matters.
 */
#include "Vorlith/view/TerminalKeyMapping.h"
#include "Vorlith/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

using namespace vorlith;

namespace {

using Key = KittyFunctionalKey;
using Flags = KeyModifierFlags;

TerminalKeyEventRecord record(uint16_t code, std::string ignoring, uint32_t flags = 0)
{
    TerminalKeyEventRecord out;
    out.keyCode = code;
    // ignoring is copied here and moved on the next line; swapping the two would leave this field
    // with a moved-from string. Tests that need the two texts to differ change the record
    // afterwards.
    out.charactersIgnoringModifiers = ignoring;
    out.characters = std::move(ignoring);
    out.modifierFlags.rawValue = flags;
    return out;
}

// Writes a code point as UTF-8 for the function characters in the tables, which take three bytes:
// 0xF700 becomes EF 9C 80.
std::string scalar(uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

TEST(TerminalKeyMappingTest, functionalKeysComeFromKeyCodesThenFromFunctionCharacters)
{
    struct Case {
        const char* name;
        TerminalKeyEventRecord event;
        std::optional<Key> expected;
    };
    // Both up arrows carry the same character and the numericPad flag, so only the key code tells
    // them apart: 0x102 is the keypad's and 126 the dedicated one. A keypad digit is likewise
    // known by its code alone, as 87 typing "x" shows.
    const Case cases[] = {
        {"return is not functional", record(36, "\r"), std::nullopt},
        {"keypad 5 whatever it types", record(87, "x"), Key::keypad5},
        {"key code 90 is not keypad", record(90, "5"), std::nullopt},
        {"keypad 8", record(91, "8"), Key::keypad8},
        {"keypad enter", record(76, "\x03"), Key::keypadEnter},
        {"keypad begin", record(71, scalar(0xF739)), Key::keypadBegin},
        {"keypad up arrow", record(0x102, scalar(0xF700), Flags::numericPad), Key::keypadUp},
        {"dedicated up arrow", record(126, scalar(0xF700), Flags::numericPad), Key::up},
        {"keypad page down", record(0x107, scalar(0xF72D), Flags::numericPad), Key::keypadPageDown},
        {"forward delete", record(117, scalar(0xF728)), Key::delete_},
        {"f1", record(122, scalar(0xF704)), Key::f1},
        {"f19", record(80, scalar(0xF716)), Key::f19},
        {"f35", record(0x13E, scalar(0xF726)), Key::f35},
        {"menu", record(0x137, scalar(0xF735)), Key::menu},
        {"a letter", record(0, "a"), std::nullopt},
        {"nothing typed", record(0x8000, ""), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(functionalKey(c.event), c.expected) << c.name;
    // These four keys are left to basicFunctionalKey, since functionalKey gives nothing for
    // Return. Keypad Enter is the reverse: functionalKey knows it and this function does not.
    EXPECT_EQ(basicFunctionalKey(record(36, "\r")), Key::enter);
    EXPECT_EQ(basicFunctionalKey(record(48, "\t")), Key::tab);
    EXPECT_EQ(basicFunctionalKey(record(51, "\x7f")), Key::backspace);
    EXPECT_EQ(basicFunctionalKey(record(53, "\x1b")), Key::escape);
    EXPECT_EQ(basicFunctionalKey(record(76, "\x03")), std::nullopt);
}

TEST(TerminalKeyMappingTest, keypadTextIsWhatTheKeypadKeyTypesExceptEnter)
{
    EXPECT_EQ(keypadText(Key::keypad1, record(83, "1")), "1");
    EXPECT_EQ(keypadText(Key::keypadAdd, record(69, "+")), "+");
    // The record does carry a character, 0x03, yet none is returned for Enter.
    EXPECT_EQ(keypadText(Key::keypadEnter, record(76, "\x03")), std::nullopt);
    EXPECT_EQ(keypadText(Key::up, record(126, scalar(0xF700))), std::nullopt);
    TerminalKeyEventRecord noText = record(83, "1");
    noText.characters.clear();
    // With characters empty the text comes from charactersIgnoringModifiers; once that is empty
    // too, there is none.
    EXPECT_EQ(keypadText(Key::keypad1, noText), "1");
    noText.charactersIgnoringModifiers.clear();
    EXPECT_EQ(keypadText(Key::keypad1, noText), std::nullopt);
}

TEST(TerminalKeyMappingTest, modifierKeysTellSidesApartByDeviceBitsElseByTheGenericFlag)
{
    // Right shift released while the left one stays down.
    const auto leftStillDown = record(60, "", Flags::shift | Flags::leftShift);
    // The generic shift flag is still set because of the left key, so it cannot answer for the
    // right one. The left device bit is present and the right one missing, which means the right
    // key is up.
    EXPECT_EQ(modifierKeyIsDown(Key::rightShift, leftStillDown), false);
    EXPECT_EQ(modifierKeyIsDown(Key::leftShift, leftStillDown), true);
    // No device bits: the generic flag answers for both sides.
    const auto generic = record(56, "", Flags::shift);
    EXPECT_EQ(modifierKeyIsDown(Key::leftShift, generic), true);
    EXPECT_EQ(modifierKeyIsDown(Key::rightShift, generic), true);
    EXPECT_EQ(modifierKeyIsDown(Key::rightControl, record(62, "", Flags::control | Flags::rightControl)), true);
    EXPECT_EQ(modifierKeyIsDown(Key::leftControl, record(62, "", Flags::control | Flags::rightControl)), false);
    EXPECT_EQ(modifierKeyIsDown(Key::leftSuper, record(55, "", 0)), false);
    EXPECT_EQ(modifierKeyIsDown(Key::capsLock, record(57, "", Flags::capsLock)), true);
    // An empty result means the key's state cannot be told from the flags, which differs from
    // false, the answer for a key known to be up.
    EXPECT_EQ(modifierKeyIsDown(Key::leftHyper, record(55, "", Flags::command)), std::nullopt);
    EXPECT_EQ(modifierKeyIsDown(Key::isoLevel3Shift, record(55, "", 0)), std::nullopt);
}

TEST(TerminalKeyMappingTest, baseLayoutHasTheUsCharactersOfTheAnsiKeys)
{
    const std::pair<uint16_t, char> expected[] = {{0, 'a'},  {1, 's'},  {6, 'z'},  {12, 'q'},  {18, '1'}, {24, '='},
                                                  {27, '-'}, {30, ']'}, {33, '['}, {39, '\''}, {41, ';'}, {42, '\\'},
                                                  {43, ','}, {44, '/'}, {47, '.'}, {49, ' '},  {50, '`'}};
    for (const auto& [code, c] : expected)
        EXPECT_EQ(baseLayoutCharacter(code), static_cast<uint32_t>(c)) << code;
    int entries = 0;
    for (uint16_t code = 0; code < 200; ++code)
        entries += baseLayoutCharacter(code).has_value() ? 1 : 0;
    // The table above samples 17 codes; the count catches an entry added or lost among the others.
    EXPECT_EQ(entries, 48);
    EXPECT_EQ(baseLayoutCharacter(10), std::nullopt);
    EXPECT_EQ(baseLayoutCharacter(36), std::nullopt);
    EXPECT_EQ(baseLayoutCharacter(48), std::nullopt);
}

TEST(TerminalKeyMappingTest, committedTextTests)
{
    EXPECT_EQ(committedControlCode("\t"), 9u);
    EXPECT_EQ(committedControlCode("\x7f"), 127u);
    EXPECT_EQ(committedControlCode("a"), std::nullopt);
    // Exactly one control character is accepted, so two tabs give nothing.
    EXPECT_EQ(committedControlCode("\t\t"), std::nullopt);
    EXPECT_FALSE(isPrintableText(""));
    // C2 85 is U+0085, a control character beyond ASCII, and one such character makes the whole
    // text unprintable. C3 A9 below is a printable letter of the same length in bytes.
    EXPECT_FALSE(isPrintableText("a\xC2\x85"));
    EXPECT_TRUE(isPrintableText("\xC3\xA9"));
    EXPECT_FALSE(isPrintableText("a\x7f"));
    EXPECT_EQ(singleControlScalar("\x7f"), 0x7Fu);
    EXPECT_EQ(singleControlScalar("x"), std::nullopt);
    // Letters keep their low five bits in either case: 'a' is 0x61 and gives 0x01, 'Z' is 0x5A and
    // gives 0x1A. An empty result means no control byte, so NUL is built as a string of length
    // one; a plain literal would end at the NUL and look empty.
    const std::pair<std::string, std::string> control[] = {
        {"a", "\x01"},
        {"Z", "\x1a"},
        {" ", std::string(1, '\0')},
        {"2", std::string(1, '\0')},
        {"[", "\x1b"},
        {"\\", "\x1c"},
        {"5", "\x1d"},
        {"^", "\x1e"},
        {"/", "\x1f"},
        {"?", "\x7f"},
        {"8", "\x7f"},
        {";", ""},
        {"\xD1\x84", ""},
        {"ab", ""},
    };
    for (const auto& [in, out] : control)
        EXPECT_EQ(controlBytes(in), out) << in;
}

TEST(TerminalKeyMappingTest, qtKeysMapToPhysicalKeyCodesAndFunctionCharacters)
{
    vorlith::testing::application();
    // One builder serves all the events below, because the shift checks near the end rely on what
    // it saw earlier.
    TerminalKeyEventRecordBuilder builder;
    const auto build = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
                           quint32 scanCode = 0) {
        QKeyEvent event(type, key, mods, scanCode, 0, 0, text);
        return builder.record(event);
    };
    auto up = build(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, "");
    EXPECT_EQ(up.keyCode, 126);
    EXPECT_EQ(firstScalar(up.charactersIgnoringModifiers), 0xF700u);
    EXPECT_TRUE(up.has(Flags::function | Flags::numericPad));
    auto keypadLeft = build(QEvent::KeyPress, Qt::Key_Left, Qt::KeypadModifier, "");
    EXPECT_EQ(functionalKey(keypadLeft), Key::keypadLeft);
    auto shiftA = build(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "a");
    EXPECT_EQ(shiftA.keyCode, 0);
    // The event's text is a lower-case "a", so the capital comes from the Shift modifier.
    EXPECT_EQ(shiftA.characters, "A");
    EXPECT_EQ(shiftA.charactersIgnoringModifiers, "A");
    EXPECT_EQ(shiftA.charactersWithoutModifiers, "a");
    auto controlA = build(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    // The control byte stays in characters, while the letter behind it is recovered from the key
    // for the other field.
    EXPECT_EQ(controlA.characters, "\x01");
    EXPECT_EQ(controlA.charactersIgnoringModifiers, "a");
    auto bang = build(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!");
    EXPECT_EQ(bang.keyCode, 18);
    // The key that types "!" is reported with its unshifted US character, matching key code 18 in
    // the base layout.
    EXPECT_EQ(bang.charactersWithoutModifiers, "1");
    // The position decides the code: "a" typed on the key where US has "q".
    auto azerty = build(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", 24);
    EXPECT_EQ(azerty.keyCode, 12);
    EXPECT_EQ(baseLayoutKey(azerty), static_cast<uint32_t>('q'));
    // Left and right modifiers from their own events.
    auto rightShift = build(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, "", 62);
    EXPECT_EQ(rightShift.type, TerminalKeyEventRecord::Type::flagsChanged);
    EXPECT_EQ(rightShift.keyCode, 60);
    // The press itself carries no Shift modifier in the Qt event, so both flags come from the key
    // and its scan code, 62 for the right side.
    EXPECT_TRUE(rightShift.has(Flags::shift | Flags::rightShift));
    auto leftShift = build(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, "", 50);
    // The right key has not been released, so both device bits are set even though this event
    // names only the left one.
    EXPECT_TRUE(leftShift.has(Flags::leftShift) && leftShift.has(Flags::rightShift));
    auto rightUp = build(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, "", 62);
    // Qt still reports Shift here because the left key is down; the builder clears just the right
    // side's bit.
    EXPECT_EQ(modifierKeyIsDown(Key::rightShift, rightUp), false);
    EXPECT_EQ(modifierKeyIsDown(Key::leftShift, rightUp), true);
    auto dead = build(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, "");
    // A dead key types nothing yet. Its accent, here U+00B4, travels in a field of its own and
    // characters stays empty.
    EXPECT_EQ(dead.deadKeyAccent, 0xB4u);
    EXPECT_TRUE(dead.characters.empty());
}
