/*
 * Checks that a key event turns into the exact bytes a program receives, both in legacy form and
 * under the Kitty keyboard flags. Small builders make a KittyKeyEvent from a character key, a
 * functional key or bare text. Each EncodeCase pairs an event with flags, modes and the expected
 * bytes, and one parameterised test runs the four tables through encodeKittyKeyEvent. The plain
 * tests at the end pin the order of the key enum, the code numbers of whole key ranges and the
 * conversion of raw event types.
 */
#include "Vorlith/protocols/KittyKeyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlith {
namespace {

using Key = KittyFunctionalKey;
using Mods = KittyKeyboardModifiers;
using Type = KittyKeyboardEventType;
using F = KittyKeyboardFlags;

// Modes are terminal state kept apart from the protocol flags. With appCursor, for example, a
// plain Up changes from ESC [ A to ESC O A, but only while no flag asks for the newer form.
constexpr uint32_t appCursor = KittyKeyEncodingModes::applicationCursor;
constexpr uint32_t appKeypad = KittyKeyEncodingModes::applicationKeypad;
constexpr uint32_t sendsBS = KittyKeyEncodingModes::backspaceSendsBS;

// One table row, filled by position, so the field order matters. modes comes last with a default,
// and rows that need no mode leave it out.
struct EncodeCase {
    const char* name;
    KittyKeyEvent event;
    int64_t flags;
    std::optional<std::string> bytes; // none: not reported
    uint32_t modes = 0;
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of a
// raw dump of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

// Text is absent unless given; it is not derived from the scalar. The difference matters: in
// legacy form Ctrl+Shift+a without text gives ESC [ 97;6u, but with the text A it sends just A.
KittyKeyEvent ch(uint32_t scalar, uint32_t mods = 0, std::optional<std::string> text = std::nullopt,
                 Type type = Type::press)
{
    KittyKeyEvent e;
    e.key = KittyKey::unicode(scalar);
    e.modifiers = Mods{mods};
    e.text = std::move(text);
    e.eventType = type;
    return e;
}

// Takes the event type before the text, the other way round from ch, since functional keys seldom
// carry text.
KittyKeyEvent fn(Key key, uint32_t mods = 0, Type type = Type::press, std::optional<std::string> text = std::nullopt)
{
    KittyKeyEvent e;
    e.key = KittyKey::functional(key);
    e.modifiers = Mods{mods};
    e.eventType = type;
    e.text = std::move(text);
    return e;
}

// Leaves the key at its default, which the encoder treats as text with no key behind it and
// reports, when it must, as code 0.
KittyKeyEvent textOnly(std::string text, uint32_t mods = 0, Type type = Type::press)
{
    KittyKeyEvent e;
    e.modifiers = Mods{mods};
    e.text = std::move(text);
    e.eventType = type;
    return e;
}

// Overwrites both alternates, so passing none clears one. The arguments follow the order of the
// encoded field: shifted key, then base layout key.
KittyKeyEvent with(KittyKeyEvent e, std::optional<uint32_t> shifted, std::optional<uint32_t> base)
{
    e.shiftedKey = shifted;
    e.baseLayoutKey = base;
    return e;
}

// Marks the event as part of an unfinished composition. Character keys and Up then give nothing,
// while Left Shift is still reported under K.
KittyKeyEvent composing(KittyKeyEvent e)
{
    e.composing = true;
    return e;
}

// Empty on purpose: it only ties the four tables below to the one test body.
class KittyEncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(KittyEncodeTable, encodesExactlyTheseBytes)
{
    const EncodeCase& c = GetParam();
    const auto bytes = encodeKittyKeyEvent(c.event, F{c.flags}, KittyKeyEncodingModes{c.modes});
    if (!c.bytes) {
        // The streamed message is evaluated only when the check fails, that is when bytes has a
        // value, so the dereference is valid.
        EXPECT_FALSE(bytes.has_value()) << std::string(bytes->begin(), bytes->end());
        return;
    }
    ASSERT_TRUE(bytes.has_value());
    // Compared by length, so the single NUL byte of Ctrl+2 counts. Its row builds the string from
    // a count because the literal would convert to an empty one.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes);
}

// Short names keep the rows readable and combine with |, as in K | T.
constexpr int64_t D = F::disambiguateEscapeCodes;
constexpr int64_t E = F::reportEventTypes;
constexpr int64_t A = F::reportAlternateKeys;
constexpr int64_t K = F::reportAllKeysAsEscapeCodes;
constexpr int64_t T = F::reportAssociatedText;
// Serves in two places: as expected bytes it means that no report is made, and in with() it means
// that there is no such alternate key.
const std::nullopt_t none = std::nullopt;

// The full form is ESC [ key:shifted:base ; modifiers:event ; text u. Modifiers are sent as 1 plus
// their bits: Ctrl is 5, Shift with Ctrl 6, Super 9, Caps Lock 65. An unused part is dropped at
// the end but stays empty in the middle, as in 97;;97 for text without modifiers or 1092::97 for a
// base key without a shifted one. A release needs the modifier field to hang its type on, hence
// 1:3. The key number stays unshifted: Shift+a is 97, with 65 as alternate or text.
INSTANTIATE_TEST_SUITE_P(
    TextKeys, KittyEncodeTable,
    ::testing::Values(
        EncodeCase{"legacyPlainText", ch('a', 0, "a"), 0, "a"},
        EncodeCase{"disambiguateCtrlA", ch('a', Mods::ctrl), D, "\x1b[97;5u"},
        EncodeCase{"disambiguatePlainStaysText", ch('a', 0, "a"), D, "a"},
        EncodeCase{"disambiguateShiftedStaysText", ch('a', Mods::shift, "A"), D, "A"},
        EncodeCase{"disambiguateAltWithText", ch('a', Mods::alt, "a"), D, "\x1b[97;3u"},
        EncodeCase{"allKeysPress", ch('a', 0, "a"), K, "\x1b[97u"},
        EncodeCase{"allKeysRelease", ch('a', 0, "a", Type::release), K | E, "\x1b[97;1:3u"},
        EncodeCase{"allKeysRepeat", ch('a', 0, "a", Type::repeatPress), K | E, "\x1b[97;1:2u"},
        EncodeCase{"allKeysReleaseWithoutEventTypes", ch('a', 0, "a", Type::release), K, none},
        EncodeCase{"associatedText", ch('a', 0, "a"), K | T, "\x1b[97;;97u"},
        EncodeCase{"associatedTextShifted", ch('a', Mods::shift, "A"), K | T, "\x1b[97;2;65u"},
        EncodeCase{"associatedTextNotWithCtrl", ch('a', Mods::ctrl, "a"), K | T, "\x1b[97;5u"},
        EncodeCase{"associatedTextNotOnRelease", ch('a', 0, "a", Type::release), K | T | E, "\x1b[97;1:3u"},
        EncodeCase{"associatedTextDropsControls",
                   ch('a', 0,
                      std::string("\x01"
                                  "b",
                                  2)),
                   K | T, "\x1b[97;;98u"},
        EncodeCase{"associatedTextSeveralScalars", ch('e', 0, "\xc3\xa9x"), K | T, "\x1b[101;;233:120u"},
        EncodeCase{"alternateShifted", with(ch('a', Mods::shift), 'A', none), K | A, "\x1b[97:65;2u"},
        EncodeCase{"alternateShiftedNeedsShiftHeld", with(ch('a', 0), 'A', none), K | A, "\x1b[97u"},
        EncodeCase{"alternateBaseLayout", with(ch(0x444, Mods::ctrl), none, 'a'), D | A, "\x1b[1092::97;5u"},
        EncodeCase{"alternateShiftedAndBase", with(ch(0x444, Mods::shift | Mods::ctrl), 0x424, 'a'), D | A,
                   "\x1b[1092:1060:97;6u"},
        EncodeCase{"alternateBaseSkippedWhenTextIsIt", with(ch(0x444, 0, "a"), none, 'a'), K | A, "\x1b[1092u"},
        EncodeCase{"alternatesNeedTheFlag", with(ch('a', Mods::shift), 'A', 'b'), K, "\x1b[97;2u"},
        EncodeCase{"eventTypesWithoutAllKeysReleaseWithTextIsDropped", ch('a', 0, "a", Type::release), E, none},
        EncodeCase{"eventTypesWithoutAllKeysReleaseWithoutText", ch('a', 0, none, Type::release), E, "\x1b[97;1:3u"},
        EncodeCase{"eventTypesRepeatWithCtrlIsEscaped", ch('a', Mods::ctrl, "a", Type::repeatPress), E, "\x1b[97;5:2u"},
        EncodeCase{"eventTypesPlainRepeatIsText", ch('a', 0, "a", Type::repeatPress), E, "a"},
        EncodeCase{"legacyReleaseDropped", ch('a', 0, "a", Type::release), 0, none},
        EncodeCase{"legacyCtrl2IsNul", ch('2', Mods::ctrl), 0, std::string(1, '\0')},
        EncodeCase{"legacyCtrlA", ch('a', Mods::ctrl), 0, "\x01"},
        EncodeCase{"legacyCtrlUpperAUsesLowerCase", ch('A', Mods::ctrl), 0, "\x01"},
        EncodeCase{"legacyCtrlBracket", ch('[', Mods::ctrl), 0, "\x1b"},
        EncodeCase{"legacyCtrlQuestion", ch('?', Mods::ctrl), 0, "\x7f"},
        EncodeCase{"legacyCtrlDigitItself", ch('1', Mods::ctrl), 0, "1"},
        EncodeCase{"legacyCtrlUnmappedSendsCharacter", ch('.', Mods::ctrl), 0, "."},
        EncodeCase{"legacyAltCtrl", ch('a', Mods::alt | Mods::ctrl), 0, "\x1b\x01"},
        EncodeCase{"legacyAltText", ch('a', Mods::alt), 0,
                   "\x1b"
                   "a"},
        EncodeCase{"legacyCtrlShiftFallsBackToCode", ch('a', Mods::ctrl | Mods::shift), 0, "\x1b[97;6u"},
        EncodeCase{"legacyCtrlShiftWithTextSendsText", ch('a', Mods::ctrl | Mods::shift, "A"), 0, "A"},
        EncodeCase{"legacyCtrl2WithTextSendsText", ch('2', Mods::ctrl, "2"), 0, "2"},
        EncodeCase{"legacySuperFallsBackToCode", ch('c', Mods::super), 0, "\x1b[99;9u"},
        EncodeCase{"legacyShiftedKeyWithoutText", with(ch('a', Mods::shift), 'A', none), 0, "A"},
        EncodeCase{"legacyShiftedKeyOutsideTheBmp", with(ch('a', Mods::shift), 0x1F600, none), 0, "\xf0\x9f\x98\x80"},
        EncodeCase{"legacyAltKeyCharacterAsUtf8", ch(0xE9, Mods::alt), 0, "\x1b\xc3\xa9"},
        EncodeCase{"legacyCtrlKelvinSignLowersToK", ch(0x212A, Mods::ctrl), 0, "\x0b"},
        EncodeCase{"associatedTextMalformedByte", ch('a', 0, "\xff"), K | T, "\x1b[97;;65533u"},
        EncodeCase{"legacyLocksAreIgnored", ch('a', Mods::ctrl | Mods::capsLock), 0, "\x01"},
        EncodeCase{"locksReportedOnceAnyFlagIsSet", ch('a', Mods::capsLock, "A"), K, "\x1b[97;65u"},
        EncodeCase{"composingGivesNothing", composing(ch('a', 0, "a")), K, none},
        EncodeCase{"composingGivesNothingLegacy", composing(ch('a', 0, "a")), 0, none}));

// Text without a key passes through unchanged, even under K. Only with T added is it reported, as
// code 0 with its scalars joined by colons: hi becomes 104:105. When Alt or Ctrl is held, a single
// scalar is treated as the key, so x with Ctrl under D gives 120;5. A release or an empty text
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    TextOnly, KittyEncodeTable,
    ::testing::Values(EncodeCase{"plainText", textOnly("h\xc3\xa9"), 0, "h\xc3\xa9"},
                      EncodeCase{"plainTextUnderAllKeys", textOnly("hi"), K, "hi"},
                      EncodeCase{"associatedTextWithCodeZero", textOnly("hi"), K | T, "\x1b[0;;104:105u"},
                      EncodeCase{"altWithOneScalarBecomesKey", textOnly("x", Mods::alt), 0,
                                 "\x1b"
                                 "x"},
                      EncodeCase{"ctrlWithOneScalarUnderDisambiguate", textOnly("x", Mods::ctrl), D, "\x1b[120;5u"},
                      EncodeCase{"releaseGivesNothing", textOnly("x", 0, Type::release), E, none},
                      EncodeCase{"emptyTextGivesNothing", textOnly(""), 0, none}));

// Arrows, Home and End finish in a letter and need a leading 1 before modifiers, as in 1;5F;
// Insert, Delete and Page Down keep a number before the tilde. In legacy form F13 stands for
// Shift+F1 and F25 for Ctrl+F1, and Alt on F14 is lost. F3 under D is 13~ because a final R would
// read as a cursor position report. Plain Enter stays a carriage return under D, and its release
// is dropped without K. Lock keys count only once a flag is set: Num Lock gives 1 + 128 = 129.
INSTANTIATE_TEST_SUITE_P(
    FunctionalKeys, KittyEncodeTable,
    ::testing::Values(
        EncodeCase{"escapeLegacy", fn(Key::escape), 0, "\x1b"},
        EncodeCase{"escapeAltLegacy", fn(Key::escape, Mods::alt), 0, "\x1b\x1b"},
        EncodeCase{"escapeDisambiguated", fn(Key::escape), D, "\x1b[27u"},
        EncodeCase{"escapeAllKeys", fn(Key::escape, 0, Type::press, "x"), K | T, "\x1b[27u"},
        EncodeCase{"enterLegacy", fn(Key::enter), 0, "\r"},
        EncodeCase{"enterDisambiguatedPlainIsLegacy", fn(Key::enter), D, "\r"},
        EncodeCase{"shiftEnterDisambiguated", fn(Key::enter, Mods::shift), D, "\x1b[13;2u"},
        EncodeCase{"enterAllKeys", fn(Key::enter), K, "\x1b[13u"},
        EncodeCase{"enterReleaseWithoutAllKeys", fn(Key::enter, 0, Type::release), E, none},
        EncodeCase{"enterReleaseWithAllKeys", fn(Key::enter, 0, Type::release), K | E, "\x1b[13;1:3u"},
        EncodeCase{"enterWithCommittedText", fn(Key::enter, 0, Type::press, "ok"), K, "ok"},
        EncodeCase{"backspaceWithCommittedTextGivesNothing", fn(Key::backspace, 0, Type::press, "ok"), 0, none},
        EncodeCase{"tabLegacy", fn(Key::tab), 0, "\t"},
        EncodeCase{"shiftTabLegacy", fn(Key::tab, Mods::shift), 0, "\x1b[Z"},
        EncodeCase{"altShiftTabLegacy", fn(Key::tab, Mods::shift | Mods::alt), 0, "\x1b\x1b[Z"},
        EncodeCase{"shiftTabDisambiguated", fn(Key::tab, Mods::shift), D, "\x1b[9;2u"},
        EncodeCase{"backspaceLegacyDel", fn(Key::backspace), 0, "\x7f"},
        EncodeCase{"backspaceBackarrowMode", fn(Key::backspace), 0, "\x08", sendsBS},
        EncodeCase{"ctrlBackspace", fn(Key::backspace, Mods::ctrl), 0, "\x08"},
        EncodeCase{"altBackspace", fn(Key::backspace, Mods::alt), 0, "\x1b\x7f"},
        EncodeCase{"backspaceAllKeys", fn(Key::backspace), K, "\x1b[127u"},
        EncodeCase{"upLegacy", fn(Key::up), 0, "\x1b[A"},
        EncodeCase{"upApplicationCursor", fn(Key::up), 0, "\x1bOA", appCursor},
        EncodeCase{"shiftUpLegacy", fn(Key::up, Mods::shift), 0, "\x1b[1;2A", appCursor},
        EncodeCase{"upDisambiguatedIgnoresApplicationCursor", fn(Key::up), D, "\x1b[A", appCursor},
        EncodeCase{"upReleaseEventTypes", fn(Key::up, 0, Type::release), E, "\x1b[1;1:3A"},
        EncodeCase{"upRepeatNotReportedWithoutFlag", fn(Key::up, 0, Type::repeatPress), 0, "\x1b[A"},
        EncodeCase{"homeApplicationCursor", fn(Key::home), 0, "\x1bOH", appCursor},
        EncodeCase{"endCtrl", fn(Key::end, Mods::ctrl), 0, "\x1b[1;5F"},
        EncodeCase{"upLegacySuperGivesNothing", fn(Key::up, Mods::super), 0, none},
        EncodeCase{"upLegacyLocksIgnored", fn(Key::up, Mods::numLock), 0, "\x1b[A"},
        EncodeCase{"upLocksReportedUnderFlags", fn(Key::up, Mods::numLock), D, "\x1b[1;129A"},
        EncodeCase{"insertLegacy", fn(Key::insert), 0, "\x1b[2~"},
        EncodeCase{"deleteShift", fn(Key::delete_, Mods::shift), 0, "\x1b[3;2~"},
        EncodeCase{"pageDownRelease", fn(Key::pageDown, 0, Type::release), E, "\x1b[6;1:3~"},
        EncodeCase{"f1Legacy", fn(Key::f1), 0, "\x1bOP"}, EncodeCase{"f1Disambiguated", fn(Key::f1), D, "\x1b[P"},
        EncodeCase{"f2EventTypesFlagOnlyStaysSs3", fn(Key::f2), E, "\x1bOQ"},
        EncodeCase{"f3Legacy", fn(Key::f3), 0, "\x1bOR"},
        EncodeCase{"ctrlF3Legacy", fn(Key::f3, Mods::ctrl), 0, "\x1b[1;5R"},
        EncodeCase{"f3Disambiguated", fn(Key::f3), D, "\x1b[13~"},
        EncodeCase{"f4Alt", fn(Key::f4, Mods::alt), 0, "\x1b[1;3S"}, EncodeCase{"f5Legacy", fn(Key::f5), 0, "\x1b[15~"},
        EncodeCase{"f12Ctrl", fn(Key::f12, Mods::ctrl), 0, "\x1b[24;5~"},
        EncodeCase{"f13LegacyIsShiftF1", fn(Key::f13), 0, "\x1b[1;2P"},
        EncodeCase{"f14LegacyIsShiftF2", fn(Key::f14, Mods::alt), 0, "\x1b[1;2Q"},
        EncodeCase{"f17LegacyIsShiftF5", fn(Key::f17), 0, "\x1b[15;2~"},
        EncodeCase{"f25LegacyIsCtrlF1", fn(Key::f25), 0, "\x1b[1;5P"},
        EncodeCase{"f35LegacyIsCtrlF11", fn(Key::f35), 0, "\x1b[23;5~"},
        EncodeCase{"f13Disambiguated", fn(Key::f13), D, "\x1b[57376u"},
        EncodeCase{"f35Disambiguated", fn(Key::f35), D, "\x1b[57398u"},
        EncodeCase{"printScreenLegacyGivesNothing", fn(Key::printScreen), 0, none},
        EncodeCase{"printScreenDisambiguated", fn(Key::printScreen), D, "\x1b[57361u"},
        EncodeCase{"menuDisambiguated", fn(Key::menu), D, "\x1b[57363u"},
        EncodeCase{"mediaPlay", fn(Key::mediaPlay), D, "\x1b[57428u"},
        EncodeCase{"volumeMute", fn(Key::volumeMute), D, "\x1b[57440u"},
        EncodeCase{"leftShiftNeedsAllKeys", fn(Key::leftShift, Mods::shift), D, none},
        EncodeCase{"leftShiftAllKeys", fn(Key::leftShift), K, "\x1b[57441u"},
        EncodeCase{"leftShiftHeldAllKeys", fn(Key::leftShift, Mods::shift), K, "\x1b[57441;2u"},
        EncodeCase{"leftShiftWhileComposing", composing(fn(Key::leftShift)), K, "\x1b[57441u"},
        EncodeCase{"capsLockIsAModifierKey", fn(Key::capsLock), D, none},
        EncodeCase{"isoLevel5Shift", fn(Key::isoLevel5Shift), K, "\x1b[57454u"},
        EncodeCase{"rightMeta", fn(Key::rightMeta), K, "\x1b[57452u"},
        EncodeCase{"upComposingGivesNothing", composing(fn(Key::up)), K, none}));

// In application keypad mode a digit and the navigation key on the same cap share one code: 4 and
// Left both send ESC O t, 0 and Insert both ESC O p. Shift turns the digit back into text.
// Application cursor mode does not touch these keys, and Begin has no legacy bytes outside keypad
// mode. Under D even a digit with text is sent by number, unlike a letter key, so a program can
// tell it from the main row: 4 is 57403 and Left 57417. The text itself, 52, is added only with T.
INSTANTIATE_TEST_SUITE_P(
    KeypadKeys, KittyEncodeTable,
    ::testing::Values(
        EncodeCase{"digitLegacyText", fn(Key::keypad4, 0, Type::press, "4"), 0, "4"},
        EncodeCase{"digitApplicationKeypad", fn(Key::keypad4, 0, Type::press, "4"), 0, "\x1bOt", appKeypad},
        EncodeCase{"digitApplicationKeypadWithShift", fn(Key::keypad4, Mods::shift, Type::press, "4"), 0, "4",
                   appKeypad},
        EncodeCase{"zeroApplicationKeypad", fn(Key::keypad0), 0, "\x1bOp", appKeypad},
        EncodeCase{"enterLegacy", fn(Key::keypadEnter), 0, "\r"},
        EncodeCase{"enterApplicationKeypad", fn(Key::keypadEnter), 0, "\x1bOM", appKeypad},
        EncodeCase{"enterAlt", fn(Key::keypadEnter, Mods::alt), 0, "\x1b\r"},
        EncodeCase{"leftLegacy", fn(Key::keypadLeft), 0, "\x1b[D"},
        EncodeCase{"leftLegacyIgnoresApplicationCursor", fn(Key::keypadLeft), 0, "\x1b[D", appCursor},
        EncodeCase{"leftApplicationKeypad", fn(Key::keypadLeft), 0, "\x1bOt", appKeypad},
        EncodeCase{"homeCtrl", fn(Key::keypadHome, Mods::ctrl), 0, "\x1b[1;5H"},
        EncodeCase{"pageUpLegacy", fn(Key::keypadPageUp), 0, "\x1b[5~"},
        EncodeCase{"deleteShift", fn(Key::keypadDelete, Mods::shift), 0, "\x1b[3;2~"},
        EncodeCase{"insertApplicationKeypad", fn(Key::keypadInsert), 0, "\x1bOp", appKeypad},
        EncodeCase{"beginLegacyGivesNothing", fn(Key::keypadBegin), 0, none},
        EncodeCase{"beginApplicationKeypad", fn(Key::keypadBegin), 0, "\x1bOu", appKeypad},
        EncodeCase{"leftDisambiguated", fn(Key::keypadLeft), D, "\x1b[57417u"},
        EncodeCase{"digitDisambiguated", fn(Key::keypad4, 0, Type::press, "4"), D, "\x1b[57403u"},
        EncodeCase{"digitAllKeysWithText", fn(Key::keypad4, 0, Type::press, "4"), K | T, "\x1b[57403;;52u"},
        EncodeCase{"separator", fn(Key::keypadSeparator), D, "\x1b[57416u"},
        EncodeCase{"beginCode", fn(Key::keypadBegin), D, "\x1b[57427u"}));

// The positions matter because the next test reaches keys by adding an offset to an enumerator.
// They also show that the ranges join without gaps: 55 + 29 = 84, 84 + 13 = 97 and 97 + 14 = 111,
// the full count.
TEST(KittyKeyboard, functionalKeysAre111InTheProtocolOrder)
{
    EXPECT_EQ(kittyFunctionalKeyCount, 111);
    EXPECT_EQ(static_cast<int>(Key::f35), 48);
    EXPECT_EQ(static_cast<int>(Key::keypad0), 55);
    EXPECT_EQ(static_cast<int>(Key::mediaPlay), 84);
    EXPECT_EQ(static_cast<int>(Key::leftShift), 97);
}

TEST(KittyKeyboard, everyCodeFormKeyHasItsPublishedNumber)
{
    // Under report-all, each code key's number in order: keypad, media and modifier ranges.
    const auto code = [](Key key) {
        const auto bytes = encodeKittyKeyEvent(fn(key), F{K}, {});
        return std::string(bytes->begin(), bytes->end());
    };
    // Runs from 57399 to 57427, the code the keypad table expects for keypadBegin.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(code(static_cast<Key>(static_cast<int>(Key::keypad0) + i)),
                  "\x1b[" + std::to_string(57399 + i) + "u");
    // Carries straight on, from 57428 to 57440, which is volumeMute.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(code(static_cast<Key>(static_cast<int>(Key::mediaPlay) + i)),
                  "\x1b[" + std::to_string(57428 + i) + "u");
    // Ends at 57454, isoLevel5Shift. These modifier keys are why the helper uses K, as D alone
    // does not report them.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(code(static_cast<Key>(static_cast<int>(Key::leftShift) + i)),
                  "\x1b[" + std::to_string(57441 + i) + "u");
    // A separate block below the keypad codes. Its other two members, 57361 for Print Screen and
    // 57363 for Menu, are covered in the functional key table.
    EXPECT_EQ(code(Key::capsLock), "\x1b[57358u");
    EXPECT_EQ(code(Key::scrollLock), "\x1b[57359u");
    EXPECT_EQ(code(Key::numLock), "\x1b[57360u");
    EXPECT_EQ(code(Key::pause), "\x1b[57362u");
}

// The raw values are the numbers written after the colon in the modifier field, such as 1:3 for a
// release. The neighbours 0 and 4 must give no value, not fall back to a press.
TEST(KittyKeyboard, eventTypeFromRawValue)
{
    EXPECT_EQ(kittyKeyboardEventType(1), Type::press);
    EXPECT_EQ(kittyKeyboardEventType(2), Type::repeatPress);
    EXPECT_EQ(kittyKeyboardEventType(3), Type::release);
    EXPECT_FALSE(kittyKeyboardEventType(0).has_value());
    EXPECT_FALSE(kittyKeyboardEventType(4).has_value());
}

} // namespace
} // namespace vorlith
