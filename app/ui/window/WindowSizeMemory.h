#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

namespace corvane {
class UserDefaults;
}

namespace corvane::ui {

// A main window's size and maximized state kept in the defaults, so that the next start opens
// the window as it was left; a first start keeps the window's own size. Where the window goes
// on the screen is the window manager's to choose. The size is written a moment after it
// stops changing, and at once when the window goes.
class WindowSizeMemory final : public QObject {
public:
    static constexpr const char* defaultsKey = "mainWindow.size";
    static constexpr int saveDelayMilliseconds = 400;
    static constexpr int maximumSide = 65535;

    // Gives `window` the remembered size (before it is shown) and follows its changes.
    WindowSizeMemory(QWidget& window, UserDefaults& defaults);
    ~WindowSizeMemory() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void save();

    QWidget& window_;
    UserDefaults& defaults_;
    QTimer saveTimer_;
    // The last size the window had while neither maximized nor full screen.
    QSize normalSize_;
    bool maximized_ = false;
};

} // namespace corvane::ui
