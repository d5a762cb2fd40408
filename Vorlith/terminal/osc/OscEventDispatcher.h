#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "common/Locked.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace vorlith {

// One dispatched OSC as observers see it.
struct TerminalOscEvent {
    int64_t code = 0;
    std::vector<uint8_t> payload; // the bytes after the first ";"
    Position cursor;              // the active buffer's cursor when the OSC was dispatched

    friend bool operator==(const TerminalOscEvent&, const TerminalOscEvent&) = default;
};

// Keeps an observation alive; when the last reference goes, cancellation runs.
class TerminalOscObservation {
public:
    explicit TerminalOscObservation(std::function<void()> cancellation) : cancellation(std::move(cancellation)) {}
    ~TerminalOscObservation()
    {
        if (cancellation)
            cancellation();
    }
    TerminalOscObservation(const TerminalOscObservation&) = delete;
    TerminalOscObservation& operator=(const TerminalOscObservation&) = delete;

    std::function<void()> cancellation; // callable from any thread
};

// Publishes every dispatched OSC to the host's observers. publish runs on the parsing thread
// under the terminal lock and never waits for observers; handlers run later, in publication
// order, on the dispatcher's own serial queue (one worker thread, started on first use), never
// under the terminal lock or the dispatcher's lock.
class TerminalOscEventDispatcher : public std::enable_shared_from_this<TerminalOscEventDispatcher> {
public:
    using Handler = std::function<void(const TerminalOscEvent&)>;
    static constexpr const char* deliveryQueueLabel = "vorlith.osc-events";

    TerminalOscEventDispatcher() = default;
    ~TerminalOscEventDispatcher();
    TerminalOscEventDispatcher(const TerminalOscEventDispatcher&) = delete;
    TerminalOscEventDispatcher& operator=(const TerminalOscEventDispatcher&) = delete;

    // The dispatcher must be owned by a shared_ptr: the observation holds it weakly.
    [[nodiscard]] std::shared_ptr<TerminalOscObservation> registerHandler(Handler handler);
    void unregister(uint64_t id);
    void publish(int64_t code, std::span<const uint8_t> payload, int64_t column, int64_t row);

private:
    struct Registration {
        uint64_t id = 0;
        std::shared_ptr<const Handler> handler;
    };
    struct State {
        uint64_t nextID = 0;
        std::vector<Registration> registrations;
    };

    // The serial delivery queue; its worker keeps it alive, so the dispatcher may go away on
    // the worker itself.
    struct DeliveryQueue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> blocks;
        bool stopping = false;
        void run();
    };

    void enqueue(std::function<void()> block);
    static void deliver(corvane::Locked<State>& state, const std::vector<Registration>& registrations,
                        const TerminalOscEvent& event);

    // Shared with queued deliveries, which therefore never keep the dispatcher alive: its
    // destruction waits for the delivery in progress and drops the rest.
    std::shared_ptr<corvane::Locked<State>> state = std::make_shared<corvane::Locked<State>>();
    std::shared_ptr<DeliveryQueue> deliveryQueue = std::make_shared<DeliveryQueue>();
    std::thread worker; // started by the first enqueue, under deliveryQueue->lock
};

} // namespace vorlith
