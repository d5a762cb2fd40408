#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/types.h>

namespace vorlith {

struct PseudoTerminalSpawn {
    pid_t pid = 0;
    int master = -1; // close-on-exec
};

// Thin wrappers around the pseudo-terminal calls.
class PseudoTerminalHelpers {
public:
    // Starts the executable (a path; no PATH search) on a new pseudo-terminal of the given size.
    // The child gets default signal actions, an empty signal mask, the start directory when it
    // can change to it, and no descriptor beyond 0-2; it ends with status 127 when it cannot
    // be executed. Returns the errno of a failed spawn.
    static std::optional<PseudoTerminalSpawn> spawnInPseudoTerminal(const std::string& executable,
                                                                    const std::vector<std::string>& arguments,
                                                                    const std::vector<std::string>& environment,
                                                                    const std::optional<std::string>& directory,
                                                                    const winsize& size, int& error);

    // The control bytes the terminal's line discipline assigns to its special characters
    // (interrupt, end of file, erase, ...), leaving out disabled and printable entries;
    // none when the descriptor is negative or its settings cannot be read.
    static std::optional<std::set<std::uint8_t>> activeControlCharacters(int fd);

    // Closes every descriptor from `first` up. Only async-signal-safe calls: usable after fork.
    static void closeDescriptorsFrom(int first);
    // The same by walking /proc/self/fd, for kernels without close_range.
    static void closeListedDescriptorsFrom(int first);
};

} // namespace vorlith
