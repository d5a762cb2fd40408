#pragma once

#include "Vorlith/view/TerminalViewFind.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

namespace corvane {
class TerminalPreferences;
}

namespace corvane::ui {

class FocusableLocalProcessTerminalView;

// The menus a Linux desktop expects of a terminal window: Edit (copy, paste, select all, the
// find commands) and View (zoom, full screen). The Edit items act on the window's current terminal
// view; the zoom items change the size every tab is drawn at for this run, never the size chosen
// in Settings.
class DesktopMenus : public QObject {
public:
    using CurrentView = std::function<FocusableLocalProcessTerminalView*()>;

    // The menus go in front of `before` on the window's menu bar.
    DesktopMenus(QMainWindow& window, QMenu* before, TerminalPreferences& preferences, CurrentView currentView);

    [[nodiscard]] QMenu* editMenu() const { return edit_; }
    [[nodiscard]] QMenu* viewMenu() const { return view_; }

    // One step of the zoom from a font size, held within the shown bounds.
    [[nodiscard]] static double zoomedIn(double size);
    [[nodiscard]] static double zoomedOut(double size);

    // Enables each Edit item that the current terminal view can act on now.
    void validateEditMenu();

private:
    struct ValidatedItem {
        QAction* action;
        vorlith::TerminalViewCommand command;
        int tag;
    };

    QAction* add(QMenu* menu, const char* name, const char* titleKey, std::function<void()> perform);

    QMainWindow& window_;
    TerminalPreferences& preferences_;
    CurrentView currentView_;
    QMenu* edit_ = nullptr;
    QMenu* view_ = nullptr;
    std::vector<ValidatedItem> validated_;
};

// File > Quit: the application's quit flow (the shells stay with the daemon).
QAction* addQuitItem(QMenu* file, std::function<void()> quit);

} // namespace corvane::ui
