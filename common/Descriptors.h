#pragma once

namespace corvane {

// For a child between fork and exec: only async-signal-safe calls, no allocation.

// Closes every descriptor from `first` up except `keep` (-1: none). The kernel's range close
// first, then the list in /proc/self/fd, then one by one below `limit` (0: not at all), since
// closing one by one up to a high open-file limit takes seconds.
void closeDescriptorsFrom(int first, int keep = -1, long limit = 0) noexcept;
// The same by walking /proc/self/fd only; false when it cannot be read.
bool closeListedDescriptorsFrom(int first, int keep = -1) noexcept;

} // namespace corvane
