/*
 * Drives TerminalAgentMonitor through its public calls and checks the snapshot it leaves behind.
 * Runs start in two ways: bind hands out a grant whose ids and token later reports must carry,
 * while observe infers a run from a process, a shell command or screen text and gives no grant.
 * Time is passed into every call as an offset from one fixed date, so nothing waits or reads the
 * clock. Expected refusals go through a single helper that also compares the snapshot before and
 * after.
 */
#include "runtime-core/agents/TerminalAgentMonitor.h"

#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using Activity = TerminalAgentActivity;
using Error = TerminalAgentReportError;
using Reason = TerminalAgentReason;
using Kind = TerminalAgentKind;
using Source = TerminalAgentSource;

namespace {

// An arbitrary origin. The tests depend on offsets from it, so a run bound here expires at
// at(120).
const Date t0 = Date::fromReferenceSeconds(800000000);

Date at(double seconds) { return t0.addingSeconds(seconds); }

// Builds a report that passes all checks as long as the grant is current and the sequence is new.
// Tests then spoil one field, so that a refusal can have only one cause.
TerminalAgentReport reportFor(const TerminalAgentGrant& grant, std::uint64_t sequence, Activity activity)
{
    TerminalAgentReport r;
    r.instanceID = grant.instanceID;
    r.runID = grant.runID;
    r.token = grant.token;
    r.sequence = sequence;
    r.activity = activity;
    // A blocked report without a reason is refused as invalidState, so a default reason is filled
    // in here; tests that want the bad case reset it.
    if (activity == Activity::blocked)
        r.blockReason = TerminalAgentBlockReason::approval;
    return r;
}

// The refusal a report meets, or nullopt when accepted; a refusal must change nothing.
std::optional<Error> attempt(TerminalAgentMonitor& monitor, const TerminalAgentReport& report, Date now)
{
    // auto makes a copy, so the comparison below still sees the old state if report altered the
    // snapshot before throwing.
    const auto before = monitor.snapshot;
    // Only Failure<Error> becomes a return value. Any other exception leaves the helper and fails
    // the test.
    try {
        monitor.report(report, now);
        return std::nullopt;
    } catch (const Failure<Error>& failure) {
        EXPECT_EQ(monitor.snapshot, before) << "a refused report changed the snapshot";
        return failure.error;
    }
}

const std::string approvalScreen = "Do you want to proceed?\n\u276F 1. Yes\n2. No\n";

} // namespace

TEST(TerminalAgentMonitor, bindStartsAHighConfidenceRunWithAFreshToken)
{
    TerminalAgentMonitor monitor;
    EXPECT_FALSE(monitor.snapshot);
    const auto grant = monitor.bind(Kind::codex, std::nullopt, t0);
    ASSERT_TRUE(monitor.snapshot);
    const auto& s = *monitor.snapshot;
    EXPECT_EQ(s.instanceID, grant.instanceID);
    EXPECT_EQ(s.runID, grant.runID);
    EXPECT_EQ(s.kind, Kind::codex);
    EXPECT_EQ(s.activity, Activity::unknown);
    EXPECT_EQ(s.source, Source::integration);
    EXPECT_EQ(s.confidence, TerminalAgentConfidence::high);
    EXPECT_EQ(s.reason, Reason::bound);
    EXPECT_EQ(s.updatedAt, t0);
    // Binding alone gives the run 120 seconds to live, before any report has arrived.
    EXPECT_EQ(s.expiresAt, at(120));
    // The counter starts at 0, so the first report that can be accepted carries sequence 1.
    EXPECT_EQ(s.reportSequence, 0u);
    EXPECT_EQ(s.ruleVersion, 2);
    EXPECT_FALSE(s.blockReason || s.lastResult || s.context);
    // The token is two UUID texts of 36 characters each with nothing between them: 36 + 36 = 72.
    ASSERT_EQ(grant.token.size(), 72u);
    EXPECT_TRUE(Uuid::parse(grant.token.substr(0, 36)) && Uuid::parse(grant.token.substr(36)));
    // The instance id is visible in the snapshot, so it must not double as the first half of the
    // token.
    EXPECT_NE(grant.token.substr(0, 36), grant.instanceID.toString());
    EXPECT_NE(grant.instanceID, grant.runID);
    // The snapshot's JSON must not contain the token, because whoever holds the token and ids can
    // send reports for the run.
    EXPECT_EQ(monitor.snapshot->toJson().dump().find(grant.token), std::string::npos);

    // A second bind replaces the run; the first token stops working at once.
    const auto second = monitor.bind(Kind::claude, std::nullopt, at(1));
    EXPECT_NE(second.token, grant.token);
    // This report has the new run's ids and only the token is old, which shows that the token is
    // checked by itself. The next attempt uses the old grant as a whole.
    auto old = reportFor(second, 1, Activity::working);
    old.token = grant.token;
    EXPECT_EQ(attempt(monitor, old, at(2)), Error::invalidCapability);
    EXPECT_EQ(attempt(monitor, reportFor(grant, 1, Activity::working), at(2)), Error::invalidCapability);
    EXPECT_EQ(attempt(monitor, reportFor(second, 1, Activity::working), at(2)), std::nullopt);
}

TEST(TerminalAgentMonitor, reportsAreCheckedInOrder)
{
    TerminalAgentMonitor monitor;
    const auto grant = monitor.bind(Kind::claude, std::nullopt, t0);
    // The sequence must be greater than the last accepted one. After bind that is 0, so 0 is
    // already stale; below, a second report numbered 1 is stale for the same reason.
    EXPECT_EQ(attempt(monitor, reportFor(grant, 0, Activity::working), at(1)), Error::staleSequence);
    EXPECT_EQ(attempt(monitor, reportFor(grant, 1, Activity::working), at(1)), std::nullopt);
    EXPECT_EQ(attempt(monitor, reportFor(grant, 1, Activity::idle), at(2)), Error::staleSequence);

    // Sequence 5 would be acceptable, so the foreign instance id is the only thing that can cause
    // the refusal.
    auto wrongInstance = reportFor(grant, 5, Activity::idle);
    wrongInstance.instanceID = Uuid::random();
    EXPECT_EQ(attempt(monitor, wrongInstance, at(2)), Error::invalidCapability);
    auto noToken = reportFor(grant, 5, Activity::idle);
    noToken.token.clear();
    EXPECT_EQ(attempt(monitor, noToken, at(2)), Error::invalidCapability);
    // Capability comes before sequence: a stale report with a wrong token is a capability error.
    auto staleAndWrong = reportFor(grant, 0, Activity::idle);
    // Replaces the first character with one that is sure to differ. The length stays the same, so
    // the refusal rests on the token's content.
    staleAndWrong.token[0] = staleAndWrong.token[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(attempt(monitor, staleAndWrong, at(2)), Error::invalidCapability);

    // Four reports, each breaking one rule: blocked needs a reason, unknown may not have one,
    // working may not carry a result, and a context string may not contain a blank. All have valid
    // credentials and a fresh sequence, so they get as far as the state check.
    auto blockedWithoutReason = reportFor(grant, 5, Activity::blocked);
    blockedWithoutReason.blockReason.reset();
    auto unknownWithReason = reportFor(grant, 5, Activity::unknown);
    unknownWithReason.blockReason = TerminalAgentBlockReason::question;
    auto workingWithResult = reportFor(grant, 5, Activity::working);
    workingWithResult.result = TerminalAgentResult::completed;
    auto badContext = reportFor(grant, 5, Activity::idle);
    badContext.context = TerminalAgentReportedContext{Uuid::random(), std::string("has blank"), std::nullopt};
    for (const auto& bad : {blockedWithoutReason, unknownWithReason, workingWithResult, badContext})
        EXPECT_EQ(attempt(monitor, bad, at(2)), Error::invalidState);

    // Sequence 5 was carried by every refused report above and is still accepted here, so a
    // refusal does not use up its number. The jump from 1 to 5 also shows that gaps are allowed.
    auto idleFailed = reportFor(grant, 5, Activity::idle);
    idleFailed.result = TerminalAgentResult::failed;
    EXPECT_EQ(attempt(monitor, idleFailed, at(3)), std::nullopt);
    EXPECT_EQ(monitor.snapshot->lastResult, TerminalAgentResult::failed);
    EXPECT_EQ(monitor.snapshot->reportSequence, 5u);
    EXPECT_EQ(monitor.snapshot->reason, Reason::reported);
    // An accepted report restarts the 120 seconds from its own time: 3 + 120 = 123, not the 120
    // set by bind.
    EXPECT_EQ(monitor.snapshot->expiresAt, at(123));
}

TEST(TerminalAgentMonitor, reportedStateLastResultAndContext)
{
    TerminalAgentMonitor monitor;
    const auto grant = monitor.bind(Kind::claude, std::nullopt, t0);
    auto idle = reportFor(grant, 1, Activity::idle);
    idle.result = TerminalAgentResult::completed;
    idle.context = TerminalAgentReportedContext{Uuid::random(), std::string("task-1"), std::nullopt};
    monitor.report(idle, at(1));
    EXPECT_EQ(monitor.snapshot->context, idle.context);

    // This report carries no result, so the completed from the idle report before it must survive.
    // Context behaves differently and is replaced by each report, even with nothing.
    monitor.report(reportFor(grant, 2, Activity::blocked), at(2));
    EXPECT_EQ(monitor.snapshot->lastResult, TerminalAgentResult::completed);
    EXPECT_EQ(monitor.snapshot->blockReason, TerminalAgentBlockReason::approval);
    EXPECT_FALSE(monitor.snapshot->context) << "a report without context removes it";

    // Going back to work starts a new turn: the earlier result and the block reason are both
    // dropped.
    monitor.report(reportFor(grant, 3, Activity::working), at(3));
    EXPECT_FALSE(monitor.snapshot->lastResult);
    EXPECT_FALSE(monitor.snapshot->blockReason);

    // Exited without a result keeps the last result (absent here); the run then takes no reports.
    monitor.report(reportFor(grant, 4, Activity::exited), at(4));
    EXPECT_EQ(monitor.snapshot->activity, Activity::exited);
    EXPECT_FALSE(monitor.snapshot->lastResult);
    // An ended run has no expiry, so a later expire has nothing to act on.
    EXPECT_FALSE(monitor.snapshot->expiresAt);
    // Sequence 5 follows 4 correctly, yet the error is invalidCapability rather than
    // staleSequence: the grant itself ended with the run.
    EXPECT_EQ(attempt(monitor, reportFor(grant, 5, Activity::working), at(5)), Error::invalidCapability);
    const auto ended = monitor.snapshot;
    monitor.exit(at(6));
    EXPECT_EQ(monitor.snapshot, ended) << "an ended snapshot is not touched by exit";
}

TEST(TerminalAgentMonitor, expiryAndRevival)
{
    TerminalAgentMonitor monitor;
    const auto grant = monitor.bind(Kind::claude, std::nullopt, t0);
    // The limit is inclusive. At 119.999 seconds the run is untouched, and at exactly 120 it
    // expires.
    monitor.expire(at(119.999));
    EXPECT_EQ(monitor.snapshot->reason, Reason::bound);
    monitor.expire(at(120));
    EXPECT_EQ(monitor.snapshot->activity, Activity::unknown);
    EXPECT_EQ(monitor.snapshot->reason, Reason::expired);
    EXPECT_FALSE(monitor.snapshot->expiresAt);
    const auto expired = monitor.snapshot;
    // With expiresAt already cleared, a second expiry changes nothing, updatedAt included.
    monitor.expire(at(500));
    EXPECT_EQ(monitor.snapshot, expired);

    // Expiry only makes the state unknown and does not revoke the grant. A report at 600 is
    // accepted and sets a new limit of 600 + 120 = 720.
    monitor.report(reportFor(grant, 1, Activity::working), at(600));
    EXPECT_EQ(monitor.snapshot->activity, Activity::working);
    EXPECT_EQ(monitor.snapshot->expiresAt, at(720));
}

TEST(TerminalAgentMonitor, observationsOfAForegroundAgent)
{
    TerminalAgentMonitor monitor;
    const Uuid run = Uuid::random();
    // State read from screen text has low confidence and lasts 15 seconds, against 120 for a bound
    // run.
    monitor.observe(Kind::claude, run, Source::foregroundProcess, approvalScreen, t0);
    ASSERT_TRUE(monitor.snapshot);
    EXPECT_EQ(monitor.snapshot->activity, Activity::blocked);
    EXPECT_EQ(monitor.snapshot->blockReason, TerminalAgentBlockReason::approval);
    EXPECT_EQ(monitor.snapshot->reason, Reason::screenApproval);
    EXPECT_EQ(monitor.snapshot->confidence, TerminalAgentConfidence::low);
    EXPECT_EQ(monitor.snapshot->source, Source::foregroundProcess);
    EXPECT_EQ(monitor.snapshot->expiresAt, at(15));
    EXPECT_EQ(monitor.snapshot->runID, run);
    const Uuid instance = monitor.snapshot->instanceID;

    // Same run id and kind, so the instance is kept. Without screen text the earlier block is
    // withdrawn, and confidence rises to medium because only the presence of the process is
    // claimed.
    monitor.observe(Kind::claude, run, Source::foregroundProcess, std::nullopt, at(5));
    EXPECT_EQ(monitor.snapshot->instanceID, instance);
    EXPECT_EQ(monitor.snapshot->activity, Activity::unknown);
    EXPECT_FALSE(monitor.snapshot->blockReason);
    EXPECT_EQ(monitor.snapshot->reason, Reason::foregroundDetected);
    EXPECT_EQ(monitor.snapshot->confidence, TerminalAgentConfidence::medium);

    monitor.foregroundLost(at(6));
    EXPECT_EQ(monitor.snapshot->reason, Reason::foregroundLost);
    EXPECT_FALSE(monitor.snapshot->expiresAt);
    const auto lost = monitor.snapshot;
    monitor.foregroundLost(at(7));
    EXPECT_EQ(monitor.snapshot, lost) << "not even updatedAt changes";

    // Same run id, other kind: a new run.
    monitor.observe(Kind::codex, run, Source::foregroundProcess, std::nullopt, at(8));
    EXPECT_NE(monitor.snapshot->instanceID, instance);
    EXPECT_EQ(monitor.snapshot->kind, Kind::codex);

    // A bound run ignores foreground loss.
    TerminalAgentMonitor bound;
    bound.bind(Kind::claude, std::nullopt, t0);
    const auto before = bound.snapshot;
    bound.foregroundLost(at(1));
    // Neither a different run id nor an approval screen disturbs a bound run when the source is
    // foregroundProcess. A different shellCommand can replace one, as
    // boundRunsFollowTheirShellCommand shows.
    bound.observe(Kind::claude, Uuid::random(), Source::foregroundProcess, approvalScreen, at(1));
    EXPECT_EQ(bound.snapshot, before);
}

TEST(TerminalAgentMonitor, commandEndsRetireObservedRuns)
{
    TerminalAgentMonitor monitor;
    const Uuid a = Uuid::random(), b = Uuid::random();
    monitor.observe(Kind::claude, a, Source::shellCommand, std::nullopt, t0);
    monitor.endObservedRun(a, at(1));
    EXPECT_EQ(monitor.snapshot->activity, Activity::exited);
    EXPECT_EQ(monitor.snapshot->reason, Reason::commandEnded);
    // The end of a command says nothing about success, so the result is unknown rather than
    // completed.
    EXPECT_EQ(monitor.snapshot->lastResult, TerminalAgentResult::unknown);
    const auto ended = monitor.snapshot;
    monitor.observe(Kind::claude, a, Source::shellCommand, std::nullopt, at(2));
    EXPECT_EQ(monitor.snapshot, ended) << "observations of a retired run are ignored";

    monitor.observe(Kind::claude, b, Source::shellCommand, std::nullopt, at(3));
    EXPECT_EQ(monitor.snapshot->runID, b);
    // Retiring b overwrites the remembered a, so the next observation of a starts a run again.
    monitor.endObservedRun(b, at(4));
    monitor.observe(Kind::claude, a, Source::foregroundProcess, std::nullopt, at(5));
    EXPECT_EQ(monitor.snapshot->runID, a) << "only the last retired run is remembered";
    EXPECT_EQ(monitor.snapshot->activity, Activity::unknown);

    // An ended run with the same id and kind is not revived by observation.
    TerminalAgentMonitor exited;
    exited.observe(Kind::codex, a, Source::foregroundProcess, std::nullopt, t0);
    exited.exit(at(1));
    const auto done = exited.snapshot;
    exited.observe(Kind::codex, a, Source::foregroundProcess, std::nullopt, at(2));
    EXPECT_EQ(exited.snapshot, done);
}

TEST(TerminalAgentMonitor, boundRunsFollowTheirShellCommand)
{
    // Bound without a command: the first shell command of the same kind is adopted.
    TerminalAgentMonitor monitor;
    const auto grant = monitor.bind(Kind::claude, std::nullopt, t0);
    const Uuid command = Uuid::random();
    const auto before = monitor.snapshot;
    // The snapshot does not show that the command was adopted. It becomes visible only when the
    // end of this same command ends the run below.
    monitor.observe(Kind::claude, command, Source::shellCommand, std::nullopt, at(1));
    EXPECT_EQ(monitor.snapshot, before);
    monitor.endObservedRun(Uuid::random(), at(2));
    EXPECT_EQ(monitor.snapshot, before) << "another command's end is not the bound agent's";
    monitor.endObservedRun(command, at(3));
    EXPECT_EQ(monitor.snapshot->activity, Activity::exited);
    EXPECT_EQ(monitor.snapshot->reason, Reason::commandEnded);
    EXPECT_EQ(attempt(monitor, reportFor(grant, 1, Activity::working), at(4)), Error::invalidCapability);

    // Bound to a command: another shell command ends the run and starts an observed one.
    TerminalAgentMonitor replaced;
    const Uuid carrier = Uuid::random(), other = Uuid::random();
    const auto bound = replaced.bind(Kind::codex, carrier, t0);
    // Seeing the command the run was bound to confirms it, so the run stays as bind left it.
    replaced.observe(Kind::codex, carrier, Source::shellCommand, std::nullopt, at(1));
    EXPECT_EQ(replaced.snapshot->reason, Reason::bound);
    replaced.observe(Kind::claude, other, Source::shellCommand, std::nullopt, at(2));
    EXPECT_EQ(replaced.snapshot->runID, other);
    EXPECT_EQ(replaced.snapshot->source, Source::shellCommand);
    EXPECT_EQ(replaced.snapshot->reason, Reason::foregroundDetected);
    // The replaced run's grant dies with it, although its report would otherwise be well formed.
    EXPECT_EQ(attempt(replaced, reportFor(bound, 1, Activity::idle), at(3)), Error::invalidCapability);

    // A bound run that reported exited keeps its command; that command's end then retires nothing.
    TerminalAgentMonitor reportedExit;
    const auto g = reportedExit.bind(Kind::claude, carrier, t0);
    reportedExit.report(reportFor(g, 1, Activity::exited), at(1));
    // The bound run has already ended, so this observation may start a new observed run, even
    // though its id is that of the old run's command.
    reportedExit.observe(Kind::claude, carrier, Source::foregroundProcess, std::nullopt, at(2));
    EXPECT_EQ(reportedExit.snapshot->runID, carrier);
    reportedExit.endObservedRun(carrier, at(3));
    EXPECT_EQ(reportedExit.snapshot->reason, Reason::commandEnded);
    reportedExit.observe(Kind::codex, carrier, Source::foregroundProcess, std::nullopt, at(4));
    EXPECT_EQ(reportedExit.snapshot->kind, Kind::codex) << "not retired, so another kind starts a new run";
    EXPECT_EQ(reportedExit.snapshot->activity, Activity::unknown);
}

TEST(TerminalAgentMonitor, closedMonitorsRefuseUntilReopened)
{
    TerminalAgentMonitor empty;
    // The third argument closes the monitor. It takes effect even when there is no run, and no
    // snapshot is made up for it.
    empty.exit(t0, Reason::processExited, true);
    EXPECT_FALSE(empty.snapshot);
    TerminalAgentReport report;
    EXPECT_EQ(attempt(empty, report, t0), Error::invalidCapability);
    EXPECT_THROW(empty.bind(Kind::claude, std::nullopt, t0), Failure<Error>);
    // EXPECT_THROW checks only the exception type, so bind is called again to read the error code.
    // A closed monitor answers unavailable, whereas a report to it gets invalidCapability.
    try {
        empty.bind(Kind::claude, std::nullopt, t0);
    } catch (const Failure<Error>& f) {
        EXPECT_EQ(f.error, Error::unavailable);
    }
    empty.observe(Kind::claude, Uuid::random(), Source::foregroundProcess, std::nullopt, t0);
    EXPECT_FALSE(empty.snapshot);

    // A closed monitor's observed run still ends with its command, and the monitor stays closed.
    TerminalAgentMonitor observed;
    const Uuid run = Uuid::random();
    observed.observe(Kind::claude, run, Source::shellCommand, std::nullopt, t0);
    observed.exit(at(1), Reason::processExited, true);
    EXPECT_EQ(observed.snapshot->reason, Reason::processExited);
    // Ending the command must not reopen the monitor, so the bind that follows still throws.
    observed.endObservedRun(run, at(2));
    EXPECT_THROW(observed.bind(Kind::claude, std::nullopt, at(3)), Failure<Error>);

    // An exit without close opens it again.
    empty.exit(at(4));
    EXPECT_NO_THROW(empty.bind(Kind::claude, std::nullopt, at(5)));
    // Exit of a live bound run.
    empty.exit(at(6));
    EXPECT_EQ(empty.snapshot->activity, Activity::exited);
    // No reason was passed to exit, so this is its default. The source stays integration, since
    // ending a run does not change where it came from.
    EXPECT_EQ(empty.snapshot->reason, Reason::processExited);
    EXPECT_EQ(empty.snapshot->lastResult, TerminalAgentResult::unknown);
    EXPECT_EQ(empty.snapshot->source, Source::integration);
}
