/*
 * Removes shell events from the queue in stream order, by two routes. One stops at the first event
 * whose marker is not on the screen yet; the other ends the hold and splits the queue at an
 * input's offset, without asking whether the events are ready.
 */
#include "app/features/host/TerminalShellEventQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvane {

std::vector<TerminalShellEventQueue::Entry> TerminalShellEventQueue::take()
{
    if (holding_)
        return {};
    const auto waiting = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.ready(); });
    std::vector<Entry> ready(std::make_move_iterator(entries_.begin()), std::make_move_iterator(waiting));
    entries_.erase(entries_.begin(), waiting);
    return ready;
}

std::vector<TerminalShellEventQueue::Entry> TerminalShellEventQueue::release(std::optional<std::uint64_t> inputOffset)
{
    holding_ = false;
    if (!inputOffset)
        return std::exchange(entries_, {});
    // With offsets 10, none, 20, 30 and input at 20, the first two are returned: an event exactly
    // at the offset counts as after.
    std::vector<Entry> before;
    std::vector<Entry> after;
    for (auto& entry : entries_) {
        // Once one event lies after the input, so do all that follow it in the stream.
        if (after.empty() && (!entry.offset || *entry.offset < *inputOffset))
            before.push_back(std::move(entry));
        else
            after.push_back(std::move(entry));
    }
    entries_ = std::move(after);
    return before;
}

void TerminalShellEventQueue::clear()
{
    entries_.clear();
    holding_ = false;
}

} // namespace corvane
