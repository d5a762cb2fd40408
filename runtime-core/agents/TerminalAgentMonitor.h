#pragma once

#include "runtime-core/agents/TerminalAgentGrant.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/agents/TerminalAgentReportError.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Follows the coding agent of one terminal session: binds and authenticated reports,
// observations of the foreground process or of a shell command (with the screen rules),
// expiry, loss of the foreground, the end of a command and exit. Every operation takes the
// time from its caller. A plain value used by one thread; copying copies the capability.
// Refusals throw Failure<TerminalAgentReportError> and change nothing.
class TerminalAgentMonitor {
public:
    static constexpr double reportLifetime = 120;  // seconds after a bind or an accepted report
    static constexpr double observedLifetime = 15; // seconds after an observation

    TerminalAgentMonitor() = default;
    explicit TerminalAgentMonitor(std::optional<TerminalAgentSnapshot> start) : snapshot(std::move(start)) {}

    // A new bound run; fails with unavailable on a closed monitor.
    TerminalAgentGrant bind(TerminalAgentKind kind, std::optional<Uuid> commandID, Date now);
    // Fails with invalidCapability, staleSequence or invalidState, tested in that order.
    void report(const TerminalAgentReport& report, Date now);
    void observe(TerminalAgentKind kind, const Uuid& runID, TerminalAgentSource source,
                 std::optional<std::string_view> screen, Date now);
    // Ends the run (the session's process exited, or it is closed when `close` is set).
    void exit(Date now, TerminalAgentReason reason = TerminalAgentReason::processExited, bool close = false);
    void foregroundLost(Date now);
    void expire(Date now);
    // A shell command with this id has finished.
    void endObservedRun(const Uuid& runID, Date now);

    // The current state; absent until the first bind or observation. The owner may replace it.
    std::optional<TerminalAgentSnapshot> snapshot;

private:
    // Drops the capability and bound command and marks a live run exited.
    void endRun(TerminalAgentReason reason, Date now);

    std::optional<std::string> capability_;
    std::optional<Uuid> boundCommandID_;
    bool isClosed_ = false;
    std::optional<Uuid> retiredObservedRunID_; // the last observed run ended by its command
};

} // namespace corvane
