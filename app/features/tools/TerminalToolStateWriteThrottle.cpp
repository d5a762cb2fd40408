/*
 * Decides whether a new state is worth writing, by comparing it with the signature, boundaries and
 * time kept from the last accepted write.
 */
#include "app/features/tools/TerminalToolStateWriteThrottle.h"

namespace corvane {

bool TerminalToolStateWriteThrottle::shouldWrite(std::int64_t signature, bool force, Date now)
{
    if (!force) {
        if (lastWrittenSignature && *lastWrittenSignature == signature)
            return false;
        if (lastWriteDate && now.secondsSince(*lastWriteDate) < minimumInterval)
            return false;
    }
    lastWrittenSignature = signature;
    lastWriteDate = now;
    return true;
}

bool TerminalToolStateWriteThrottle::shouldWrite(std::int64_t signature, std::int64_t boundaries, bool force, Date now)
{
    // An optional without a value differs from any number, so the first call counts as moved.
    const bool moved = lastWrittenBoundaries != boundaries;
    if (!shouldWrite(signature, force || moved, now))
        return false;
    lastWrittenBoundaries = boundaries;
    return true;
}

} // namespace corvane
