#pragma once

#include "common/Log.h"

namespace vorlith {

// A programming error in the frame pipeline (wrong thread, second configuration): stops the program.
[[noreturn]] inline void pipelineMisuse(const char* what)
{
    corvane::fatalErrorf("Vorlith: frame pipeline misuse: %s", what);
}

} // namespace vorlith
