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

} // namespace corvane
