#pragma once

#include "Vorlith/pipeline/FrameDriver.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace vorlith {

// The display link of a view: while started, fires the driver once per frame. A view in a
// shown window follows the window's update requests (QWindow::requestUpdate, paced by the
// platform), never closer together than the interval; otherwise a precise 60 Hz timer stands in.
class QtFrameTickSource final : public QObject, public FrameTickSource {
public:
    static constexpr int intervalMs = 16;

    QtFrameTickSource(std::weak_ptr<FrameDriver> driver, QWidget* view);
    ~QtFrameTickSource() override;

    void start() override;
    void stop() override;
    void invalidate() override;
    [[nodiscard]] bool isRunning() const noexcept { return running_; }
    // Ticks that came with the window's update (the others came from the stand-in timer).
    [[nodiscard]] int64_t windowTicks() const noexcept { return windowTicks_; }

    // The window's update arrived for a request of this source.
    void windowUpdated();

private:
    void scheduleNext();
    void fire();

    std::weak_ptr<FrameDriver> driver_;
    QPointer<QWidget> view_;
    QTimer timer_;
    int64_t windowTicks_ = 0;
    bool running_ = false;
    bool invalidated_ = false;
    bool updateRequested_ = false;
    std::chrono::steady_clock::time_point lastFire_;
};

} // namespace vorlith
