#pragma once

#include <functional>
#include <memory>
#include <string>

namespace corvane {

// A serial work queue: one worker thread runs the queued work items one at a time, in the
// order they were queued. Work queued before destruction still runs; the destructor waits
// for it unless it runs on the queue's own thread, in which case the worker finishes on its own.
class SerialQueue {
public:
    using Work = std::function<void()>;

    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const std::string& label() const { return label_; }

    // Queues the work and returns at once.
    void async(Work work);
    // Queues the work once `seconds` have passed; it then runs behind what was queued before
    // it fell due. Timed work not yet due when the queue is destroyed never runs.
    void asyncAfter(double seconds, Work work);

    // Runs the work on the queue after everything queued before it and returns when it has
    // finished. Called from the queue's own thread, the work runs inline (a wait would never end).
    void sync(const Work& work);

    // True on the queue's worker thread.
    [[nodiscard]] bool isCurrent() const;

private:
    struct State;

    std::string label_;
    std::shared_ptr<State> state_;
};

} // namespace corvane
