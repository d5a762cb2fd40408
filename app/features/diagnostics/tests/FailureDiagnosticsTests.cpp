#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace fd = corvane::FailureDiagnostics;

namespace {

constexpr double t0 = 1'800'000'000.0;

TerminalCommandBlock failure(std::string command, std::string tail, double endedAfterSeconds,
                             std::optional<std::string> directory = "/srv/app", std::int32_t exitCode = 1)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = std::move(command);
    b.workingDirectory = std::move(directory);
    b.startedAt = Date::fromUnixSeconds(t0 + endedAfterSeconds - 0.25);
    b.endedAt = Date::fromUnixSeconds(t0 + endedAfterSeconds);
    b.exitCode = exitCode;
    b.outputTail = std::move(tail);
    return b;
}

TerminalCommandBlock success(double endedAfterSeconds)
{
    auto b = failure("true", "", endedAfterSeconds);
    b.exitCode = 0;
    return b;
}

// Failures of `command` ending at the given seconds, oldest first.
std::vector<TerminalCommandBlock> failuresAt(std::initializer_list<double> seconds,
                                             std::string tail = "error: build failed", std::string command = "make")
{
    std::vector<TerminalCommandBlock> blocks;
    for (const double s : seconds)
        blocks.push_back(failure(command, tail, s));
    return blocks;
}

} // namespace

TEST(FailureRecords, failedBlocksAndDiagnosticLines)
{
    auto running = failure("make", "error: x", 1);
    running.endedAt.reset();
    auto noCode = failure("make", "error: x", 1);
    noCode.exitCode.reset();
    EXPECT_FALSE(fd::isFailedBlock(success(1)));
    EXPECT_FALSE(fd::isFailedBlock(running));
    EXPECT_FALSE(fd::isFailedBlock(noCode));
    EXPECT_TRUE(fd::isFailedBlock(failure("sleep 9", "^C", 1, "/", 130)));

    // The stored summary comes first; the output tail only when it gives no line.
    auto stored = failure("make", "error: from the tail", 1);
    TerminalOutputSummary summary;
    summary.errorLine = "  error: stored  ";
    stored.outputSummary = summary;
    EXPECT_EQ(fd::failureDiagnosticLine(stored), "error: stored");
    stored.outputSummary = TerminalOutputSummary{};
    EXPECT_EQ(fd::failureDiagnosticLine(stored), "error: from the tail");

    EXPECT_FALSE(FailureDiagnosticRecord::make(failure("make", "all quiet here", 1), false));
    const auto record = FailureDiagnosticRecord::make(failure("make", "x\nerror: boom\n", 1, " \t "), false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->workingDirectory, std::nullopt);
    EXPECT_EQ(record->diagnostic, "error: boom");
    EXPECT_EQ(record->outputTailLineNumber, 2);
    auto other = *record;
    other.outputTailLineText = "different";
    EXPECT_NE(other, *record);
}

TEST(FailureRecords, outputTailLineLookup)
{
    const struct {
        std::string tail;
        std::string diagnostic;
        std::optional<std::pair<std::int64_t, std::string>> expected;
    } cases[] = {
        {"other\n\nerror: boom\n", "error: boom", std::pair<std::int64_t, std::string>{3, "error: boom"}},
        {"a\r\nerror: boom", "error: boom", std::pair<std::int64_t, std::string>{3, "error: boom"}},
        {"x\n  [make] error: boom (exit 2)  \n", "error: boom",
         std::pair<std::int64_t, std::string>{2, "[make] error: boom (exit 2)"}},
        {"x\nerror: boom\n", "cc: error: boom at line 4", std::pair<std::int64_t, std::string>{2, "error: boom"}},
        {"error: boom\n", "  ", std::nullopt},
        {"ERROR: BOOM\n", "error: boom", std::nullopt},
        {"", "error: boom", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fd::failureOutputTailLine(c.tail, c.diagnostic, false), c.expected) << c.tail;
}

TEST(FailureRecords, fingerprintsMakeVaryingPartsUniform)
{
    const auto fp = fd::failureFingerprint;
    EXPECT_EQ(fp("connect ECONNREFUSED 127.0.0.1:5432"), "connect econnrefused <num>.<num>:<num>");
    EXPECT_EQ(fp("connect ECONNREFUSED 127.0.0.1:5432"), fp("connect ECONNREFUSED 127.0.0.1:6543"));
    EXPECT_EQ(fp("open /Users/kim/src/a.txt: no such file"), fp("open /home/lee/work/a.txt: no such file"));
    EXPECT_EQ(fp("open /Users/kim/src/a.txt: no such file"), "open <path>: no such file");
    EXPECT_EQ(fp("see https://example.com/a/b?c=1 now"), "see <url> now");
    EXPECT_EQ(fp("mail kim@example.com failed"), "mail <email> failed");
    EXPECT_EQ(fp("at C:\\Users\\kim\\a.txt"), "at <path>");
    EXPECT_EQ(fp("commit 3f2a9c1d broke it"), "commit <hash> broke it");
    EXPECT_EQ(fp("segfault at 0xDEADBEEF"), "segfault at <hex>");
    EXPECT_EQ(fp("job 1234567 failed"), "job <hash> failed");
    EXPECT_EQ(fp("job 123456 failed"), "job <num> failed");
    EXPECT_EQ(fp("pi is 3.14"), "pi is <num>");
    EXPECT_EQ(fp("  a\t\tb\nc  "), "a b c");

    std::string longLine;
    for (int i = 0; i < 60; ++i)
        longLine += "ab\t";
    const auto cut = fp(longLine + std::string(120, 'z'));
    EXPECT_EQ(cut.size(), 180u);
    EXPECT_EQ(cut.find('\t'), std::string::npos);
    EXPECT_NE(cut.front(), ' ');

    // No secret ever reaches a fingerprint.
    const std::string secret = "Authorization: Bearer abcdefghijklmnopqrstuvwxyz0123456789";
    ASSERT_TRUE(RunbookSensitiveRedactor::containsSensitiveData(secret));
    EXPECT_EQ(fp(secret).find("abcdefghijklmnop"), std::string::npos);
}

TEST(FailureRecords, redactionKeepsTheLookupOnTheRawLine)
{
    const std::string line = "error: login failed password=hunter2secret";
    ASSERT_TRUE(RunbookSensitiveRedactor::containsSensitiveData(line));
    const auto block = failure("deploy --password=hunter2secret", "start\n" + line + "\n", 1, "/srv/app");
    const auto record = FailureDiagnosticRecord::make(block, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->diagnostic, RunbookSensitiveRedactor::redact(line));
    EXPECT_EQ(record->outputTailLineNumber, 2);
    EXPECT_EQ(record->outputTailLineText, RunbookSensitiveRedactor::redact(line));
    for (const auto& text : {record->diagnostic, record->fingerprint, *record->outputTailLineText})
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    const auto raw = FailureDiagnosticRecord::make(block, false);
    EXPECT_EQ(raw->diagnostic, line);
    EXPECT_EQ(raw->fingerprint, record->fingerprint);
}

TEST(RepeatedFailures, runsCadenceTrendAndPause)
{
    using Cad = RepeatedFailureCadence;
    using Trend = RepeatedFailureLatestIntervalTrend;
    using Sev = RepeatedFailureRetryPauseSeverity;
    using Why = RepeatedFailureRetryPauseReason;
    const struct {
        std::string name;
        std::vector<double> seconds;
        std::int64_t average;
        std::int64_t latest;
        Cad cadence;
        Trend trend;
        std::vector<Why> reasons;
        Sev severity;
    } cases[] = {
        {"2 s apart", {0, 2, 4}, 2000, 2000, Cad::rapidRetry, Trend::steady, {Why::stableContext}, Sev::advisory},
        {"0.5 s apart",
         {0, 0.5, 1},
         500,
         500,
         Cad::immediateRetry,
         Trend::steady,
         {Why::immediateRetry, Why::stableContext},
         Sev::strong},
        {"accelerating",
         {0, 60, 120, 125},
         41666,
         5000,
         Cad::spacedRetry,
         Trend::accelerating,
         {Why::acceleratingRetry, Why::stableContext},
         Sev::strong},
        {"slowing", {0, 1, 2, 10}, 3333, 8000, Cad::rapidRetry, Trend::slowing, {Why::stableContext}, Sev::advisory},
        {"average 1000",
         {0, 1, 2},
         1000,
         1000,
         Cad::immediateRetry,
         Trend::steady,
         {Why::immediateRetry, Why::stableContext},
         Sev::strong},
        {"average 1001", {0, 1, 2.0025}, 1001, 1002, Cad::rapidRetry, Trend::steady, {Why::stableContext}, Sev::advisory},
        {"average 30000", {0, 30, 60}, 30000, 30000, Cad::rapidRetry, Trend::steady, {Why::stableContext}, Sev::advisory},
        {"average 30001",
         {0, 30, 60.0025},
         30001,
         30002,
         Cad::spacedRetry,
         Trend::steady,
         {Why::stableContext},
         Sev::advisory},
        {"same millisecond",
         {5, 5, 5},
         0,
         0,
         Cad::immediateRetry,
         Trend::steady,
         {Why::immediateRetry, Why::stableContext},
         Sev::strong},
    };
    for (const auto& c : cases) {
        std::vector<TerminalCommandBlock> blocks;
        for (const double s : c.seconds)
            blocks.push_back(failure("make", "error: build failed", s));
        std::reverse(blocks.begin(), blocks.end()); // input order does not matter
        const auto d = RepeatedFailureDiagnostic::analyze(blocks, false);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->count, static_cast<std::int64_t>(c.seconds.size())) << c.name;
        EXPECT_EQ(d->averageIntervalMilliseconds, c.average) << c.name;
        EXPECT_EQ(d->latestIntervalMilliseconds, c.latest) << c.name;
        EXPECT_EQ(d->cadence, c.cadence) << c.name;
        EXPECT_EQ(d->latestIntervalTrend, c.trend) << c.name;
        EXPECT_EQ(d->retryPauseReasons, c.reasons) << c.name;
        EXPECT_EQ(d->retryPauseDecisionReasons, c.reasons) << c.name;
        EXPECT_EQ(d->retryPauseSeverity, c.severity) << c.name;
        EXPECT_TRUE(d->retryPauseRecommended) << c.name;
        EXPECT_EQ(d->matchKind, RepeatedFailureMatchKind::exact) << c.name;
        EXPECT_EQ(d->contextStability, RepeatedFailureContextStability::stable) << c.name;
    }

    // The advisory case in full.
    const auto blocks = failuresAt({0, 2, 4});
    const auto d = RepeatedFailureDiagnostic::analyze(blocks, false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->commandIDs, (std::vector<Uuid>{blocks[0].id, blocks[1].id, blocks[2].id}));
    EXPECT_EQ(d->durationMilliseconds, 4000);
    EXPECT_EQ(d->retryPauseDecision, RepeatedFailureRetryPauseDecision::inspectBeforeRetry);
    EXPECT_EQ(d->retryPauseDecisionConfidence, RepeatedFailureRetryPauseDecisionConfidence::medium);
    EXPECT_EQ(d->retryPauseCooldownMilliseconds, 30000);
    EXPECT_EQ(d->retryPauseUntil, Date::fromUnixSeconds(t0 + 34));
    EXPECT_EQ(d->retryPauseDecisionAnchorCommandID, blocks[2].id);
    using T = RepeatedFailureRetryPauseDecisionRefreshTrigger;
    EXPECT_EQ(d->retryPauseDecisionRefreshTriggers,
              (std::vector<T>{T::cooldownElapsed, T::newCommandResult, T::contextChanged}));
    EXPECT_EQ(d->firstCommandID, blocks[0].id);
    EXPECT_EQ(d->latestCommandID, blocks[2].id);
    EXPECT_EQ(d->uniqueCommands, std::vector<std::string>{"make"});
    EXPECT_EQ(d->uniqueWorkingDirectories, std::vector<std::string>{"/srv/app"});
    EXPECT_EQ(d->latestOutputTailLineNumber, 1);
    EXPECT_EQ(d->diagnostic, "error: build failed");

    const auto strong = RepeatedFailureDiagnostic::analyze(failuresAt({0, 0.5, 1}), false);
    EXPECT_EQ(strong->retryPauseCooldownMilliseconds, 120000);
    EXPECT_EQ(strong->retryPauseDecision, RepeatedFailureRetryPauseDecision::waitBeforeRetry);
    EXPECT_EQ(strong->retryPauseDecisionConfidence, RepeatedFailureRetryPauseDecisionConfidence::high);
}

TEST(RepeatedFailures, whatEndsOrKeepsARun)
{
    EXPECT_FALSE(RepeatedFailureDiagnostic::analyze({}, false));
    EXPECT_FALSE(RepeatedFailureDiagnostic::analyze(failuresAt({0, 2}), false)) << "two are not a run";

    auto interrupted = failuresAt({0, 1});
    interrupted.push_back(success(2));
    for (auto& b : failuresAt({3, 4}))
        interrupted.push_back(b);
    EXPECT_FALSE(RepeatedFailureDiagnostic::analyze(interrupted, false)) << "a success ends the run";

    auto newestSucceeded = failuresAt({0, 1, 2, 3});
    newestSucceeded.push_back(success(4));
    EXPECT_FALSE(RepeatedFailureDiagnostic::analyze(newestSucceeded, false));

    auto stillRunning = failuresAt({0, 1, 2});
    auto running = failure("make", "", 9);
    running.endedAt.reset();
    running.exitCode.reset();
    stillRunning.push_back(running);
    const auto withRunning = RepeatedFailureDiagnostic::analyze(stillRunning, false);
    ASSERT_TRUE(withRunning);
    EXPECT_EQ(withRunning->count, 3);

    auto otherKind = failuresAt({0, 1, 2});
    otherKind.push_back(failure("make", "error: disk full", 3));
    EXPECT_FALSE(RepeatedFailureDiagnostic::analyze(otherKind, false)) << "a different failure starts a new run";

    // Lines that differ only in a port share a fingerprint.
    std::vector<TerminalCommandBlock> ports;
    for (int i = 0; i < 3; ++i)
        ports.push_back(failure("psql", "error: connect 10.0.0.1:" + std::to_string(5000 + i), i));
    const auto normalized = RepeatedFailureDiagnostic::analyze(ports, false);
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->matchKind, RepeatedFailureMatchKind::normalized);

    // Two commands, spaced and steady: no pause.
    auto changed = failuresAt({0, 40, 80}, "error: build failed");
    changed[1].command = "make -j8";
    const auto spaced = RepeatedFailureDiagnostic::analyze(changed, false);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->uniqueCommands, (std::vector<std::string>{"make", "make -j8"}));
    EXPECT_EQ(spaced->contextChangeReasons,
              std::vector<RepeatedFailureContextChangeReason>{RepeatedFailureContextChangeReason::commandChanged});
    EXPECT_EQ(spaced->contextStability, RepeatedFailureContextStability::commandChanged);
    EXPECT_TRUE(spaced->contextChanged);
    EXPECT_EQ(spaced->retryPauseSeverity, RepeatedFailureRetryPauseSeverity::none);
    EXPECT_TRUE(spaced->retryPauseDecisionRefreshTriggers.empty());
    EXPECT_FALSE(spaced->retryPauseDecisionAnchorCommandID);
    EXPECT_FALSE(spaced->retryPauseUntil);
    EXPECT_FALSE(spaced->retryPauseRecommended);
    EXPECT_EQ(spaced->retryPauseCooldownMilliseconds, 0);

    // Blocks without a directory, or with one only, are no directory change.
    auto dirs = failuresAt({0, 1, 2});
    dirs[0].workingDirectory.reset();
    dirs[1].workingDirectory = "  ";
    EXPECT_EQ(RepeatedFailureDiagnostic::analyze(dirs, false)->contextStability,
              RepeatedFailureContextStability::stable);
    dirs[0].workingDirectory = "/other";
    dirs[0].command = "make all";
    EXPECT_EQ(RepeatedFailureDiagnostic::analyze(dirs, false)->contextStability,
              RepeatedFailureContextStability::commandAndWorkingDirectoryChanged);
}

TEST(RepeatedFailures, redactionOfCommands)
{
    const auto blocks = failuresAt({0, 1, 2}, "error: denied",
                                   "deploy --token=ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    const auto redacted = RepeatedFailureDiagnostic::analyze(blocks, true);
    const auto raw = RepeatedFailureDiagnostic::analyze(blocks, false);
    ASSERT_TRUE(redacted && raw);
    for (const auto& text : {redacted->firstCommand, redacted->latestCommand, redacted->uniqueCommands.at(0)})
        EXPECT_EQ(text.find("ghp_abcdef"), std::string::npos) << text;
    EXPECT_NE(raw->latestCommand.find("ghp_abcdef"), std::string::npos);
    EXPECT_EQ(raw->fingerprint, redacted->fingerprint);
}
