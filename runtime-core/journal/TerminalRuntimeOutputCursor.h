#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>

namespace corvane {

// A position in one session's output stream: the journal's generation and an absolute offset.
struct TerminalRuntimeOutputCursor {
    Uuid generation{};
    std::uint64_t offset = 0;

    bool operator==(const TerminalRuntimeOutputCursor&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeOutputCursor fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
