#pragma once

#include "runtime-core/codec/Failure.h"
#include "runtime-core/events/TerminalSessionEvent.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

// The optional members an event may carry.
struct TerminalSessionEventFields {
    std::optional<Uuid> commandID{};
    std::optional<TerminalCommandLifecycleState> commandState{};
    std::optional<std::int64_t> revision{};
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<TerminalSessionLocation> location{};
    std::optional<TerminalAttentionItem> attention{};
};

// A bounded, in-memory, append-only log of session events with cursor reads and
// synchronous observers. One thread only; observers may publish, read and (un)register
// from inside a delivery: their events queue behind the current one.
class TerminalSessionEventStore {
public:
    using Observer = std::function<void(const TerminalSessionEvent&)>;

    using Fields = TerminalSessionEventFields;

    static constexpr std::int64_t defaultCapacity = 1024;

    // A capacity below 1 is stored as 1.
    explicit TerminalSessionEventStore(std::int64_t capacity = defaultCapacity, Uuid appEpoch = Uuid::random());
    TerminalSessionEventStore(const TerminalSessionEventStore&) = delete;
    TerminalSessionEventStore& operator=(const TerminalSessionEventStore&) = delete;

    [[nodiscard]] const Uuid& appEpoch() const { return appEpoch_; }
    [[nodiscard]] std::int64_t capacity() const { return capacity_; }
    [[nodiscard]] std::uint64_t sequence() const { return sequence_; }
    [[nodiscard]] const std::deque<TerminalSessionEvent>& events() const { return events_; }
    [[nodiscard]] TerminalEventCursor cursor() const { return {appEpoch_, sequence_}; }
    [[nodiscard]] std::size_t observerCount() const { return observers_.size(); }

    void publish(const Uuid& tabID, TerminalSessionEventKind kind, Date now, Fields fields = {});
    void publish(const Uuid& tabID, TerminalSessionEventKind kind, Fields fields = {})
    {
        publish(tabID, kind, Date::now(), std::move(fields));
    }

    [[nodiscard]] Uuid observe(Observer observer);
    void removeObserver(const Uuid& token);

    // Throws Failure<TerminalEventReadError>.
    [[nodiscard]] TerminalEventBatch read(const TerminalEventCursor& after, std::int64_t limit = 100) const;

    // The failure a read after `after` would report, without copying anything.
    [[nodiscard]] std::optional<TerminalEventReadError> readFailure(const TerminalEventCursor& after) const;
    // The retained event with this sequence number, if any.
    [[nodiscard]] const TerminalSessionEvent* event(std::uint64_t sequence) const;

private:
    struct Registration {
        Uuid token;
        std::shared_ptr<Observer> callback;
    };

    Uuid appEpoch_{};
    std::int64_t capacity_{};
    std::uint64_t sequence_ = 0;
    std::deque<TerminalSessionEvent> events_{};
    std::vector<Registration> observers_{};
    std::deque<TerminalSessionEvent> pendingDelivery_{};
    bool isDelivering_ = false;
};

} // namespace corvane
