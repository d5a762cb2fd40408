#pragma once

#include "app/model/session/TerminalCommandTracker.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/shell/TerminalShellIntegrationEvent.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// Shell-integration events read from a tab's output, waiting to be applied to its command
// blocks in the order the shell printed them relative to the user's input.
//
// Output and input replies reach the tab on different connections, so a marker the shell
// prints in answer to a typed line (bash's end marker after `true`) can arrive before the
// reply that says the line was written. While input is on its way the events are held; the
// reply carries the output offset at which the daemon wrote the input, and the events printed
// before it are applied before the input is tracked, the rest after. Main thread only.
//
// Each event is applied against the tab's text as it stood right after its own marker
// reached the screen, and with the time the shell printed it, so a command whose start
// marker, output and end marker arrive in one batch still gets its output and duration.
class TerminalShellEventQueue {
public:
    struct Entry {
        TerminalShellIntegrationEvent event;
        std::optional<Uuid> commandID{};
        // Absolute output offset of the marker, when the daemon locates the output.
        std::optional<std::uint64_t> offset{};
        // The tab's text up to the marker: filled once the marker's bytes are on the screen.
        // Null for an event that needs no text of its own.
        std::shared_ptr<std::optional<TerminalTranscript>> transcript{};
        // When the shell printed the marker, when known.
        std::optional<Date> at{};

        // The marker is on the screen (or no text of its own is needed).
        [[nodiscard]] bool ready() const { return !transcript || transcript->has_value(); }
    };

    void push(Entry entry) { entries_.push_back(std::move(entry)); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] bool holding() const { return holding_; }
    // `take` would return something.
    [[nodiscard]] bool hasReady() const { return !holding_ && !entries_.empty() && entries_.front().ready(); }

    // Input was approved and sent: hold what arrives until its reply or its failure.
    void holdForInput() { holding_ = true; }
    // The events ready to apply, in stream order, up to the first whose marker is not on the
    // screen yet; none while holding.
    [[nodiscard]] std::vector<Entry> take();
    // The input was written when the output stood at `inputOffset`: stops holding and returns
    // the events printed before that point (and those with no known place, which came first
    // before). The rest stay for the next `take`. No offset (the input failed, or the daemon
    // gave none) releases everything.
    [[nodiscard]] std::vector<Entry> release(std::optional<std::uint64_t> inputOffset);
    void clear();

private:
    std::vector<Entry> entries_;
    bool holding_ = false;
};

} // namespace corvane
