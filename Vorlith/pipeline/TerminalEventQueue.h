#pragma once

#include "common/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlith {

enum class TerminalEvent : uint8_t { bufferActivated = 0, mouseModeChanged = 1, bell = 2, programStatusChanged = 3 };

// A raw value of 4 or more gives none.
[[nodiscard]] std::optional<TerminalEvent> terminalEventFromRaw(uint32_t raw) noexcept;

// Notifications the terminal raises while it parses, carried to the main thread: coalesced by
// event, delivered once each in the fixed order of the enumeration.
class TerminalEventQueue : public std::enable_shared_from_this<TerminalEventQueue> {
public:
    explicit TerminalEventQueue(std::shared_ptr<corvane::MainQueue> mainQueue);
    TerminalEventQueue(const TerminalEventQueue&) = delete;
    TerminalEventQueue& operator=(const TerminalEventQueue&) = delete;

    // Once only: a second call stops the program.
    void configure(std::function<void(TerminalEvent)> onDrain, std::function<bool()> canDeliverInline);
    // Any thread.
    void post(TerminalEvent event);

    struct Counts {
        int64_t posts = 0;
        int64_t drains = 0;
    };
    [[nodiscard]] Counts counts();

private:
    void drain();
    void deliver(uint32_t bits);

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::mutex mutex_;
    uint32_t pending_ = 0;
    bool drainScheduled_ = false;
    Counts counts_;
    bool configured_ = false;
    std::function<void(TerminalEvent)> onDrain_;
    std::function<bool()> canDeliverInline_;
};

} // namespace vorlith
