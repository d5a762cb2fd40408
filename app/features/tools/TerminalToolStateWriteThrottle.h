#pragma once

#include "common/Date.h"

#include <cstdint>
#include <optional>

namespace corvane {

class TerminalWorkspace;

// When state.json is rewritten: not for the signature last written, and not sooner than
// `minimumInterval` after the last write, unless forced. A command that starts or ends is
// written at once (`urgent`): readers see it as soon as a wait does.
struct TerminalToolStateWriteThrottle {
    TerminalToolStateWriteThrottle() = default;
    explicit TerminalToolStateWriteThrottle(double minimumInterval) : minimumInterval(minimumInterval) {}

    double minimumInterval = 2.0;
    std::optional<std::int64_t> lastWrittenSignature{};
    std::optional<Date> lastWriteDate{};
    std::optional<std::int64_t> lastWrittenBoundaries{};

    // Records the signature and time when it answers true; a false answer changes nothing.
    [[nodiscard]] bool shouldWrite(std::int64_t signature, bool force, Date now);
    // shouldWrite, forced when `boundaries` differ from those last written; records them.
    [[nodiscard]] bool shouldWrite(std::int64_t signature, std::int64_t boundaries, bool force, Date now);

    // A fingerprint of what the state file describes, keyed afresh in every process, so it is
    // only ever compared within one run. Main thread: it releases every expired AI lease of a
    // tab not backed by the daemon, and makes host controllers that do not exist yet.
    [[nodiscard]] static std::int64_t signature(TerminalWorkspace& workspace);
    // A fingerprint of where the tabs' commands stand: each tab's number of command blocks and
    // its newest block's id, end and exit code.
    [[nodiscard]] static std::int64_t commandBoundaries(const TerminalWorkspace& workspace);
};

} // namespace corvane
