/*
 * Settles once, at construction, whether a window gets an alpha channel, then polls for a
 * compositing manager and reports each change through a callback. The callback does not run for
 * the starting state, which the owner reads from isActive(). A window made without a compositor
 * starts no timer, so its state stays fixed.
 */
#include "app/ui/window/WindowTranslucency.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace corvane::ui {

namespace {

constexpr int pollMilliseconds = 1500;

// XCB replies are allocated with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

bool x11CompositorRunning(xcb_connection_t* connection)
{
    // The screen Qt draws on is the one DISPLAY names.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    // With DISPLAY ":0.1" the screen is 1 and the name "_NET_WM_CM_S1"; a name that cannot be
    // parsed falls back to screen 0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The argument 1 means "only if it exists": an atom that was never interned comes back as
    // XCB_ATOM_NONE, and then no client can own that selection.
    const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool WindowTranslucency::compositorRunning()
{
    if (!qGuiApp)
        return false;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return x11->connection() && x11CompositorRunning(x11->connection());
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

WindowTranslucency::WindowTranslucency(QWidget* window, std::function<void()> changed)
    : QObject(window), changed_(std::move(changed))
{
    hasAlpha_ = compositorRunning();
    active_ = hasAlpha_;
    if (!hasAlpha_)
        return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    poll_.setInterval(pollMilliseconds);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { check(); });
    poll_.start();
}

void WindowTranslucency::check()
{
    // Without a compositor an alpha channel is not drawn: the window paints itself opaque.
    const bool active = hasAlpha_ && compositorRunning();
    // Only a change is passed on, so a steady state costs no repaint every poll.
    if (active == active_)
        return;
    active_ = active;
    if (changed_)
        changed_();
}

} // namespace corvane::ui
