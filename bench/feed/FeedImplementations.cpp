#include "bench/feed/FeedTarget.h"

namespace corvane::bench {

std::vector<FeedImplementation> feedImplementations()
{
    return {
        // The engine joins here, first in the table: a FeedTarget in its own file
        // (VorlithTarget.cpp) that owns a vorlith::Terminal sized by reset() with the same
        // scrollbackLines, passes feed() to Terminal's feed and gives the delegate minimal
        // callbacks; then add {"vorlith", false, makeVorlithTarget} on the line above.
        {"libvterm", true, makeVtermTarget},
        {"libtsm", true, makeTsmTarget},
    };
}

} // namespace corvane::bench
