#pragma once

#include <cstdlib>

namespace fuzzing {

// A broken promise aborts, so the fuzzer keeps the input as a finding.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace fuzzing
