#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// The jobs running under a shell that leads its own session (as a tab's shell does): the
// process groups of that session other than the shell's own, read from /proc. 0 when there
// are none or the session cannot be read.
[[nodiscard]] std::size_t jobCountInSession(std::int32_t sessionLeader);

} // namespace corvane
