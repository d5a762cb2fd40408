#include "Vorlith/view/QtFrameTickSource.h"

#include <QEvent>
#include <QWindow>

namespace vorlith {

QtFrameTickSource::QtFrameTickSource(std::weak_ptr<FrameDriver> driver, QWidget* view)
    : driver_(std::move(driver)), view_(view)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

QtFrameTickSource::~QtFrameTickSource()
{
    if (window_)
        window_->removeEventFilter(this);
}

void QtFrameTickSource::start()
{
    if (invalidated_ || running_)
        return;
    running_ = true;
    scheduleNext();
}

void QtFrameTickSource::stop()
{
    running_ = false;
    timer_.stop();
}

void QtFrameTickSource::invalidate()
{
    invalidated_ = true;
    stop();
}

void QtFrameTickSource::scheduleNext()
{
    if (!running_)
        return;
    QWindow* window = nullptr;
    if (view_ && view_->isVisible() && view_->window())
        window = view_->window()->windowHandle();
    if (window && window->isExposed()) {
        if (window_ != window) {
            if (window_)
                window_->removeEventFilter(this);
            window_ = window;
            window_->installEventFilter(this);
        }
        updateRequested_ = true;
        window->requestUpdate();
        // The timer covers a window that stops delivering update requests (hidden meanwhile).
        timer_.start(intervalMs * 4);
        return;
    }
    updateRequested_ = false;
    timer_.start(intervalMs);
}

bool QtFrameTickSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::UpdateRequest && updateRequested_) {
        updateRequested_ = false;
        timer_.stop();
        fire();
        // Passed on, the window would repaint every widget in it on each tick; what a frame
        // changed was already marked with QWidget::update and is painted from there.
        return true;
    }
    return false;
}

void QtFrameTickSource::fire()
{
    if (!running_)
        return;
    const auto driver = driver_.lock();
    if (!driver)
        return;
    // The tick may tear this source down (invalidation deletes it).
    const QPointer<QtFrameTickSource> alive(this);
    driver->displayLinkFired();
    if (alive)
        scheduleNext();
}

} // namespace vorlith
