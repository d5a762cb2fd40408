#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"
#include "runtime-core/protocol/TerminalRuntimeRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane {

// One connection to the runtime socket: unframed input, queued reply frames, progress time,
// output subscription and why it is to be dropped. Owned by the server's client table;
// destroying it closes the descriptor.
class RuntimeClient final {
public:
    RuntimeClient(int fd, std::uint64_t serial, double now)
        : fd(fd), serial(serial), lastProgress(now), subscriptionPublishedAt(now)
    {}
    ~RuntimeClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RuntimeClient(const RuntimeClient&) = delete;
    RuntimeClient& operator=(const RuntimeClient&) = delete;

    // The first reason is kept.
    void markDisconnected(const char* reason)
    {
        disconnected = true;
        if (!disconnectReason)
            disconnectReason = reason;
    }

    int fd;
    std::uint64_t serial; // unique for the daemon's life, unlike descriptor numbers
    bool awaitingLaunch = false;
    bool flushable = false; // its queue was empty before this pass's replies: a write need not wait for poll
    std::string incoming;
    std::string outgoing;
    double lastProgress;
    std::optional<TerminalRuntimeRequest> subscription;
    std::optional<TerminalRuntimeOutputCursor> subscriptionCursor;
    std::optional<bool> subscriptionRunning;
    std::optional<TerminalAgentSnapshot> subscriptionAgent;
    std::optional<Uuid> subscriptionControlEpoch;
    std::optional<Date> subscriptionControlExpiresAt;
    double subscriptionPublishedAt;
    std::vector<TerminalAttentionItem> subscriptionAttention;
    bool disconnected = false;
    std::optional<std::string> disconnectReason;
    std::optional<TerminalRuntimeAction> lastAction;
};

} // namespace corvane
