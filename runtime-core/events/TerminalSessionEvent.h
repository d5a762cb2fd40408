/*
 * Defines the records that describe session activity: a single event, a page of events from a
 * cursor read, and a listing entry for a tab. The store fills events and batches, and the toJson
 * and fromJson pairs carry them over JSON. Events compare member by member, so two that differ
 * just in time are unequal.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/events/TerminalEventReadError.h"
#include "runtime-core/events/TerminalSessionEventKind.h"
#include "runtime-core/events/TerminalSessionLocation.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// One event of a session event log.
struct TerminalSessionEvent {
    TerminalEventCursor cursor{};
    Uuid tabID{};
    TerminalSessionEventKind kind = TerminalSessionEventKind::registered;
    Date occurredAt{};
    // From here on members are optional: the publisher sets the ones it has, and unset ones are
    // left out of the JSON.
    std::optional<Uuid> commandID{};
    std::optional<TerminalCommandLifecycleState> commandState{};
    std::optional<std::int64_t> revision{};
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<TerminalSessionLocation> location{};
    std::optional<TerminalAttentionItem> attention{};

    bool operator==(const TerminalSessionEvent&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalSessionEvent fromJson(const Json& json, const JsonCoding& coding = {});
};

// The result of one read of a log.
struct TerminalEventBatch {
    std::vector<TerminalSessionEvent> events{};
    // Cursor to pass to the next read: that of the last event returned, or the caller's own when
    // nothing was returned.
    TerminalEventCursor nextCursor{};
    // True when retained events remain beyond the read limit.
    bool hasMore = false;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalEventBatch fromJson(const Json& json, const JsonCoding& coding = {});
};

// One registered tab as the application's session registry lists it.
struct TerminalRegisteredSessionSnapshot {
    Uuid id{};
    TerminalSessionLocation location = TerminalSessionLocation::mainWindow;
    std::optional<TerminalAgentSnapshot> agent{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRegisteredSessionSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
