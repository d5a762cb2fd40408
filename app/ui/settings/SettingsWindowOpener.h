#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/settings/SettingsWindowSession.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvane {
class TerminalNotificationCoordinator;
}

namespace corvane::ui {

class SettingsView;

// The settings window: a fixed 980 × 680 frame around the settings view. A plain Escape runs
// `onEscape` (unless a sheet is open over the window); Ctrl+W closes it.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    std::function<void()> onEscape;
    // Whether a sheet (a window-modal dialog of this window) is shown.
    [[nodiscard]] bool hasAttachedSheet() const;
    // What a key press of Escape with these modifiers does: true when it was handled here.
    bool handleEscapeKey(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The application's one settings window: made on first use, brought back, centred and
// activated on every later open. Closing only hides it.
class SettingsWindowOpener {
public:
    static constexpr int contentWidth = 980;
    static constexpr int contentHeight = 680;

    static void open(TerminalPreferences& preferences);
    // The window once opened, or null.
    [[nodiscard]] static SettingsWindow* window();
    [[nodiscard]] static SettingsView* view();
    [[nodiscard]] static SettingsWindowSession* session();
    // Centres the window and clears its focus, now and once more on the next turn.
    static void present(QWidget* window);
    // Where the notifications section reads and asks for the desktop's permission.
    static void setNotificationCoordinator(std::weak_ptr<TerminalNotificationCoordinator> coordinator);
    // Points a settings view's permission at the coordinator and redraws it when that changes.
    static void connectNotificationPermission(SettingsView& view,
                                              const std::shared_ptr<TerminalNotificationCoordinator>& coordinator);
};

} // namespace corvane::ui
