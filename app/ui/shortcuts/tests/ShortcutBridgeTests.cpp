/*
 * Sends key presses to a TerminalShortcutBridge joined to a workspace, and checks both their
 * effect and whether they were taken. Most tests call the bridge directly through `press`; the
 * last one sends events to the window, so that Qt's delivery is covered too. The palette, the
 * assistant and the inspector are flags and counters behind the bridge's callbacks. Tab actions
 * change the workspace, while failed input shows up in the captured log.
 */
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/shortcuts/TerminalShortcutBridge.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/Log.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>

using namespace corvane;
using namespace corvane::testing;
using namespace corvane::ui;

namespace {

// The chord that a binding's `command` stands for here: Ctrl and Shift together.
constexpr Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::ShiftModifier;

// Members are built in the order they are declared, so the window, workspace and preferences exist
// before the bridge that is given them. The log sink is set in the constructor's body, when the
// mutex and the list are ready as well.
class ShortcutBridgeTest : public WorkspaceTest {
protected:
    ShortcutBridgeTest()
    {
        window.resize(400, 300);
        window.show();
        // The bridge leaves keys alone while another window is active, so this one is made active
        // and the pending events are handled before a test starts.
        QApplication::setActiveWindow(&window);
        drainEvents();
        previous = setSystemLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            log.emplace_back(line);
        });
    }
    // The sink captures `this`, so the earlier one has to be back in place before the members are
    // destroyed.
    ~ShortcutBridgeTest() override { setSystemLogSink(previous); }

    // A key press as the window sees it, at `seconds`.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {}, double seconds = 1,
               bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        // Qt's time stamps are in milliseconds: 5.5 seconds become 5500.
        event.setTimestamp(static_cast<quint64>(seconds * 1000));
        return bridge.handle(event);
    }
    // Returns the lines and empties the list under one lock, so a later check sees only what was
    // logged since this call.
    std::vector<std::string> takeLog()
    {
        std::lock_guard lock(mutex);
        return std::exchange(log, {});
    }

    QApplication& app = offscreenApplication();
    TerminalPreferences preferences{defaults};
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    QWidget window;
    bool paletteShown = false;
    bool assistantShown = false;
    std::vector<CommandPaletteKeyboardAction> paletteActions;
    int assistantDismissed = 0;
    int paletteOpened = 0;
    int inspectorToggled = 0;
    TerminalShortcutBridge bridge{
        window,
        workspace,
        preferences,
        {.isCommandPaletteActive = [this] { return paletteShown; },
         .commandPaletteKeyboardAction = [this](CommandPaletteKeyboardAction a) { paletteActions.push_back(a); },
         .isAICommandActive = [this] { return assistantShown; },
         .onAICommandDismiss = [this] { ++assistantDismissed; },
         .showCommandPalette = [this] { ++paletteOpened; },
         .toggleCommandInspector = [this] { ++inspectorToggled; }}};
    SystemLogSink previous;
    std::mutex mutex;
    std::vector<std::string> log;
};

// Turns the palette and the assistant on together to show which goes first, then switches them off
// one at a time.
TEST_F(ShortcutBridgeTest, ThePaletteTakesItsKeysBeforeTheAssistantAndTheShortcuts)
{
    paletteShown = true;
    assistantShown = true;
    EXPECT_TRUE(press(Qt::Key_Down, Qt::NoModifier));
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(paletteActions,
              (std::vector{CommandPaletteKeyboardAction::selectNext, CommandPaletteKeyboardAction::dismiss}));
    EXPECT_EQ(assistantDismissed, 0) << "Escape went to the palette";

    paletteShown = false;
    // Escape does two things here: it dismisses the assistant, and it is reported as not taken, so
    // it can go on to the terminal.
    EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier)) << "Escape still reaches the terminal";
    EXPECT_EQ(assistantDismissed, 1);
    assistantShown = false;
    EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(assistantDismissed, 1);
}

// Begins with one tab and opens two more by key, which gives the table below the three tabs it
// needs.
TEST_F(ShortcutBridgeTest, ApplicationShortcutsAndTabNumbers)
{
    uptime += 1;
    workspace->openNewTab("/tmp");
    EXPECT_TRUE(press(Qt::Key_T, command, QStringLiteral("T"), 5));
    EXPECT_EQ(workspace->tabs().size(), 2u);
    // The last argument marks the press as an auto-repeat, so holding the keys down does not open
    // a row of tabs.
    EXPECT_FALSE(press(Qt::Key_T, command, QStringLiteral("T"), 5.5, true)) << "a repeat matches nothing";
    EXPECT_EQ(workspace->tabs().size(), 2u);
    uptime += 1;
    EXPECT_TRUE(press(Qt::Key_T, command, QStringLiteral("T"), 6));
    ASSERT_EQ(workspace->tabs().size(), 3u);
    EXPECT_TRUE(press(Qt::Key_P, command, QStringLiteral("P")));
    EXPECT_EQ(paletteOpened, 1);

    // The rows run in order and each starts from the tab the one before it left selected;
    // `selected` is the index expected afterwards. With three tabs, the key for tab 5 is taken but
    // the selection stays at 2. Page Down then wraps from 2 to 0, and Page Up goes back to 2 and
    // on to 1.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool taken;
        std::optional<std::size_t> selected;
    } digits[] = {
        {Qt::Key_1, command, QStringLiteral("!"), true, 0},
        {Qt::Key_3, command, QStringLiteral("#"), true, 2},
        {Qt::Key_5, command, QStringLiteral("%"), true, 2},
        {Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("2"), false, 2},
        {Qt::Key_2, Qt::ControlModifier, QStringLiteral("2"), false, 2},
        // Ctrl+Page Up and Down step through the tabs and wrap; with Shift or Alt they reach the program.
        {Qt::Key_PageDown, Qt::ControlModifier, QString(), true, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, QString(), true, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, QString(), true, 1},
        {Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier, QString(), false, 1},
        {Qt::Key_PageDown, Qt::ShiftModifier, QString(), false, 1},
    };
    for (const auto& d : digits) {
        EXPECT_EQ(press(d.key, d.modifiers, d.text), d.taken) << d.text.toStdString();
        const auto& tabs = workspace->tabs();
        EXPECT_EQ(workspace->selectedID(), tabs[*d.selected]->id) << d.text.toStdString();
    }

    // A stored override that takes another action's keys: the earlier action wins.
    preferences.appShortcutOverrides.set({{"searchCommands", "shift+command+char:p"}});
    // These keys now fit two actions. The palette opens a second time and the inspector is not
    // toggled.
    EXPECT_TRUE(press(Qt::Key_P, command, QStringLiteral("P")));
    EXPECT_EQ(paletteOpened, 2);
    EXPECT_EQ(inspectorToggled, 0);
}

TEST_F(ShortcutBridgeTest, LineKeysTypeIntoTheSelectedTabAndAFailureIsLoggedOnce)
{
    uptime += 1;
    workspace->openNewTab("/tmp");
    // Makes the tab refuse input from here on. The key still counts as taken, and the failure
    // appears only in the log.
    controllerLog->toolInputError = TerminalToolError::processUnavailable;
    EXPECT_TRUE(press(Qt::Key_Left, command));
    const auto lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Corvane shortcut lineStart failed: "
                            + describe(TerminalToolInputError(TerminalToolError::processUnavailable)));
    EXPECT_EQ(controllerLog->starts, 1) << "the tab's process was asked to start";
    // Moves the end-of-line action to Ctrl+E, so its former keys, Ctrl+Shift+Right, must stop
    // matching. The event's text is the control character that comes with Ctrl+E.
    preferences.setLineShortcut("control+char:e", TerminalLineNavigationAction::lineEnd);
    EXPECT_TRUE(press(Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05")));
    // `rfind` with position 0 can match only at the very start, so this checks the line's prefix
    // and leaves the reason after it open.
    EXPECT_EQ(takeLog().at(0).rfind("Corvane shortcut lineEnd failed: ", 0), 0u);
    EXPECT_FALSE(press(Qt::Key_Right, command)) << "no longer a line key";

    controllerLog->toolInputError.reset();
    EXPECT_TRUE(press(Qt::Key_Left, command));
    ASSERT_EQ(controllerLog->toolInputs.size(), 1u);
    // Byte 1 is Ctrl+A, which moves to the start of the line in common shell line editors.
    EXPECT_EQ(controllerLog->toolInputs[0].first, "\x01");
    EXPECT_TRUE(takeLog().empty());
}

// Sends the same keys to the window twice, first while another window is active and then after
// activation has come back. Only the second press may open a tab, so the count goes from 1 to 2.
TEST_F(ShortcutBridgeTest, AnotherActiveWindowGetsNoneOfTheWindowsKeys)
{
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    drainEvents();
    uptime += 1;
    workspace->openNewTab("/tmp");
    QKeyEvent event(QEvent::KeyPress, Qt::Key_T, command, QStringLiteral("T"));
    QApplication::sendEvent(&window, &event);
    EXPECT_EQ(workspace->tabs().size(), 1u);
    QApplication::setActiveWindow(&window);
    drainEvents();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_T, command, QStringLiteral("T"));
    again.setTimestamp(99'000);
    QApplication::sendEvent(&window, &again);
    EXPECT_EQ(workspace->tabs().size(), 2u);
}

} // namespace
