#pragma once

#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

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

// Where the screen stands in the stream of `restarted`, the session that replaced `exited`,
// when the daemon went on at the old one's offsets and the screen had been drawn up to `drawn`
// in the old one; none when the new stream begins apart.
[[nodiscard]] std::optional<TerminalRuntimeOutputCursor>
continuedCursor(const TerminalRuntimeSessionInfo& restarted, const TerminalRuntimeSessionInfo& exited,
                const std::optional<TerminalRuntimeOutputCursor>& drawn);

} // namespace corvane::TerminalRuntimeReplayBoundary
