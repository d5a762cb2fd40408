/*
 * Turns key presses in one window into application actions before its widgets handle them. The
 * event filter passes over other windows and repeated deliveries, handle() keeps the key record,
 * and handleKeyDown tries its rules from top to bottom until one fits; true stops the event, false
 * lets it travel on. Actions on tabs lock the weak workspace pointer for the call, so they do
 * nothing once the workspace is gone.
 */
#include "app/ui/shortcuts/TerminalShortcutBridge.h"

#include "app/model/L10n.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"
#include "common/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corvane::ui {

namespace {

const char* actionName(TerminalLineNavigationAction action)
{
    return action == TerminalLineNavigationAction::lineStart ? "lineStart" : "lineEnd";
}

} // namespace

// The window is the parent and deletes the bridge with itself. The preferences are held by
// reference and must live longer.
TerminalShortcutBridge::TerminalShortcutBridge(QWidget& window, std::weak_ptr<TerminalWorkspace> workspace,
                                               TerminalPreferences& preferences, Callbacks callbacks)
    : QObject(&window), window_(&window), workspace_(std::move(workspace)), preferences_(preferences),
      callbacks_(std::move(callbacks))
{
    // On the application rather than the window, since a filter on the window would not see keys
    // sent straight to its child widgets.
    qApp->installEventFilter(this);
}

TerminalShortcutBridge::~TerminalShortcutBridge()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TerminalShortcutBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // A key event also passes through the native window, which is no widget; it is let through
    // here and counted when it reaches one.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!window_ || !widget || widget->window() != window_.data() || !window_->isActiveWindow())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A key event travels up the widget chain; it counts once.
    if (event == lastEvent_ && key.timestamp() == lastTimestamp_)
        return false;
    // The address alone would not do, as a later event may occupy the same memory; the timestamp
    // tells them apart. The pointer is only compared, never followed.
    lastEvent_ = event;
    lastTimestamp_ = key.timestamp();
    return handle(key);
}

bool TerminalShortcutBridge::handle(const QKeyEvent& event)
{
    // Releases are recorded as well, although only key-downs go on to the rules.
    const auto record = keys_.record(event);
    if (record.type != vorlith::TerminalKeyEventRecord::Type::keyDown)
        return false;
    return handleKeyDown(event, record);
}

bool TerminalShortcutBridge::handleKeyDown(const QKeyEvent& event, const vorlith::TerminalKeyEventRecord& record)
{
    // A key that the open palette has no use for falls through to the rules below.
    if (callbacks_.isCommandPaletteActive && callbacks_.isCommandPaletteActive()) {
        if (const auto action = CommandPaletteModel::keyboardAction(true, record.keyCode,
                                                                    record.modifierFlags.rawValue)) {
            if (callbacks_.commandPaletteKeyboardAction)
                callbacks_.commandPaletteKeyboardAction(*action);
            return true;
        }
    }
    if (record.keyCode == 53 && callbacks_.isAICommandActive && callbacks_.isAICommandActive()) {
        if (callbacks_.onAICommandDismiss)
            callbacks_.onAICommandDismiss();
        return false;
    }
    const auto keys = terminalKeyEvent(event);
    if (const auto line = matchingLineNavigation(keys, preferences_.lineStartShortcut(),
                                                 preferences_.lineEndShortcut())) {
        typeLineNavigation(*line);
        return true;
    }
    // Line navigation above repeats while its key is held. An application shortcut does not, so
    // holding the new-tab keys down opens one tab, not a row of them.
    if (!record.isRepeat) {
        if (const auto action = matchingAppShortcut(
                keys, [this](TerminalAppShortcutAction a) { return preferences_.appShortcut(a); })) {
            // Milliseconds to seconds: 12500 becomes 12.5.
            perform(*action, static_cast<double>(event.timestamp()) / 1000.0);
            return true;
        }
    }
    const auto binding = TerminalKeyBinding::fromEvent(keys);
    // Command alone with a digit from 1 to 9.
    if (binding && binding->modifiers == TerminalKeyBinding::command && binding->key.size() == 6
        && binding->key.starts_with("char:") && binding->key[5] >= '1' && binding->key[5] <= '9') {
        // "char:" takes five places, so the digit is at index 5. "char:3" gives '3' - '1' = 2, a
        // count from zero. The key is taken even without a workspace.
        if (const auto workspace = workspace_.lock())
            workspace->selectTab(binding->key[5] - '1');
        return true;
    }
    // Ctrl+Page Up and Ctrl+Page Down step through the tabs, as in other terminals here.
    if (binding && binding->modifiers == TerminalKeyBinding::control
        && (binding->key == "pageup" || binding->key == "pagedown")) {
        perform(binding->key == "pageup" ? TerminalAppShortcutAction::previousTab : TerminalAppShortcutAction::nextTab,
                static_cast<double>(event.timestamp()) / 1000.0);
        return true;
    }
    return false;
}

// A failure can come from finding the tab, from a throw while sending, or later through the
// completion. Each of these is logged under the action's name.
void TerminalShortcutBridge::typeLineNavigation(TerminalLineNavigationAction action)
{
    const auto workspace = workspace_.lock();
    if (!workspace)
        return;
    // A string literal, so the pointer stays valid in a completion that runs after this function
    // has returned.
    const char* name = actionName(action);
    const auto log = [name](const std::string& reason) {
        systemLogf("Corvane shortcut %s failed: %s", name, reason.c_str());
    };
    std::shared_ptr<TerminalSession> tab;
    try {
        tab = workspace->resolveTab("selected");
    } catch (const std::exception& error) {
        return log(error.what());
    }
    if (!tab)
        return log(L10n::format("tools.error.tab_not_found", {std::string("selected")}));
    try {
        TerminalWorkspace::sendToolInput(tab, std::string(lineNavigationBytes(action)), std::nullopt,
                                         [log](const std::optional<TerminalToolInputError>& error) {
                                             if (error)
                                                 log(describe(*error));
                                         });
    } catch (const Failure<TerminalAIControlError>& failure) {
        // Wrapped so that both failure types go through the same description as an error from the
        // completion.
        log(describe(TerminalToolInputError(failure.error)));
    } catch (const Failure<TerminalToolError>& failure) {
        log(describe(TerminalToolInputError(failure.error)));
    }
}

void TerminalShortcutBridge::perform(TerminalAppShortcutAction action, std::optional<double> eventTimestamp)
{
    // May be null: the palette and search actions go through callbacks and work without a
    // workspace.
    const auto workspace = workspace_.lock();
    switch (action) {
    case TerminalAppShortcutAction::newTab:
        if (workspace)
            workspace->handleNewTabShortcut(eventTimestamp);
        break;
    case TerminalAppShortcutAction::closeTab:
        if (workspace)
            (void)workspace->handleCloseTabShortcut(eventTimestamp);
        break;
    case TerminalAppShortcutAction::commandPalette:
        if (callbacks_.showCommandPalette)
            callbacks_.showCommandPalette();
        break;
    case TerminalAppShortcutAction::searchCommands:
        if (callbacks_.toggleCommandInspector)
            callbacks_.toggleCommandInspector();
        break;
    case TerminalAppShortcutAction::previousTab:
        if (workspace)
            workspace->selectPreviousTab();
        break;
    case TerminalAppShortcutAction::nextTab:
        if (workspace)
            workspace->selectNextTab();
        break;
    }
}

} // namespace corvane::ui
