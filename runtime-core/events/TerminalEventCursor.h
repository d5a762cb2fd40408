#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>

namespace corvane {

// A position in one event log: the log's epoch and the last sequence its holder has seen.
struct TerminalEventCursor {
    Uuid appEpoch{};
    std::uint64_t sequence = 0;

    bool operator==(const TerminalEventCursor&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalEventCursor fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
