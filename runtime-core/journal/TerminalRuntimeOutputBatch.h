#pragma once

#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"

#include <cstdint>
#include <string>

namespace corvane {

// The result of one journal read.
struct TerminalRuntimeOutputBatch {
    std::string data{}; // bytes, oldest first
    TerminalRuntimeOutputCursor cursor{};
    std::uint64_t latestOffset = 0;
    bool hasGap = false;

    bool operator==(const TerminalRuntimeOutputBatch&) const = default;
};

} // namespace corvane
