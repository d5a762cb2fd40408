#pragma once

#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace corvane::TerminalRuntimeReplayBoundary {

// The batch without the bytes already drawn up to `drawn`, and `count` lowered by as many
// (not below 0). Batches it cannot place pass unchanged.
[[nodiscard]] std::pair<TerminalRuntimeResponse, std::int64_t>
unrenderedOutput(TerminalRuntimeResponse batch, const std::optional<TerminalRuntimeOutputCursor>& drawn,
                 std::int64_t count);

// How many leading bytes of the batch lie before `received`. Throws serviceChanged for a
// batch without cursor or of another generation, invalidResponse for an impossible cursor.
[[nodiscard]] std::int64_t duplicatePrefixLength(const TerminalRuntimeResponse& batch,
                                                 const std::optional<TerminalRuntimeOutputCursor>& received);

} // namespace corvane::TerminalRuntimeReplayBoundary
