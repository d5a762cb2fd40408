#pragma once

#include <cstdint>

namespace vorlith {

// Gives the malloc heap's free pages back to the system a moment after a large release (a
// scrollback cleared or cut short, a closed view): freed cells sit between live ones, where
// malloc keeps them resident until asked. Many requests within the delay make one trim. Main
// thread only; nothing happens without a Qt application.
void requestHeapTrim();

// The trims done so far.
[[nodiscard]] int64_t heapTrimsDone() noexcept;

// Lines the scrollback must lose at once for its view to ask for a trim.
inline constexpr int64_t heapTrimLineDrop = 1000;

} // namespace vorlith
