/*
 * Holds the answer to one wait: three values that every result has, and optional details that
 * depend on what was waited for. The JSON functions carry it to and from clients.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/waits/TerminalWaitOutcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One answer to a wait.
struct TerminalWaitResult {
    TerminalWaitResult(std::string waitID, TerminalWaitOutcome outcome, TerminalEventCursor cursor)
        : waitID(std::move(waitID)), outcome(outcome), cursor(cursor)
    {}

    std::string waitID; // exactly as the client gave it
    TerminalWaitOutcome outcome;
    // For a matched event this is the event's own cursor, so a client can pass it as the next
    // wait's "after" without seeing that event again.
    TerminalEventCursor cursor;
    // The fields from here on start empty and stay out of the JSON until set.
    std::optional<TerminalSessionEvent> event{};
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<Uuid> commandID{};
    std::optional<TerminalCommandLifecycleState> commandState{};
    std::optional<TerminalAttentionItem> attention{};
    std::optional<std::int64_t> revision{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalWaitResult fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
