/*
 * Drives a terminal view with synthetic key strokes, input method events and text-input commands,
 * and compares the bytes that reach the delegate with the expected sequences. A case usually feeds
 * mode-setting escapes, drains what the delegate has collected, acts on the view and reads the
 * delegate again. Terminal modes and kitty flags live in the view and outlast a case, so the
 * tables reset them before each row. Other cases check the state around the bytes: marked text and
 * its overlay, selection, text ranges, shortcuts and scroll position.
 */
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/view/ColorConversions.h"
#include "Vorlith/view/DictationOverlayTextView.h"
#include "Vorlith/view/TerminalTextInput.h"
#include "Vorlith/view/TerminalViewKeyboard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// A key stroke: Qt key, modifiers and the text Qt reports with it.
struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    // Stays a null string for keys that type nothing, such as arrows. For letters the tables give
    // the unshifted text even with Shift, so "a" with Shift expecting "A" checks that the view
    // applies the shift itself.
    QString text;
};

// For strokes without text. The Qt key and modifiers alone must then be enough for the view to
// choose the sequence.
Stroke key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {k, mods, QString()}; }
// For strokes with text, given as UTF-8 bytes so that a case can spell a non-ASCII character
// independently of the source file's encoding.
Stroke typed(Qt::Key k, const char* text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {k, mods, QString::fromUtf8(text)};
}

// Makes control bytes readable in failure messages: ESC becomes \e, other control bytes and DEL
// become hex, so 0x01 prints as \x01. Bytes from 0x80 up pass through, which leaves UTF-8 text
// legible.
std::string escaped(const std::string& bytes)
{
    std::string out;
    // Unsigned matters here: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
    // pass the test for less than 0x20 and be printed as a control byte.
    for (const unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Holds one view per test and the ways to reach it: output from the program through feed, keys
// through click or send, compositions through imeEvent. What the view answers is read back with
// sent.
class TerminalViewKeyboardTest : public ViewFixture {
protected:
    // The size is part of the expected numbers: character indices are computed as row * 80 +
    // column, and 40 lines of output must overflow 10 rows to give something to scroll.
    void SetUp() override { makeView(80, 10); }

    // Runs a frame by hand after the text, so that checks which follow do not have to wait for the
    // frame clock.
    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    // Reading also empties the delegate, so two calls in a row never return the same bytes twice.
    // Calling it just to discard the result is how the tests drop output that came before the step
    // under test.
    std::string sent()
    {
        std::string out = delegate->sentText();
        delegate->sent.clear();
        return out;
    }

    // Press and release, as a keyboard does.
    std::string click(const Stroke& stroke)
    {
        // Drops leftovers first; the result then holds the bytes of this press and release alone,
        // joined in order.
        delegate->sent.clear();
        // QTest wraps the stroke in presses and releases of its modifier keys and offers a press
        // to shortcuts before delivering it. That is why a Shift+A case can expect a report for
        // Shift itself, and why the shortcut test uses click rather than send.
        QTest::sendKeyEvent(QTest::Press, view.get(), stroke.key, stroke.text, stroke.mods);
        QTest::sendKeyEvent(QTest::Release, view.get(), stroke.key, stroke.text, stroke.mods);
        return sent();
    }

    // Delivers one bare key event straight to the view, with no modifier presses around it and no
    // shortcut lookup. Use it where press, repeat and release must be told apart or where the
    // physical key matters, since click sets neither the repeat flag nor a scan code.
    void send(QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text, bool repeat = false,
              quint32 scanCode = 0)
    {
        // The two zeros are the native virtual key and native modifiers, so the scan code is the
        // one native detail the view can go by.
        QKeyEvent event(type, k, mods, scanCode, 0, 0, text, repeat);
        QApplication::sendEvent(view.get(), &event);
    }

    // Sends a composition step. Text in preedit is still being composed, text in commit is final,
    // and both empty means the composition was given up. A negative cursor leaves the cursor
    // attribute out of the event.
    void imeEvent(const QString& preedit, const QString& commit, int cursor = -1)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (cursor >= 0)
            attributes.append({QInputMethodEvent::Cursor, cursor, 1, QVariant()});
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(view.get(), &event);
    }
};

// One row of a key table. What modes holds is up to the reset callback of the table: the legacy
// table stores a whole escape sequence, the kitty table just the flag number, which its callback
// wraps.
struct KeyCase {
    const char* modes; // fed before the stroke
    Stroke stroke;
    std::string expected;
};

// Runs the rows in order, resetting before each stroke. The fixture's click and feed are
// protected, so this free function cannot call them and receives them as callables from the test
// bodies.
void runCases(TerminalViewKeyboardTest& test, std::span<const KeyCase> cases,
              const std::function<std::string(const Stroke&)>& click, const std::function<void(const char*)>& reset)
{
    for (const KeyCase& c : cases) {
        reset(c.modes);
        const std::string bytes = click(c.stroke);
        // Both sides are escaped before comparing, so a mismatch shows up as readable text instead
        // of raw control bytes that would act on the console running the tests.
        EXPECT_EQ(escaped(bytes), escaped(c.expected))
            << "key " << std::hex << c.stroke.key << " mods " << c.stroke.mods.toInt() << " modes " << escaped(c.modes);
    }
    (void)test;
}

} // namespace

TEST_F(TerminalViewKeyboardTest, legacyKeysGiveTheirSequencesInEveryCursorAndKeypadMode)
{
    // The mode strings are fed as program output: ?1h selects application cursor keys, ESC = the
    // application keypad, and ?67h makes Backspace send 0x08 instead of 0x7f.
    constexpr const char* normal = "";
    constexpr const char* appCursor = "\x1b[?1h";
    constexpr const char* appKeypad = "\x1b=";
    constexpr const char* backarrow = "\x1b[?67h";
    const auto Shift = Qt::ShiftModifier;
    const auto Ctrl = Qt::ControlModifier;
    const auto Alt = Qt::AltModifier;
    const auto Keypad = Qt::KeypadModifier;
    // The modifier parameter is 1 plus Shift 1 and Ctrl 4, so Ctrl+Left ends in 1;5D and
    // Shift+Left in 1;2D. Application cursor mode changes the plain arrow to ESC O D but leaves
    // the modified form alone. Literals such as ESC followed by b are split in two because a hex
    // escape swallows following hex digits, and "\x1bb" would be read as one oversized character.
    const KeyCase cases[] = {
        {normal, typed(Qt::Key_A, "a"), "a"},
        {normal, typed(Qt::Key_A, "a", Shift), "A"},
        {normal, typed(Qt::Key_Eacute, "\xC3\xA9"), "\xC3\xA9"},
        {normal, typed(Qt::Key_Return, "\r"), "\r"},
        {normal, typed(Qt::Key_Return, "\r", Shift), "\r"},
        {normal, typed(Qt::Key_Backspace, "\x7f"), "\x7f"},
        {backarrow, typed(Qt::Key_Backspace, "\x7f"), "\x08"},
        {normal, typed(Qt::Key_Tab, "\t"), "\t"},
        {normal, key(Qt::Key_Backtab, Shift), "\x1b[Z"},
        {normal, typed(Qt::Key_Escape, "\x1b"), "\x1b"},
        {normal, key(Qt::Key_Up), "\x1b[A"},
        {appCursor, key(Qt::Key_Up), "\x1bOA"},
        {appCursor, key(Qt::Key_Left), "\x1bOD"},
        {normal, key(Qt::Key_Left, Shift), "\x1b[1;2D"},
        {appCursor, key(Qt::Key_Left, Shift), "\x1b[1;2D"},
        {normal, key(Qt::Key_Up, Ctrl), "\x1b[1;5A"},
        {normal, key(Qt::Key_Left, Ctrl), "\x1b[1;5D"},
        {normal, key(Qt::Key_Home), "\x1b[H"},
        {appCursor, key(Qt::Key_Home), "\x1bOH"},
        {normal, key(Qt::Key_End), "\x1b[F"},
        {normal, key(Qt::Key_Delete), "\x1b[3~"},
        {normal, key(Qt::Key_Insert), "\x1b[2~"},
        {normal, key(Qt::Key_F1), "\x1bOP"},
        {normal, key(Qt::Key_F4), "\x1bOS"},
        {normal, key(Qt::Key_F5), "\x1b[15~"},
        {normal, key(Qt::Key_F6), "\x1b[17~"},
        {normal, key(Qt::Key_F11), "\x1b[23~"},
        {normal, key(Qt::Key_F12), "\x1b[24~"},
        {normal, key(Qt::Key_F5, Shift), "\x1b[15;2~"},
        {normal, key(Qt::Key_F1, Ctrl), "\x1b[1;5P"},
        {normal, key(Qt::Key_PageDown), "\x1b[6~"},
        {normal, key(Qt::Key_PageUp), "\x1b[5~"},
        {appCursor, key(Qt::Key_PageDown), "\x1b[6~"},
        {appCursor, key(Qt::Key_PageUp), "\x1b[5~"},
        {normal, key(Qt::Key_PageDown, Shift), ""}, // scrolls the view
        {normal, key(Qt::Key_Home, Shift), ""},
        {normal, typed(Qt::Key_1, "1", Keypad), "1"},
        {appKeypad, typed(Qt::Key_1, "1", Keypad), "\x1bOq"},
        {appKeypad, typed(Qt::Key_Asterisk, "*", Keypad), "\x1bOj"},
        {normal, typed(Qt::Key_Enter, "\r", Keypad), "\r"},
        {appKeypad, typed(Qt::Key_Enter, "\r", Keypad), "\x1bOM"},
        {normal, key(Qt::Key_Left, Keypad), "\x1b[D"}, // Num Lock off
        {appKeypad, key(Qt::Key_Left, Keypad), "\x1bOt"},
        {normal, typed(Qt::Key_A, "a", Alt),
         "\x1b"
         "a"},
        {normal, typed(Qt::Key_A, "a", Alt | Shift),
         "\x1b"
         "A"},
        {normal, key(Qt::Key_Left, Alt),
         "\x1b"
         "b"},
        {normal, key(Qt::Key_Right, Alt),
         "\x1b"
         "f"},
        {normal, key(Qt::Key_Up, Alt), "\x1b[A"},
        {appCursor, key(Qt::Key_Down, Alt), "\x1bOB"},
        {normal, typed(Qt::Key_Return, "\r", Alt), "\x1b\r"},
        {normal, typed(Qt::Key_Backspace, "\x7f", Alt), "\x1b\x7f"},
        {normal, typed(Qt::Key_A, "a", Ctrl), "\x01"},
        {normal, typed(Qt::Key_A, "a", Ctrl | Shift), "\x01"},
        {normal, typed(Qt::Key_Space, " ", Ctrl), std::string(1, '\0')},
        {normal, typed(Qt::Key_2, "2", Ctrl), std::string(1, '\0')},
        {normal, typed(Qt::Key_BracketLeft, "[", Ctrl), "\x1b"},
        {normal, typed(Qt::Key_Question, "?", Ctrl | Shift), "\x7f"},
        {normal, typed(Qt::Key_Semicolon, ";", Ctrl), ""},
        {normal, key(Qt::Key_Left, Qt::MetaModifier), ""},
        {normal, typed(Qt::Key_C, "c", Qt::MetaModifier), ""},
    };
    runCases(
        *this, cases, [&](const Stroke& s) { return click(s); },
        [&](const char* modes) {
            // Soft reset, numeric keypad, then Backspace back to DEL: each mode the table can
            // switch on is switched off again, so a row does not depend on the one before it. The
            // final sent discards anything the mode changes produced.
            feed("\x1b[!p\x1b>\x1b[?67l");
            feed(modes);
            sent();
        });
}

TEST_F(TerminalViewKeyboardTest, kittyFlagsEncodeEachKeyAsTheProgramAskedFor)
{
    const auto Shift = Qt::ShiftModifier;
    const auto Ctrl = Qt::ControlModifier;
    const auto Alt = Qt::AltModifier;
    // The first column is a sum of flag bits: 1 disambiguate, 2 event types, 4 alternate keys, 8
    // all keys as escapes, 16 associated text; 10 is 8 + 2 and 31 is all five. Modifiers are 1
    // plus Shift 1, Alt 2, Ctrl 4, Super 8, so Ctrl+Shift gives 6. In "97:65;6u" 97 is the
    // unshifted key and 65 the shifted one, and a ":3" after the modifiers marks a release.
    const KeyCase cases[] = {
        // Disambiguate.
        {"1", typed(Qt::Key_A, "a"), "a"},
        {"1", typed(Qt::Key_A, "a", Shift), "A"},
        {"1", typed(Qt::Key_A, "a", Ctrl), "\x1b[97;5u"},
        {"1", typed(Qt::Key_A, "a", Ctrl | Shift), "\x1b[97;6u"},
        {"1", typed(Qt::Key_A, "a", Alt), "\x1b[97;3u"},
        {"1", typed(Qt::Key_Space, " ", Ctrl), "\x1b[32;5u"},
        {"1", typed(Qt::Key_Escape, "\x1b"), "\x1b[27u"},
        {"1", typed(Qt::Key_Return, "\r"), "\r"},
        {"1", typed(Qt::Key_Return, "\r", Alt), "\x1b[13;3u"},
        {"1", typed(Qt::Key_Tab, "\t"), "\t"},
        {"1", key(Qt::Key_Backtab, Shift), "\x1b[9;2u"},
        {"1", typed(Qt::Key_Backspace, "\x7f"), "\x7f"},
        {"1", key(Qt::Key_Up), "\x1b[A"},
        {"1", key(Qt::Key_F5), "\x1b[15~"},
        {"1", typed(Qt::Key_1, "1", Qt::KeypadModifier), "\x1b[57400u"},
        {"1", typed(Qt::Key_C, "c", Qt::MetaModifier), "\x1b[99;9u"},
        {"1", key(Qt::Key_Shift), ""},
        // Report event types: releases, but not of Tab, Return and Backspace.
        {"2", typed(Qt::Key_A, "a"), "a\x1b[97;1:3u"},
        {"2", typed(Qt::Key_Return, "\r"), "\r"},
        {"2", typed(Qt::Key_Tab, "\t"), "\t"},
        {"2", key(Qt::Key_Up), "\x1b[A\x1b[1;1:3A"},
        // Alternate keys alone change nothing for text.
        {"4", typed(Qt::Key_A, "a", Shift), "A"},
        {"5", typed(Qt::Key_A, "a", Ctrl | Shift), "\x1b[97:65;6u"},
        // Every key as an escape code.
        {"8", typed(Qt::Key_A, "a"), "\x1b[97u"},
        // Shift's own press is reported too.
        {"8", typed(Qt::Key_A, "a", Shift), "\x1b[57441;2u\x1b[97;2u"},
        {"8", typed(Qt::Key_Return, "\r"), "\x1b[13u"},
        {"8", typed(Qt::Key_Backspace, "\x7f"), "\x1b[127u"},
        {"8", key(Qt::Key_Shift), "\x1b[57441;2u"},
        {"12", typed(Qt::Key_A, "a", Shift), "\x1b[57441;2u\x1b[97:65;2u"},
        {"10", typed(Qt::Key_A, "a"), "\x1b[97u\x1b[97;1:3u"},
        {"10", typed(Qt::Key_Return, "\r"), "\x1b[13u\x1b[13;1:3u"},
        {"10", key(Qt::Key_Shift), "\x1b[57441;2u\x1b[57441;1:3u"},
        {"24", typed(Qt::Key_A, "a"), "\x1b[97;;97u"},
        {"31", typed(Qt::Key_A, "a", Shift), "\x1b[57441;2u\x1b[97:65;2;65u\x1b[97:65;2:3u\x1b[57441;1:3u"},
    };
    runCases(
        *this, cases, [&](const Stroke& s) { return click(s); },
        [&](const char* flags) {
            feed("\x1b[!p");
            // This form of the sequence replaces the whole flag set rather than adding to it, so
            // bits from the previous row are gone.
            feed(std::string("\x1b[=") + flags + "u");
            sent();
        });
}

TEST_F(TerminalViewKeyboardTest, repeatsAreReportedAsRepeatsOnlyWhenEventTypesAreOn)
{
    // Four events go in but at most three reports come out, because the release that auto-repeat
    // inserts is dropped. With 10 they are press, repeat (:2) and release (:3). With 1 and 2 the
    // press and the repeat are both plain text, hence "aa", and 2 adds the final release.
    const std::pair<const char*, std::string> cases[] = {
        {"10", "\x1b[97u\x1b[97;1:2u\x1b[97;1:3u"},
        {"1", "aa"},
        {"2", "aa\x1b[97;1:3u"},
    };
    for (const auto& [flags, expected] : cases) {
        feed(std::string("\x1b[=") + flags + "u");
        sent();
        send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true); // auto-repeat's release
        send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
        send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        EXPECT_EQ(escaped(sent()), escaped(expected)) << flags;
    }
}

TEST_F(TerminalViewKeyboardTest, releasesAreReportedOnlyForReportedPressesAndNotAfterFocusLoss)
{
    feed("\x1b[=1u");
    sent();
    EXPECT_EQ(click(typed(Qt::Key_A, "a")), "a");
    // Without event types no release will be reported, so the press must not be remembered; an
    // entry left here could let a later release through.
    EXPECT_TRUE(view->keyboard().kittyKeysWithReportedPress.empty());

    feed("\x1b[=2u");
    send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(sent(), "a");
    // Losing focus between press and release forgets the reported press. The release that follows
    // must stay silent even though event types are still on.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(view.get(), &out);
    send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(sent(), "");

    // Modifier keys: a press with report-all alone, and no release without event types.
    feed("\x1b[=8u");
    sent();
    // The scan code decides which Shift is meant: the Qt key is the same as in the table above,
    // yet the report is 57447 instead of 57441. The event carries no modifier, but the report says
    // 2, which is 1 + Shift, because a modifier's own press counts itself.
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, "", false, 62);
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, "", false, 62);
    EXPECT_EQ(escaped(sent()), escaped("\x1b[57447;2u"));
}

TEST_F(TerminalViewKeyboardTest, controlOnANonLatinLayoutUsesTheKeysUsLetter)
{
    // Cyrillic "ef" sits on the US "a" key (XKB key code 38).
    const QString ef = QString::fromUtf8("\xD1\x84");
    // Legacy mode needs a Latin letter to form a control byte, so key code 38 gives "a" and Ctrl
    // turns it into 0x01. Kitty mode reports the character itself, 1092 (U+0444). Adding alternate
    // keys (5 = 1 + 4) appends the US key 97; the shifted field between the colons stays empty as
    // Shift is not held.
    const std::pair<const char*, std::string> cases[] = {
        {"0", "\x01"},
        {"1", "\x1b[1092;5u"},
        {"5", "\x1b[1092::97;5u"},
    };
    for (const auto& [flags, expected] : cases) {
        feed(std::string("\x1b[=") + flags + "u");
        sent();
        // The key is the capital letter, 0x0424, as Qt names letter keys by their upper case,
        // while the text is the small letter. The release adds nothing because none of the flag
        // sets contains event types.
        send(QEvent::KeyPress, 0x0424, Qt::ControlModifier, ef, false, 38);
        send(QEvent::KeyRelease, 0x0424, Qt::ControlModifier, ef, false, 38);
        EXPECT_EQ(escaped(sent()), escaped(expected)) << flags;
    }
}

TEST_F(TerminalViewKeyboardTest, optionAsMetaDecidesWhatAltSends)
{
    auto& keyboard = view->keyboard();
    // Super+Alt+O toggles Option-as-Meta, in legacy mode and in kitty mode.
    click(typed(Qt::Key_O, "o", Qt::MetaModifier | Qt::AltModifier));
    // The setting starts out on, so the first toggle turns it off. Alt+A is then just the text
    // "a".
    EXPECT_FALSE(keyboard.optionAsMetaKey);
    EXPECT_EQ(click(typed(Qt::Key_A, "a", Qt::AltModifier)), "a");
    EXPECT_EQ(click(key(Qt::Key_Left, Qt::AltModifier)), "\x1b"
                                                         "b"); // whatever the setting
    feed("\x1b[=1u");
    // With the setting off, Alt is not reported in kitty mode either: no 97;3u, just the text.
    EXPECT_EQ(click(typed(Qt::Key_A, "a", Qt::AltModifier)), "a");
    click(typed(Qt::Key_O, "o", Qt::MetaModifier | Qt::AltModifier));
    EXPECT_TRUE(keyboard.optionAsMetaKey);
    EXPECT_EQ(click(typed(Qt::Key_A, "a", Qt::AltModifier)), "\x1b[97;3u");

    // Meta for functional keys only.
    keyboard.optionAsMetaKey = false;
    // The narrower setting splits the keys: letters keep sending plain text, while Return and F5
    // treat Alt as a modifier. Alt counts 2, so the parameter is 1 + 2 = 3 in both 13;3u and
    // 15;3~; legacy Return gets an ESC prefix instead.
    keyboard.optionAsMetaKeyForFunctionalKeys = true;
    EXPECT_EQ(click(typed(Qt::Key_A, "a", Qt::AltModifier)), "a");
    EXPECT_EQ(click(typed(Qt::Key_Return, "\r", Qt::AltModifier)), "\x1b[13;3u");
    feed("\x1b[=0u");
    EXPECT_EQ(click(typed(Qt::Key_A, "a", Qt::AltModifier)), "a");
    EXPECT_EQ(click(typed(Qt::Key_Return, "\r", Qt::AltModifier)), "\x1b\r");
    EXPECT_EQ(click(key(Qt::Key_F5, Qt::AltModifier)), "\x1b[15;3~");
}

TEST_F(TerminalViewKeyboardTest, commandChordsReachTheProgramOnlyWhenTheHostSaysSo)
{
    // Shortcuts fire for an active window, so the test waits for activation; without it the
    // triggered counts below would stay at zero.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    int triggered = 0;
    QAction action(view.get());
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    action.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    view->addAction(&action);

    feed("\x1b[=1u");
    // No bytes and one trigger: the shortcut consumed the chord, although kitty flags are on and
    // could encode it.
    EXPECT_EQ(click(typed(Qt::Key_C, "c", Qt::ControlModifier | Qt::ShiftModifier)), "");
    EXPECT_EQ(triggered, 1);
    // Once the hook answers true, the same chord goes to the program as 99;6u (1 + Shift 1 + Ctrl
    // 4) and the shortcut must not fire as well, so the count stays at 1.
    view->keyboard().shouldSendCommandKeyToTerminal = [](const TerminalKeyEventRecord&) { return true; };
    EXPECT_EQ(click(typed(Qt::Key_C, "c", Qt::ControlModifier | Qt::ShiftModifier)), "\x1b[99;6u");
    EXPECT_EQ(triggered, 1);
    // Legacy mode: the application's shortcut, whatever the hook says.
    feed("\x1b[=0u");
    EXPECT_EQ(click(typed(Qt::Key_C, "c", Qt::ControlModifier | Qt::ShiftModifier)), "");
    EXPECT_EQ(triggered, 2);
    // Ctrl alone always reaches the program.
    QAction plain(view.get());
    plain.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    plain.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&plain, &QAction::triggered, [&] { ++triggered; });
    view->addAction(&plain);
    // Ctrl keeps the low five bits of the letter: "w" is 0x77, which gives 0x17. The count stays
    // at 2, so the competing shortcut did not run.
    EXPECT_EQ(click(typed(Qt::Key_W, "w", Qt::ControlModifier)), "\x17");
    EXPECT_EQ(triggered, 2);
}

TEST_F(TerminalViewKeyboardTest, deadKeysComposeThroughMarkedText)
{
    struct Case {
        const char* flags;
        Stroke second;
        std::string expected;
    };
    // The second stroke decides how the accent ends: it combines with e, stands alone after a
    // space or a second dead key, precedes a letter it cannot combine with, and vanishes on
    // Backspace. In the Shift row, Shift is pressed between the two strokes and must not end the
    // composition. With flags 10 the composed letter still goes out as plain text, with no release
    // report.
    const Case cases[] = {
        {"0", typed(Qt::Key_E, "e"), "\xC3\xA9"},     {"0", typed(Qt::Key_E, "e", Qt::ShiftModifier), "\xC3\x89"},
        {"0", typed(Qt::Key_Space, " "), "\xC2\xB4"}, {"0", typed(Qt::Key_X, "x"), "\xC2\xB4x"},
        {"0", typed(Qt::Key_Backspace, "\x7f"), ""},  {"0", key(Qt::Key_Dead_Acute), "\xC2\xB4"},
        {"1", typed(Qt::Key_E, "e"), "\xC3\xA9"},     {"10", typed(Qt::Key_E, "e"), "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        feed(std::string("\x1b[=") + c.flags + "u");
        sent();
        // The dead key sends nothing yet. Its accent is held as marked text, and the composing
        // flag and the overlay must appear together with it and go together after the second
        // stroke.
        EXPECT_EQ(click(key(Qt::Key_Dead_Acute)), "") << c.flags;
        EXPECT_TRUE(view->textInput().hasMarkedText());
        EXPECT_TRUE(view->keyboard().kittyIsComposing);
        ASSERT_NE(view->textInput().markedTextOverlay(), nullptr);
        EXPECT_EQ(view->textInput().markedTextOverlay()->text(), QString::fromUtf8("\xC2\xB4"));
        EXPECT_EQ(escaped(click(c.second)), escaped(c.expected)) << c.flags << " " << c.second.key;
        EXPECT_FALSE(view->textInput().hasMarkedText());
        EXPECT_FALSE(view->keyboard().kittyIsComposing);
        EXPECT_EQ(view->textInput().markedTextOverlay(), nullptr);
    }
}

TEST_F(TerminalViewKeyboardTest, inputMethodCompositionShowsMarkedTextAndCommitsIt)
{
    auto& input = view->textInput();
    EXPECT_EQ(input.markedRange(), (TextInputRange{TextInputRange::notFound, 0}));
    imeEvent(QString::fromUtf8("\xE3\x81\xAB\xE3\x81\xBB"), {}, 1);
    EXPECT_EQ(sent(), "");
    // Ranges are location and length. The two kana make {0, 2}, and the cursor after the first one
    // is the empty range {1, 0}.
    EXPECT_EQ(input.markedRange(), (TextInputRange{0, 2}));
    EXPECT_EQ(input.markedSelectedRange(), (TextInputRange{1, 0}));
    EXPECT_TRUE(view->keyboard().kittyIsComposing);
    ASSERT_NE(input.markedTextOverlay(), nullptr);
    imeEvent({}, QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_EQ(sent(), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_FALSE(input.hasMarkedText());
    EXPECT_EQ(input.markedTextOverlay(), nullptr);

    // An empty preedit ends the composition; nothing is sent.
    imeEvent("ab", {});
    imeEvent({}, {});
    EXPECT_FALSE(input.hasMarkedText());
    EXPECT_EQ(sent(), "");

    // Kitty: a lone DEL that ends a composition sends nothing; a lone return is text.
    feed("\x1b[=1u");
    imeEvent("ab", {});
    imeEvent({}, "\x7f");
    // The DEL arrives while "ab" is still marked, so it belongs to the composition and is
    // swallowed. The return that follows finds no composition and is sent.
    EXPECT_EQ(sent(), "");
    imeEvent({}, "\r");
    EXPECT_EQ(sent(), "\r");
    // Several scalars go as one text event; with all keys as escapes the text is the event's.
    imeEvent({}, QString::fromUtf8("e\xCC\x81"));
    EXPECT_EQ(sent(), "e\xCC\x81");
    feed("\x1b[=24u");
    imeEvent({}, QString::fromUtf8("\xC3\xA9"));
    // Flags 24 are all keys as escapes plus associated text. Committed text has no key behind it,
    // so the key code is 0 and the character travels in the text field: 233 is U+00E9.
    EXPECT_EQ(escaped(sent()), escaped("\x1b[0;;233u"));

    // A paste goes to the paste path, never through key events, and ends a composition.
    std::vector<std::string> pasted;
    view->keyboard().pasteHandler = [&](std::string_view text) { pasted.emplace_back(text); };
    imeEvent("ab", {});
    // The second argument marks the text as a paste. It reaches the handler unchanged, line break
    // included, nothing goes to the delegate, and the open composition is closed.
    view->keyboard().insertText("x\ny", true);
    EXPECT_EQ(pasted, (std::vector<std::string>{"x\ny"}));
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(input.hasMarkedText());
}

TEST_F(TerminalViewKeyboardTest, textInputRangesAndRectangles)
{
    auto& input = view->textInput();
    input.setMarkedText("abcde", {5, 0});
    TextInputRange actual;
    // A range that runs past the end is clipped: {1, 10} over five characters yields "bcde", and
    // actual reports {1, 4}. A start at the very end, 5, yields no string at all rather than an
    // empty one.
    EXPECT_EQ(input.attributedSubstring({1, 10}, &actual), QString("bcde"));
    EXPECT_EQ(actual, (TextInputRange{1, 4}));
    EXPECT_EQ(input.attributedSubstring({5, 1}), std::nullopt);
    EXPECT_EQ(input.attributedSubstring({TextInputRange::notFound, 1}), std::nullopt);
    input.unmarkText();
    EXPECT_EQ(input.attributedSubstring({0, 1}), std::nullopt);

    // Selection from row 2 column 5 back to row 1 column 3 on 80 columns.
    feed("\r\n\r\nabcd");
    const auto session = view->renderOwner().session();
    // The selection is changed and read under the terminal lock throughout this test.
    view->terminal().terminalLock.withLock([&] {
        session->selection->setStart({5, 2});
        session->selection->setEnd({3, 1});
        session->selection->setActiveAndNotify();
    });
    // The indices are row * 80 + column: the start is 2 * 80 + 5 = 165 and the end 1 * 80 + 3 =
    // 83. As the selection runs backwards, the range begins at the smaller index and has length
    // 165 - 83 = 82.
    EXPECT_EQ(input.selectedRange(), (TextInputRange{83, 82}));
    // A key press drops the selection; then the caret's index answers.
    click(key(Qt::Key_Shift));
    // A modifier pressed alone must keep the selection, or a chord could never act on it.
    EXPECT_TRUE(view->terminal().terminalLock.withLock([&] { return session->selection->active(); }));
    click(typed(Qt::Key_A, "a"));
    EXPECT_FALSE(view->terminal().terminalLock.withLock([&] { return session->selection->active(); }));
    // The caret stands after "abcd" in row 2, at index 164. The typed "a" went to the delegate and
    // was not echoed, so the caret has not moved.
    EXPECT_EQ(input.selectedRange(), (TextInputRange{2 * 80 + 4, 0}));

    const QSizeF cell = *view->cellDimension();
    EXPECT_EQ(input.characterIndex(QPointF(cell.width() * 3.5, cell.height() * 2.5)), 2 * 80 + 3);
    const QRectF caret = view->caretFrame();
    // The answer is the caret's rectangle in screen coordinates, although {7, 2} lies elsewhere;
    // actual merely repeats the range asked for.
    EXPECT_EQ(input.firstRectForCharacterRange({7, 2}, &actual),
              QRectF(QPointF(view->mapToGlobal(caret.topLeft())), caret.size()));
    EXPECT_EQ(actual, (TextInputRange{7, 2}));
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), caret);
    EXPECT_TRUE(view->inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(TerminalViewKeyboardTest, markedTextOverlaySitsAtTheCaretInTheCaretCellsColours)
{
    auto& input = view->textInput();
    const QSizeF cell = *view->cellDimension();
    // Reads the colour under the terminal lock and converts it, so that the expected values follow
    // the terminal's palette instead of fixed colours.
    const auto palette = [&](int index) {
        return makeQColor(
            *view->terminal().terminalLock.withLock([&] { return view->terminal().paletteColor(index); }));
    };

    // Column 0: no indent, the overlay starts at x 4 level with the caret.
    input.setMarkedText("ab", {2, 0});
    DictationOverlayTextView* overlay = input.markedTextOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry().x(), 4);
    EXPECT_EQ(overlay->geometry().y(), static_cast<int>(view->caretFrame().top()));
    ASSERT_EQ(overlay->lineFragments().size(), 1u);
    EXPECT_EQ(overlay->lineFragments()[0].x(), 0);
    // A default cell: the view's own default colours.
    EXPECT_EQ(overlay->overlayBackgroundColor, *view->nativeBackgroundColor());
    EXPECT_EQ(overlay->textColor(), *view->nativeForegroundColor());

    // Over an inverse cell: the cell's colours swapped.
    feed("\x1b[2;5H\x1b[31;42;7mX\x1b[0m\x1b[D");
    // The feed above wrote a red on green inverse X in column index 4 and stepped back onto it.
    // Inverse makes red (palette 1) the background and green (palette 2) the text. The overlay is
    // fetched again after each setMarkedText, so the test does not rely on the same widget being
    // kept.
    input.setMarkedText("ab", {2, 0});
    overlay = input.markedTextOverlay();
    EXPECT_EQ(overlay->overlayBackgroundColor, palette(1));
    EXPECT_EQ(overlay->textColor(), palette(2));
    // The first line starts at the caret's column.
    EXPECT_NEAR(overlay->lineFragments()[0].x(), 4 * cell.width() - 4, 0.01);
    // Row 2 of the cursor sequence is row index 1, so the overlay's top lies one cell height down.
    EXPECT_EQ(overlay->geometry().y(), static_cast<int>(cell.height()));

    // A plain cell with a background: that background, the view's text colour.
    feed("\x1b[44mY\x1b[0m\x1b[D");
    input.setMarkedText("ab", {2, 0});
    overlay = input.markedTextOverlay();
    EXPECT_EQ(overlay->overlayBackgroundColor, palette(4));
    EXPECT_EQ(overlay->textColor(), *view->nativeForegroundColor());

    // Long text wraps onto lines that start at the left; only the lines are painted.
    input.setMarkedText(QString(120, QChar('w')), {0, 0});
    overlay = input.markedTextOverlay();
    ASSERT_GE(overlay->lineFragments().size(), 2u);
    EXPECT_EQ(overlay->lineFragments()[1].x(), 0);
    EXPECT_EQ(overlay->height(), static_cast<int>(std::ceil(overlay->lineFragments().size() * cell.height())));
    // Rendering onto a transparent image without flags leaves out the window background and
    // children, so an opaque pixel must come from the overlay's own painting.
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(1, static_cast<int>(cell.height() / 2)).alpha(), 0); // the indent
    // The middle of the second line, at the right edge, has the cell's background: a wrapped line
    // is filled right to the edge, while the first line's indent stays transparent.
    EXPECT_EQ(image.pixelColor(overlay->width() - 1, static_cast<int>(cell.height() * 1.5)), palette(4));

    input.unmarkText();
    EXPECT_EQ(input.markedTextOverlay(), nullptr);
    EXPECT_FALSE(view->keyboard().kittyIsComposing);
}

TEST_F(TerminalViewKeyboardTest, commandsFromTheTextInputStep)
{
    auto& keyboard = view->keyboard();
    // Rows hold modes to feed, a command name and the expected bytes. Paging depends on the cursor
    // mode: with ?1h on, pageDownAndModifySelection sends the Page Down sequence, without it
    // nothing is sent because the view scrolls instead. An unknown action such as noop sends
    // nothing.
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"", "insertNewline:", "\r"},
        {"", "cancelOperation:", "\x1b"},
        {"", "deleteBackward:", "\x7f"},
        {"", "insertTab:", "\t"},
        {"", "insertBacktab:", "\x1b[Z"},
        {"", "moveUp:", "\x1b[A"},
        {"\x1b[?1h", "moveLeft:", "\x1bOD"},
        {"", "moveToBeginningOfLine:", "\x1b[H"},
        {"\x1b[?1h", "scrollToEndOfDocument:", "\x1bOF"},
        {"", "moveToLeftEndOfLine:",
         "\x1b"
         "b"},
        {"", "moveToRightEndOfLine:",
         "\x1b"
         "f"},
        {"\x1b[?1h", "scrollPageUp:", "\x1b[5~"},
        {"\x1b[?1h", "pageDown:", "\x1b[6~"},
        {"\x1b[?1h", "pageDownAndModifySelection:", "\x1b[6~"},
        {"", "pageDownAndModifySelection:", ""},
        {"", "noop:", ""},
        {"\x1b[=1u", "insertNewline:", "\r"},
        {"\x1b[=1u", "cancelOperation:", "\x1b[27u"},
        {"\x1b[=1u\x1b[?1h", "pageDown:", "\x1b[6~"},
    };
    for (const auto& [modes, selector, expected] : cases) {
        // Clears the cursor mode and the kitty flags left by the previous row; the modes fed next
        // start from a plain terminal.
        feed("\x1b[!p\x1b[=0u");
        feed(modes);
        sent();
        keyboard.doCommand(selector);
        EXPECT_EQ(escaped(sent()), escaped(expected)) << selector << " " << escaped(modes);
    }
}

TEST_F(TerminalViewKeyboardTest, shiftPageDownScrollsLikePageDown)
{
    for (int i = 0; i < 40; ++i)
        feed("line\r\n");
    const std::pair<const char*, bool> commands[] = {{"pageDown:", false}, {"pageDownAndModifySelection:", true}};
    std::vector<double> positions;
    for (const auto& [selector, _] : commands) {
        // Both commands start from the top, so equal end positions mean equal distances scrolled.
        view->scrollTo(0, false);
        ASSERT_EQ(view->scrollPosition(), 0);
        view->keyboard().doCommand(selector);
        positions.push_back(view->scrollPosition());
    }
    EXPECT_GT(positions[0], 0);
    EXPECT_EQ(positions[0], positions[1]);
    // As commands, both page moves stay in the view. This differs from the plain Page Down key,
    // which goes to the program.
    EXPECT_EQ(sent(), "");
}

TEST_F(TerminalViewKeyboardTest, shiftedPageHomeAndEndScrollTheViewWhilePlainPageKeysGoToTheProgram)
{
    for (int i = 0; i < 40; ++i)
        feed("line\r\n");
    // Output has pushed the view to the bottom of the scrollback by now. Positions run from 0 at
    // the top to 1.0 at the bottom, so a first Page Up must land below 1.0.
    sent();
    click(key(Qt::Key_PageUp, Qt::ShiftModifier));
    const double afterPageUp = view->scrollPosition();
    EXPECT_LT(afterPageUp, 1.0);
    click(key(Qt::Key_Home, Qt::ShiftModifier));
    EXPECT_EQ(view->scrollPosition(), 0);
    click(key(Qt::Key_PageDown, Qt::ShiftModifier));
    EXPECT_GT(view->scrollPosition(), 0);
    click(key(Qt::Key_End, Qt::ShiftModifier));
    EXPECT_EQ(view->scrollPosition(), 1.0);
    EXPECT_EQ(sent(), "") << "scrolling sends nothing";

    EXPECT_EQ(escaped(click(key(Qt::Key_PageUp))), escaped("\x1b[5~"));
    EXPECT_EQ(escaped(click(key(Qt::Key_PageDown))), escaped("\x1b[6~"));
    // The plain page keys went to the program and left the view where Shift+End had put it.
    EXPECT_EQ(view->scrollPosition(), 1.0);
    feed("\x1b[?1h");
    // Application cursor mode does not alter the page keys' sequence.
    EXPECT_EQ(escaped(click(key(Qt::Key_PageUp))), escaped("\x1b[5~"));
}
