#pragma once

#include "common/Locked.h"
#include "common/MainQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlith {

// The view's outgoing byte path. Callbacks are read under the lock and called after it is
// released, so a callback may send again.
class TerminalInputSender {
public:
    using BytesCallback = std::function<void(std::vector<uint8_t>)>;
    struct Callbacks {
        BytesCallback registerInput;    // any thread
        std::function<void()> notifyUI; // main thread
        BytesCallback deliver;          // the sending thread, off the main thread
        BytesCallback deliverOnMain;    // main thread
        // The terminal's own answers to the program, main thread; without it they are
        // delivered as input.
        BytesCallback deliverReply;
    };

    explicit TerminalInputSender(std::shared_ptr<corvane::MainQueue> mainQueue);

    // Any thread. Dropped while nothing is wired.
    void send(std::span<const uint8_t> bytes);
    void send(std::string_view text);
    // Any thread: `delivery` runs on a later main-queue turn, for bytes the terminal hands
    // over (its answers, the person's acts it encodes, as a paste). Until it has run, bytes sent
    // on the main thread wait behind it, so a key pressed right after a paste never overtakes it.
    void postInOrder(std::function<void()> delivery);
    // Both deliveries end in callback from now on.
    void setDeliver(BytesCallback callback);
    // The terminal's answers end in callback from now on (none: with the input).
    void setDeliverReply(BytesCallback callback);

    corvane::Locked<Callbacks> state;

private:
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    // Deliveries posted in order and not yet run.
    std::shared_ptr<std::atomic<int64_t>> posted_ = std::make_shared<std::atomic<int64_t>>(0);
};

// The view's incoming byte path: bytes or text fed as if the program had written them.
class TerminalFeedSender {
public:
    struct Callbacks {
        std::function<void(std::span<const uint8_t>)> feedBytes;
        std::function<void(std::string_view)> feedText;
    };

    void feed(std::span<const uint8_t> bytes);
    void feed(std::string_view text);

    corvane::Locked<Callbacks> state;
};

// Carries chunks to the main thread in order, with at most one drain scheduled at a time.
class TerminalInputMainActorDelivery : public std::enable_shared_from_this<TerminalInputMainActorDelivery> {
public:
    TerminalInputMainActorDelivery(std::shared_ptr<corvane::MainQueue> mainQueue,
                                   std::function<void(std::vector<uint8_t>&)> sink);

    void enqueue(std::vector<uint8_t> bytes);
    [[nodiscard]] int64_t drainCount();

private:
    struct Pending {
        std::vector<std::vector<uint8_t>> chunks;
        bool drainScheduled = false;
        int64_t drains = 0;
    };
    void drain();

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::function<void(std::vector<uint8_t>&)> sink_;
    corvane::Locked<Pending> state_;
};

} // namespace vorlith
