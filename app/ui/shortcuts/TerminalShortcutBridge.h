#pragma once

#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "app/features/learned/CommandPaletteModel.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace corvane::ui {

// The main window's key rules that no menu item carries: while the window is active it reads
// every key press and modifier change of its widgets and, in this order, gives the palette's
// keys to the open command palette, closes the open AI assistant on Escape, types the
// line-start or line-end control character into the selected tab, runs the application
// shortcut the keys match, selects one of the first nine tabs with Command and a digit, or steps
// through the tabs with Ctrl+Page Up and Down (the assistant's own controller watches the
// double tap of its modifier). Command is Ctrl+Shift here: a key the bridge acts on for the
// palette, the line or the application goes no further, as with every Ctrl+Shift key the
// application owns; Escape goes on.
class TerminalShortcutBridge final : public QObject {
public:
    struct Callbacks {
        std::function<bool()> isCommandPaletteActive{};
        std::function<void(CommandPaletteKeyboardAction)> commandPaletteKeyboardAction{};
        std::function<bool()> isAICommandActive{};
        std::function<void()> onAICommandDismiss{};
        // The notifications of the palette and search actions.
        std::function<void()> showCommandPalette{};
        std::function<void()> toggleCommandInspector{};
    };

    TerminalShortcutBridge(QWidget& window, std::weak_ptr<TerminalWorkspace> workspace,
                           TerminalPreferences& preferences, Callbacks callbacks);
    ~TerminalShortcutBridge() override;

    // Whether the event was taken.
    bool handle(const QKeyEvent& event);
    void perform(TerminalAppShortcutAction action, std::optional<double> eventTimestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKeyDown(const QKeyEvent& event, const vorlith::TerminalKeyEventRecord& record);
    void typeLineNavigation(TerminalLineNavigationAction action);

    QPointer<QWidget> window_;
    std::weak_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    Callbacks callbacks_;
    vorlith::TerminalKeyEventRecordBuilder keys_{};
    const QEvent* lastEvent_ = nullptr;
    quint64 lastTimestamp_ = 0;
};

} // namespace corvane::ui
