#pragma once

#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"

#include <cstdint>
#include <optional>

namespace corvane {

// The daemon's record of one command of a session's shell.
struct TerminalRuntimeCommandInfo {
    Uuid id{};
    Uuid generation{};
    std::uint64_t markerOffset = 0;
    Date startedAt{};
    std::optional<Date> endedAt{};
    std::optional<std::int32_t> exitCode{};
    TerminalCommandLifecycleState state = TerminalCommandLifecycleState::running;

    // The command's id from where its start marker lies: the first 16 bytes of the SHA-256 of
    // "corvane-command-v1:<GENERATION>:<offset>", used unchanged. Both programs compute it alike.
    [[nodiscard]] static Uuid identity(const Uuid& generation, std::uint64_t markerOffset);

    bool operator==(const TerminalRuntimeCommandInfo&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeCommandInfo fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
