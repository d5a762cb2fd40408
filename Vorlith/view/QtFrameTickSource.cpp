#include "Vorlith/view/QtFrameTickSource.h"

#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace vorlith {

namespace {

// The one receiver of a window's update events for every view in it: each source that asked
// gets its tick, and the event goes no further. Passed on, the window would repaint every
// widget in it; what a frame changed was already marked with QWidget::update.
class WindowUpdateRelay final : public QObject {
public:
    explicit WindowUpdateRelay(QWindow* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("vorlith-frame-ticks"));
        window->installEventFilter(this);
    }

    static WindowUpdateRelay* of(QWindow* window)
    {
        if (auto* relay = window->findChild<WindowUpdateRelay*>(QStringLiteral("vorlith-frame-ticks"),
                                                                Qt::FindDirectChildrenOnly))
            return relay;
        return new WindowUpdateRelay(window);
    }

    void request(QtFrameTickSource* source)
    {
        if (std::find(waiting_.begin(), waiting_.end(), source) == waiting_.end())
            waiting_.emplace_back(source);
        window_->requestUpdate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::UpdateRequest || waiting_.empty())
            return false;
        // A source may ask again from its tick.
        const auto asked = std::exchange(waiting_, {});
        for (const auto& source : asked)
            if (source)
                source->windowUpdated();
        return true;
    }

private:
    QWindow* window_;
    std::vector<QPointer<QtFrameTickSource>> waiting_;
};

} // namespace

QtFrameTickSource::QtFrameTickSource(std::weak_ptr<FrameDriver> driver, QWidget* view)
    : driver_(std::move(driver)), view_(view)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

QtFrameTickSource::~QtFrameTickSource() = default;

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
        updateRequested_ = true;
        WindowUpdateRelay::of(window)->request(this);
        // The timer covers a window that stops delivering update requests (hidden meanwhile).
        timer_.start(intervalMs * 4);
        return;
    }
    updateRequested_ = false;
    timer_.start(intervalMs);
}

void QtFrameTickSource::windowUpdated()
{
    if (!std::exchange(updateRequested_, false) || !running_)
        return;
    timer_.stop();
    ++windowTicks_;
    // Without a compositor the window answers within a few milliseconds: frames closer than
    // the interval would never be seen, so the tick waits for the rest of it.
    const auto sinceLast = std::chrono::steady_clock::now() - lastFire_;
    const auto interval = std::chrono::milliseconds(intervalMs);
    if (sinceLast < interval) {
        timer_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(interval - sinceLast).count()));
        return;
    }
    fire();
}

void QtFrameTickSource::fire()
{
    if (!running_)
        return;
    const auto driver = driver_.lock();
    if (!driver)
        return;
    lastFire_ = std::chrono::steady_clock::now();
    // The tick may tear this source down (invalidation deletes it).
    const QPointer<QtFrameTickSource> alive(this);
    driver->displayLinkFired();
    if (alive)
        scheduleNext();
}

} // namespace vorlith
