#pragma once

#include "app/runtime/TerminalRuntimeClientError.h"

#include <array>
#include <optional>

namespace corvane {

// When a lost connection is opened again: only `unavailable` and `timedOut` are retried,
// after 0.25, 1 and 3 seconds; a connection that had been up for 30 s starts the count again.
struct TerminalRuntimeReconnectPolicy {
    static constexpr std::array<double, 3> delays{0.25, 1.0, 3.0};
    static constexpr double stableConnectionInterval = 30.0;

    int attempts = 0;

    // The delay before the next attempt, or none to give up.
    [[nodiscard]] std::optional<double> nextDelay(const TerminalRuntimeClientError& error, double connectedSeconds);
};

} // namespace corvane
