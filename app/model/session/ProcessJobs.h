#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

// The ids a process's stat line in /proc gives; none when it cannot be read.
struct ProcessStatIds {
    long long parent = 0;
    long long group = 0;
    long long session = 0;
    long long foregroundGroup = 0; // of its controlling terminal (tpgid)
};
[[nodiscard]] std::optional<ProcessStatIds> processStatIds(std::int32_t pid);

// The jobs running under a shell that leads its own session (as a tab's shell does): the
// process groups of that session other than the shell's own, read from /proc. 0 when there
// are none or the session cannot be read.
[[nodiscard]] std::size_t jobCountInSession(std::int32_t sessionLeader);

} // namespace corvane
