/*
 * Keeps one snapshot of a terminal's agent up to date from two kinds of evidence: reports that
 * carry the token from bind, and observations of processes, commands or screens. While a
 * capability is held, observations are ignored, except that a shell command can become the bound
 * run's command or end that run. Once the capability is dropped, observations may describe a new
 * run. An exited snapshot stays until a bind, or an observation of another run or kind, replaces
 * it. Time passes only through the caller, who must invoke expire.
 */
#include "runtime-core/agents/TerminalAgentMonitor.h"

#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

namespace {

[[noreturn]] void refuse(TerminalAgentReportError error) { throw Failure<TerminalAgentReportError>(error); }

} // namespace

TerminalAgentGrant TerminalAgentMonitor::bind(TerminalAgentKind kind, std::optional<Uuid> commandID, Date now)
{
    // Refusing before anything is assigned leaves the old snapshot and capability in place.
    if (isClosed_)
        refuse(TerminalAgentReportError::unavailable);
    const Uuid instanceID = Uuid::random();
    const Uuid runID = Uuid::random();
    std::string token = TerminalAgentGrant::makeToken();

    // Replacing the stored token cuts off an earlier run, whose reports no longer match.
    capability_ = token;
    boundCommandID_ = commandID;
    TerminalAgentSnapshot next;
    next.instanceID = instanceID;
    next.runID = runID;
    next.kind = kind;
    next.activity = TerminalAgentActivity::unknown;
    next.source = TerminalAgentSource::integration;
    next.confidence = TerminalAgentConfidence::high;
    next.reason = TerminalAgentReason::bound;
    next.updatedAt = now;
    // With now at 1000 s, the bind lapses at 1120 s unless a report renews it.
    next.expiresAt = now.addingSeconds(reportLifetime);
    // Reports must carry a number above this one, so the first accepted sequence is at least 1.
    next.reportSequence = 0;
    next.ruleVersion = TerminalAgentScreenRules::version;
    snapshot = next;
    return TerminalAgentGrant{instanceID, runID, std::move(token)};
}

void TerminalAgentMonitor::report(const TerminalAgentReport& report, Date now)
{
    using Activity = TerminalAgentActivity;
    // An ended run, a foreign identity and a wrong token all give the same error, so the sender is
    // not told which check failed.
    if (isClosed_ || !snapshot || snapshot->activity == Activity::exited)
        refuse(TerminalAgentReportError::invalidCapability);
    if (report.instanceID != snapshot->instanceID || report.runID != snapshot->runID)
        refuse(TerminalAgentReportError::invalidCapability);
    if (!capability_ || !TerminalAgentGrant::tokenMatches(*capability_, report.token))
        refuse(TerminalAgentReportError::invalidCapability);
    // Sequences must rise but may skip: after 7, both 6 and 7 are stale while 9 is accepted.
    if (report.sequence <= snapshot->reportSequence)
        refuse(TerminalAgentReportError::staleSequence);
    if (report.context && !report.context->isValid())
        refuse(TerminalAgentReportError::invalidState);
    // Refuses both a blocked report without a reason and a reason given with another activity.
    if (report.blockReason.has_value() != (report.activity == Activity::blocked))
        refuse(TerminalAgentReportError::invalidState);
    if (report.result && report.activity != Activity::idle && report.activity != Activity::exited)
        refuse(TerminalAgentReportError::invalidState);

    // Every check has passed by now, so a report is applied whole or not at all.
    auto& s = *snapshot;
    s.activity = report.activity;
    s.context = report.context;
    s.blockReason = report.blockReason;
    // A report without a result keeps the earlier one, unless the agent has started working again.
    if (report.result)
        s.lastResult = report.result;
    else if (report.activity == Activity::working)
        s.lastResult.reset();
    s.source = TerminalAgentSource::integration;
    s.confidence = TerminalAgentConfidence::high;
    s.reason = TerminalAgentReason::reported;
    s.updatedAt = now;
    // Without an expiry time, expire leaves the exited state alone.
    if (report.activity == Activity::exited)
        s.expiresAt.reset();
    else
        s.expiresAt = now.addingSeconds(reportLifetime);
    s.reportSequence = report.sequence;
    if (report.activity == Activity::exited)
        capability_.reset(); // no later report of this run is accepted
}

void TerminalAgentMonitor::observe(TerminalAgentKind kind, const Uuid& runID, TerminalAgentSource source,
                                   std::optional<std::string_view> screen, Date now)
{
    // A late observation must not bring back a run whose command has ended, even after another run
    // has taken over the snapshot.
    if (isClosed_ || retiredObservedRunID_ == runID)
        return;
    if (capability_) {
        if (source != TerminalAgentSource::shellCommand)
            return;
        if (!boundCommandID_ && snapshot && snapshot->kind == kind) {
            boundCommandID_ = runID; // the command that carries the bound agent
            return;
        }
        if (boundCommandID_ == runID)
            return;
        // Control goes on below, where the new command normally gets a snapshot of its own.
        endRun(TerminalAgentReason::commandEnded, now); // the bound run lost its command
    }
    // Repeated observations of the same run and kind keep its instanceID, result and context; a
    // new snapshot starts without them.
    if (!snapshot || snapshot->runID != runID || snapshot->kind != kind) {
        TerminalAgentSnapshot next;
        next.instanceID = Uuid::random();
        next.runID = runID;
        next.kind = kind;
        next.activity = TerminalAgentActivity::unknown;
        next.reportSequence = 0;
        next.ruleVersion = TerminalAgentScreenRules::version;
        snapshot = next;
    }
    auto& s = *snapshot;
    if (s.activity == TerminalAgentActivity::exited)
        return; // an ended run is not revived
    // A screen gives low confidence whether or not a prompt is recognised; without one, only the
    // agent's presence is known, at medium confidence.
    if (screen) {
        const auto detection = TerminalAgentScreenRules::detect(kind, *screen);
        s.activity = detection.activity;
        s.blockReason = detection.blockReason;
        s.reason = detection.reason;
        s.confidence = TerminalAgentConfidence::low;
    } else {
        s.activity = TerminalAgentActivity::unknown;
        s.blockReason.reset();
        s.reason = TerminalAgentReason::foregroundDetected;
        s.confidence = TerminalAgentConfidence::medium;
    }
    s.source = source;
    s.updatedAt = now;
    // The caller must observe again within 15 seconds to keep this evidence from expiring.
    s.expiresAt = now.addingSeconds(observedLifetime);
}

void TerminalAgentMonitor::endRun(TerminalAgentReason reason, Date now)
{
    // Cleared even when there is no live snapshot, so that no token outlasts the call.
    capability_.reset();
    boundCommandID_.reset();
    if (!snapshot || snapshot->activity == TerminalAgentActivity::exited)
        return;
    auto& s = *snapshot;
    s.activity = TerminalAgentActivity::exited;
    s.blockReason.reset();
    // An earlier result is kept and unknown only fills a gap, so a run ended here has a result in
    // either case.
    if (!s.lastResult)
        s.lastResult = TerminalAgentResult::unknown;
    s.reason = reason;
    s.updatedAt = now;
    s.expiresAt.reset();
}

void TerminalAgentMonitor::exit(Date now, TerminalAgentReason reason, bool close)
{
    // The flag is assigned, not just raised: a call with close false opens a closed monitor again.
    isClosed_ = close;
    endRun(reason, now);
}

void TerminalAgentMonitor::foregroundLost(Date now)
{
    if (capability_ || !snapshot)
        return;
    auto& s = *snapshot;
    // The second test keeps repeated losses from moving updatedAt.
    if (s.activity == TerminalAgentActivity::exited
        || (s.activity == TerminalAgentActivity::unknown && s.reason == TerminalAgentReason::foregroundLost))
        return;
    s.activity = TerminalAgentActivity::unknown;
    s.blockReason.reset();
    s.reason = TerminalAgentReason::foregroundLost;
    s.updatedAt = now;
    // Cleared so that a later expire does not overwrite this reason.
    s.expiresAt.reset();
}

// The capability is left untouched, so a bound agent that was silent too long can still report and
// become current again.
void TerminalAgentMonitor::expire(Date now)
{
    // The limit itself counts as expired: with 1120 stored, a time of 1120 expires and 1119.9 does
    // not.
    if (!snapshot || !snapshot->expiresAt || now < *snapshot->expiresAt)
        return;
    auto& s = *snapshot;
    s.activity = TerminalAgentActivity::unknown;
    s.blockReason.reset();
    s.reason = TerminalAgentReason::expired;
    s.updatedAt = now;
    s.expiresAt.reset();
}

void TerminalAgentMonitor::endObservedRun(const Uuid& runID, Date now)
{
    // A command's end never reopens a closed monitor: only an explicit exit does.
    if (boundCommandID_ == runID) {
        endRun(TerminalAgentReason::commandEnded, now);
        return;
    }
    if (capability_)
        return;
    if (snapshot && snapshot->runID == runID) {
        // Remembering the id stops observe from starting a new snapshot for it, even with another
        // kind.
        retiredObservedRunID_ = runID;
        endRun(TerminalAgentReason::commandEnded, now);
    }
}

} // namespace corvane
