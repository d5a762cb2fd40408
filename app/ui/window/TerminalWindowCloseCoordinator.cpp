/*
 * Routes a window's close events through its workspace's tabs. The event filter refuses a close
 * while tabs remain and hands the request to the workspace; once that reports its last tab gone, a
 * queued close() passes through the same filter and is let through. attach() supplies the
 * workspace and configure() the window, in either order.
 */
#include "app/ui/window/TerminalWindowCloseCoordinator.h"

#include "app/ui/window/TerminalWindowCloseState.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace corvane::ui {

TerminalWindowCloseCoordinator::~TerminalWindowCloseCoordinator()
{
    *alive_ = false;
    if (window_)
        window_->removeEventFilter(this);
}

void TerminalWindowCloseCoordinator::attach(const std::shared_ptr<TerminalWorkspace>& workspace)
{
    workspace_ = workspace;
    // The workspace keeps this callback and may outlive the coordinator, so the callback checks
    // the weak token before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    workspace->onAllTabsClosed = [this, alive] {
        if (alive.lock())
            handleAllTabsClosed();
    };
}

void TerminalWindowCloseCoordinator::configure(QWidget* window)
{
    if (!window)
        return;
    if (window_ != window) {
        if (window_)
            window_->removeEventFilter(this);
        window_ = window;
        window->installEventFilter(this);
    }
}

bool TerminalWindowCloseCoordinator::windowShouldClose(std::optional<double> eventTimestamp)
{
    if (TerminalWindowCloseState::isTerminating)
        return true;
    auto workspace = workspace_.lock();
    if (!workspace || workspace->tabs().empty())
        return true;
    workspace->handleCloseTabShortcut(eventTimestamp);
    return false;
}

void TerminalWindowCloseCoordinator::windowWillClose(QWidget* window)
{
    if (window && window == window_) {
        window_->removeEventFilter(this);
        window_ = nullptr;
    }
}

void TerminalWindowCloseCoordinator::handleAllTabsClosed()
{
    if (!window_) {
        if (terminateApplication)
            terminateApplication();
        return;
    }
    // Closing waits for the next event loop turn, so the workspace's callback has returned before
    // the window starts to go.
    QPointer<QWidget> window = window_;
    QTimer::singleShot(0, window, [window] {
        if (window)
            window->close();
    });
}

bool TerminalWindowCloseCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close) {
        if (!windowShouldClose(std::nullopt)) {
            // ignore() makes QWidget::close() report a refusal; returning true keeps the event
            // from the window's own handler.
            event->ignore();
            return true;
        }
        windowWillClose(window_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvane::ui
