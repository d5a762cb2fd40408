#pragma once

#include <functional>
#include <memory>
#include <string>

namespace corvane {

// A serial queue whose one worker thread also waits on descriptors: queued work, timed work and
// descriptor readiness run one at a time on that thread, queued work in the order it was queued.
// The tunnel's stand-in for a dispatch queue with its network connections on it.
class SessionTunnelEventLoop {
public:
    using Work = std::function<void()>;
    // Gets the poll events that occurred.
    using Handler = std::function<void(short events)>;

    // Starts the worker, named after the end of `label`.
    explicit SessionTunnelEventLoop(std::string label);
    // Stops the worker: work not yet run is dropped.
    ~SessionTunnelEventLoop();
    SessionTunnelEventLoop(const SessionTunnelEventLoop&) = delete;
    SessionTunnelEventLoop& operator=(const SessionTunnelEventLoop&) = delete;

    [[nodiscard]] const std::string& label() const { return label_; }
    void async(Work work);
    // Runs the work once `seconds` have passed, behind what was queued before it fell due.
    void asyncAfter(double seconds, Work work);
    [[nodiscard]] bool isCurrent() const;

    // On the worker only. Waits for `events` (POLLIN, POLLOUT) on `fd`, which stays the caller's;
    // `handler` runs on the worker. Replaces an earlier watch of the descriptor.
    void watch(int fd, short events, Handler handler);
    // The events a watch waits for; 0 pauses it.
    void setEvents(int fd, short events);
    [[nodiscard]] short events(int fd) const;
    void unwatch(int fd);

    // Ends the worker after the work item it runs; waits for it unless called on the worker.
    void stop();

private:
    struct State;
    std::string label_;
    std::shared_ptr<State> state_;
};

} // namespace corvane
