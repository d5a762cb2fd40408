#include "bench/feed/FeedTarget.h"

namespace corvane::bench {

std::vector<FeedImplementation> feedImplementations()
{
    return {
        {"vorlith", false, makeVorlithTarget},
        {"libvterm", true, makeVtermTarget},
        {"libtsm", true, makeTsmTarget},
    };
}

} // namespace corvane::bench
