/*
 * Holds one session's state as a plain aggregate that toJson() writes and fromJson() rebuilds. The
 * std::optional fields may be missing on the wire; the others are required there, so their
 * defaults never fill a gap in received JSON.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The published state of one daemon session.
struct TerminalRuntimeSessionInfo {
    // Declaration order matters: fromJson() names these fields in designated initializers, which
    // must follow it.
    Uuid id{};
    std::uint64_t revision = 1;
    std::int32_t pid = 0;
    Uuid generation{};
    Uuid controlEpoch{};
    std::string directory{};
    bool running = true;
    // Independent of running: decoding accepts a value here while running is true.
    std::optional<std::int32_t> exitStatus{};
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::uint64_t outputOffset = 0;
    std::optional<std::string> controlOwner{};
    std::uint64_t nextInputSequence = 1;
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<Date> controlExpiresAt{};
    std::optional<std::int64_t> outputRevision{};
    std::optional<std::vector<TerminalRuntimeCommandInfo>> commands{};
    std::optional<TerminalReminderPolicy> reminderPolicy{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeSessionInfo fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
