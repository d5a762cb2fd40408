/*
 * Checks the path from stored binding strings to Qt key sequences, and the way back from a key
 * press to a stored string. The recorder tests keep that string in the fixture and reach it
 * through the getter and setter given to the widget. Recording starts with a click or
 * `beginRecording` and ends with an accepted key, Escape or Backspace; a refused key leaves it
 * running.
 */
#include "app/model/L10n.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"
#include "app/ui/shortcuts/TerminalKeyShortcutRecorder.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

using namespace corvane;
using namespace corvane::ui;

namespace {

// `stored` takes the place of the saved setting and `writes` counts calls of the setter, so a test
// can tell a value left alone from the same value written again.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is made, which is why the
        // recorder is created here and not where it is declared.
        corvane::testing::offscreenApplication();
        recorder = std::make_unique<TerminalKeyShortcutRecorder>(
            TerminalKeyShortcutRecorder::StorageValue{[this] { return stored; },
                                                      [this](const std::string& text) {
                                                          stored = text;
                                                          ++writes;
                                                      }});
        recorder->show();
    }

    // A key press delivered to the recorder's window.
    void press(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        // Goes to the window and not to the button, so recording has to work without the button
        // being the event's target. `sendEvent` returns after delivery, so a test can check the
        // result at once.
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(recorder->window(), &event);
    }

    TerminalKeyShortcutRecorderButton& button() { return *recorder->button(); }
    QString title() { return button().text(); }

    std::string stored = "command+char:t";
    int writes = 0;
    std::unique_ptr<TerminalKeyShortcutRecorder> recorder;
};

QString l10n(const char* key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

// `command` becomes Ctrl+Shift, so an extra `shift` adds nothing: `command+char:p` would give the
// same chord as `shift+command+char:p`. `control` stays plain Ctrl. An empty string and an unknown
// key name both give an empty sequence.
TEST(KeyEventTranslation, bindingsBecomeCtrlShiftChords)
{
    corvane::testing::offscreenApplication();
    const std::vector<std::pair<std::string, QKeySequence>> cases{
        {"command+char:t", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {"shift+command+char:p", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {"option+command+char:s", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S)},
        {"command+char:1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
        {"shift+command+char:[", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft)},
        {"command+left", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
        {"control+char:k", QKeySequence(Qt::CTRL | Qt::Key_K)},
        {"option+pagedown", QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {"home", QKeySequence(Qt::Key_Home)},
        {"", QKeySequence()},
        {"command+bogus", QKeySequence()},
    };
    for (const auto& [text, sequence] : cases)
        EXPECT_EQ(keySequence(text), sequence) << text;
    EXPECT_EQ(shortcutText(*TerminalKeyBinding::parse("command+char:w")), QStringLiteral("Ctrl+Shift+W"));

    // With Shift held the key arrives as `{`, while the binding names `[`. The two must still
    // match.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("{"));
    const auto e = terminalKeyEvent(event);
    EXPECT_TRUE(e.ctrl && e.shift && !e.alt);
    EXPECT_TRUE(TerminalKeyBinding::matches(*TerminalKeyBinding::parse("shift+command+char:["), e));
    // The text here is the control character 0x14 and not a letter, so the match has to come from
    // the key code.
    QKeyEvent caps(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x14"));
    EXPECT_TRUE(TerminalKeyBinding::matches(*TerminalKeyBinding::parse("command+char:t"), terminalKeyEvent(caps)));
}

TEST_F(Recorder, showsTheStoredBindingAndItsHelp)
{
    EXPECT_EQ(title(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(button().toolTip(), l10n("settings.shortcuts.record_help"));
    EXPECT_EQ(button().accessibleName(), l10n("settings.shortcuts.record_accessibility"));
    // A string that does not parse is shown as unassigned. `update` makes the button read the
    // stored value again.
    stored = "command+nonsense";
    recorder->update();
    EXPECT_EQ(title(), l10n("settings.shortcuts.unassigned"));
}

TEST_F(Recorder, recordsAValidKeyAndStoresItsStorageForm)
{
    button().click();
    EXPECT_TRUE(button().isRecordingShortcut());
    EXPECT_EQ(title(), l10n("settings.shortcuts.recording"));
    button().click(); // a second click does not restart recording
    EXPECT_TRUE(button().isRecordingShortcut());
    // The shifted key is stored as `[`, and Ctrl+Shift together as `command`, with no separate
    // `shift`.
    press(Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("{"));
    EXPECT_FALSE(button().isRecordingShortcut());
    EXPECT_EQ(stored, "command+char:[") << "Ctrl+Shift is Command; the key is the unshifted one";
    EXPECT_EQ(title(), QStringLiteral("Ctrl+Shift+["));
}

TEST_F(Recorder, refusesReservedAndModifierlessKeysAndKeepsRecording)
{
    stored = "command+char:t";
    recorder->update();
    button().beginRecording();
    // Plain A, Shift+A and the reserved Ctrl+Shift+N are refused, which makes three. Pressing
    // Shift alone is not counted, since it may be the start of a chord.
    press(Qt::Key_A, {}, QStringLiteral("a"));
    press(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("N")); // reserved
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(button().isRecordingShortcut());
    EXPECT_EQ(button().refusedKeyCount(), 3);
    EXPECT_EQ(writes, 0);
    // Home is accepted without a modifier, unlike a letter.
    press(Qt::Key_Home);
    EXPECT_FALSE(button().isRecordingShortcut());
    EXPECT_EQ(stored, "home");
}

// Both keys end the recording, but Escape does not call the setter, while Backspace writes an
// empty string.
TEST_F(Recorder, escapeKeepsAndDeleteClears)
{
    button().beginRecording();
    press(Qt::Key_Escape);
    EXPECT_FALSE(button().isRecordingShortcut());
    EXPECT_EQ(stored, "command+char:t");
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(title(), QStringLiteral("Ctrl+Shift+T"));

    button().beginRecording();
    press(Qt::Key_Backspace);
    EXPECT_EQ(stored, "");
    EXPECT_EQ(title(), l10n("settings.shortcuts.unassigned"));

    // After recording, keys pass through untouched.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    QApplication::sendEvent(&button(), &event);
    // The one write is the Backspace from before; Ctrl+X sent straight to the idle button adds
    // none.
    EXPECT_EQ(writes, 1);
}
