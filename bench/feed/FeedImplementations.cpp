#include "bench/feed/FeedTarget.h"

namespace corvane::bench {

std::vector<FeedImplementation> feedImplementations()
{
    return {
        {"vorlith", false, [] { return makeVorlithTarget(scrollbackLines); }},
        // The scrollback a long session keeps: nearly every line recycles one that left it.
        {"vorlith-10k-scrollback", false, [] { return makeVorlithTarget(10000); }},
        {"libvterm", true, makeVtermTarget},
        {"libtsm", true, makeTsmTarget},
    };
}

} // namespace corvane::bench
