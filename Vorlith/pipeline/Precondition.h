#pragma once

#include <cstdio>
#include <cstdlib>

namespace vorlith {

// A programming error in the frame pipeline (wrong thread, second configuration): stops the program.
[[noreturn]] inline void pipelineMisuse(const char* what)
{
    std::fprintf(stderr, "Vorlith: frame pipeline misuse: %s\n", what);
    std::abort();
}

} // namespace vorlith
