#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>

namespace vorlith {

struct RenderLoopCounters {
    int64_t requests = 0; // render requests, coalesced or not
    int64_t frames = 0;
    int64_t coalesced = 0;
};

// One render thread per view: wakes once for each requested frame, however many requests
// arrived meanwhile. stop() is safe from any thread, the render thread included.
class RenderLoop {
public:
    explicit RenderLoop(std::function<void()> onRender);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    void start();
    void requestRender();
    // Idempotent. From another thread, returns after the frame in progress has finished.
    void stop();
    // Started, with its thread, and not stopped.
    [[nodiscard]] bool isRunning();
    // Held by another thread, no frame of this loop is drawn meanwhile (one in progress is
    // finished first). Never from the render thread.
    [[nodiscard]] std::unique_lock<std::mutex> holdFrameLock() { return std::unique_lock(frameLock_); }

    [[nodiscard]] RenderLoopCounters counters();
    void resetCounters();

private:
    void run();

    std::function<void()> onRender_;
    std::mutex frameLock_;
    std::counting_semaphore<> semaphore_{0};
    std::mutex control_;
    bool pending_ = false;
    bool stopped_ = false;
    bool started_ = false;
    std::thread::id renderThreadId_;
    RenderLoopCounters counters_;
    std::thread thread_;
};

} // namespace vorlith
