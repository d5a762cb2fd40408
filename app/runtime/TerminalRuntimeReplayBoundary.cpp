#include "app/runtime/TerminalRuntimeReplayBoundary.h"

#include "app/runtime/TerminalRuntimeConnectionError.h"

#include <algorithm>

namespace corvane::TerminalRuntimeReplayBoundary {

std::pair<TerminalRuntimeResponse, std::int64_t>
unrenderedOutput(TerminalRuntimeResponse batch, const std::optional<TerminalRuntimeOutputCursor>& drawn,
                 std::int64_t count)
{
    if (!batch.cursor || !drawn || batch.cursor->generation != drawn->generation || !batch.data)
        return {std::move(batch), count};
    const std::uint64_t n = batch.data->size();
    const std::uint64_t end = batch.cursor->offset;
    if (n > 0 && end < n)
        return {std::move(batch), count};
    const std::uint64_t start = end - n;
    if (start >= drawn->offset)
        return {std::move(batch), count};
    const std::uint64_t drop = std::min(drawn->offset - start, n);
    if (drop == 0)
        return {std::move(batch), count};
    batch.data->erase(0, drop);
    batch.hasGap = false;
    return {std::move(batch), std::max<std::int64_t>(0, count - static_cast<std::int64_t>(drop))};
}

std::int64_t duplicatePrefixLength(const TerminalRuntimeResponse& batch,
                                   const std::optional<TerminalRuntimeOutputCursor>& received)
{
    using Kind = TerminalRuntimeConnectionError::Kind;
    if (!received)
        return 0;
    if (!batch.cursor || batch.cursor->generation != received->generation)
        throw TerminalRuntimeConnectionError(Kind::serviceChanged);
    const std::uint64_t n = batch.data ? batch.data->size() : 0;
    const std::uint64_t end = batch.cursor->offset;
    if (end < n)
        throw TerminalRuntimeConnectionError(Kind::invalidResponse);
    const std::uint64_t start = end - n;
    return start < received->offset ? static_cast<std::int64_t>(std::min(received->offset - start, n)) : 0;
}

std::optional<TerminalRuntimeOutputCursor> continuedCursor(const TerminalRuntimeSessionInfo& restarted,
                                                           const TerminalRuntimeSessionInfo& exited,
                                                           const std::optional<TerminalRuntimeOutputCursor>& drawn)
{
    if (!drawn || drawn->generation != exited.generation || restarted.generation == exited.generation
        || drawn->offset == 0 || restarted.outputOffset < std::max(drawn->offset, exited.outputOffset))
        return std::nullopt;
    return TerminalRuntimeOutputCursor{.generation = restarted.generation, .offset = drawn->offset};
}

} // namespace corvane::TerminalRuntimeReplayBoundary
