#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace corvane::ui {

// Whether a main window shows the desktop behind it. A window gets an alpha channel when a
// compositing manager runs as it is made; it is translucent while one keeps running. Without
// one the window stays opaque and blends its layers over its own background.
class WindowTranslucency : public QObject {
public:
    // Must run before `window` is shown: the alpha channel is chosen when its native window is made.
    WindowTranslucency(QWidget* window, std::function<void()> changed);

    // The window has an alpha channel and a compositing manager draws it.
    [[nodiscard]] bool isActive() const { return active_; }
    // Whether the display has a compositing manager now: X11 asks for the owner of
    // "_NET_WM_CM_S<screen>"; Wayland always composites; other platforms (offscreen) never.
    [[nodiscard]] static bool compositorRunning();

private:
    void check();

    bool hasAlpha_ = false;
    bool active_ = false;
    std::function<void()> changed_;
    // Qt does not say when a compositor comes or goes; the window asks now and then.
    QTimer poll_;
};

} // namespace corvane::ui
