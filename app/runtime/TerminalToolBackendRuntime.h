#pragma once

#include "runtime-core/events/TerminalEventCursor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What the tool bridge needs to reach the daemon's native-tools folder for one tab.
struct TerminalToolBackendRuntime {
    std::int64_t schemaVersion = 1;
    std::string root{};
    TerminalEventCursor cursor{};
    std::optional<std::vector<std::string>> features{};

    bool operator==(const TerminalToolBackendRuntime&) const = default;
};

} // namespace corvane
