/*
 * Builds sub-views that share the caller's values without copying, and ends the program on a bad
 * range.
 */
#include "Vorlith/parser/CsiParameters.h"

#include "common/Log.h"

#include <cstdlib>

namespace vorlith {

void CsiParameters::outOfRange(const char* what, int64_t index, int64_t count)
{
    corvane::fatalErrorf("Vorlith: CsiParameters %s %lld outside 0..%lld", what, static_cast<long long>(index),
                         static_cast<long long>(count));
}

CsiParameters CsiParameters::empty() noexcept
{
    // Static, so the view's base pointer outlives this call.
    static const int64_t zero = 0;
    return {&zero, 0};
}

CsiParameters CsiParameters::slice(int64_t from, int64_t to) const
{
    if (from < 0 || from > count_)
        outOfRange("slice start", from, count_);
    // As from is already at least 0, this also rejects a negative to; with count 3, slice(3, 3)
    // passes and is empty.
    if (to < from || to > count_)
        outOfRange("slice end", to, count_);
    return {base_ + from, to - from};
}

} // namespace vorlith
