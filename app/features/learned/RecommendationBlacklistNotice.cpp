/*
 * Gives each caller the same process-wide signal, created on the first call.
 */
#include "app/features/learned/RecommendationBlacklistNotice.h"

namespace corvane {

Signal<>& recommendationBlacklistChanged()
{
    static Signal<> signal;
    return signal;
}

} // namespace corvane
