/*
 * Checks how failed command blocks become a severity, a category, a score, a suggested action and
 * a text report. The ranking tests call the rules directly with hand-made inputs, the action tests
 * feed such inputs to the catalog and its JSON form, and the later tests run whole blocks through
 * CommandBlockDiagnostics::make and SessionCommandStats::make. The helpers at the top place blocks
 * around one fixed time, which makes durations, windows and the choice of the newest failure
 * exact. Tests share no mutable state, so they can run in any order.
 */
#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/model/L10n.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace rank = corvane::CommandDiagnosticRanking;
using Cat = CommandDiagnosticCategory;
using Conf = CommandDiagnosticConfidence;
using Sev = CommandDiagnosticSeverity;
using F = CommandDiagnosticPriorityFactor;

namespace {

// A multiple of 60, so the time has no seconds part; the report test relies on this when it
// expects ":00Z". Whole and half seconds around it are exact in a double, so the durations do not
// suffer from rounding.
constexpr double t0 = 1'800'000'000.0;

// The start lies 1.5 seconds before the end, so a block lasts 1500 ms wherever it is placed;
// endedAfterSeconds decides which block is the newest. The default exit code of 1 makes the block
// a failure. Pass 0 for a success and nullopt for a block without a code.
TerminalCommandBlock block(std::string command, std::string tail, double endedAfterSeconds,
                           std::optional<std::int32_t> exitCode = 1)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = std::move(command);
    b.workingDirectory = "/srv/app";
    b.startedAt = Date::fromUnixSeconds(t0 + endedAfterSeconds - 1.5);
    b.endedAt = Date::fromUnixSeconds(t0 + endedAfterSeconds);
    b.exitCode = exitCode;
    b.outputTail = std::move(tail);
    return b;
}

// A block whose stored output summary names its error line.
TerminalCommandBlock withErrorLine(TerminalCommandBlock b, const std::string& line)
{
    TerminalOutputSummary summary;
    summary.errorLine = line;
    b.outputSummary = summary;
    return b;
}

// Three equal failures that end at t0, t0 + 1 and t0 + 2 seconds: the same command with the same
// error line is what makes them a repetition. Block ids are random, so two calls give different
// ids.
std::optional<RepeatedFailureDiagnostic> someRepetition()
{
    std::vector<TerminalCommandBlock> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(block("make", "error: build failed", i));
    return RepeatedFailureDiagnostic::analyze(blocks, false);
}

} // namespace

TEST(DiagnosticRanking, severityAndCategoryRules)
{
    const auto repeated = someRepetition();
    ASSERT_TRUE(repeated);
    // The rows pin which rule wins. With no failures the result is none, even with a matching line
    // and a repetition. A specific cause such as a port or a permission beats the command's own
    // name. "  Git push  " counts as git despite blanks and case, with the evidence left as typed,
    // but "gitk" does not. In the segmentation fault row the severity stays critical although the
    // category is repeated, and the evidence comes from the repetition and not from the row's own
    // line.
    const struct {
        std::int64_t failed;
        std::optional<std::string> command;
        std::optional<std::string> diagnostic;
        bool repeated;
        Sev severity;
        Cat category;
        Conf confidence;
        std::optional<std::string> evidence;
    } cases[] = {
        {0, "git push", "Permission denied", true, Sev::none, Cat::none, Conf::none, std::nullopt},
        {1, "npm start", "Error: listen EADDRINUSE :::3000", false, Sev::failed, Cat::portConflict, Conf::high,
         "Error: listen EADDRINUSE :::3000"},
        {1, "x", "bind: Address already in use", false, Sev::failed, Cat::portConflict, Conf::high,
         "bind: Address already in use"},
        {1, "x", "port already allocated", false, Sev::failed, Cat::portConflict, Conf::high, "port already allocated"},
        {1, "x", "listen tcp :80: bind", false, Sev::failed, Cat::portConflict, Conf::high, "listen tcp :80: bind"},
        {1, "cat f", "cat: f: PERMISSION DENIED", false, Sev::critical, Cat::permission, Conf::high,
         "cat: f: PERMISSION DENIED"},
        {1, "foo", "bash: foo: command not found", false, Sev::failed, Cat::missingCommand, Conf::high,
         "bash: foo: command not found"},
        {1, "cat f", "cat: f: No such file or directory", false, Sev::failed, Cat::missingFile, Conf::high,
         "cat: f: No such file or directory"},
        {1, "x", "fatal: path not found", false, Sev::critical, Cat::missingFile, Conf::high, "fatal: path not found"},
        {1, "x", "error: cannot find module", false, Sev::failed, Cat::missingFile, Conf::high,
         "error: cannot find module"},
        {1, "  Git push  ", "error: rejected", false, Sev::failed, Cat::git, Conf::medium, "  Git push  "},
        {1, "git", std::nullopt, false, Sev::failed, Cat::git, Conf::medium, "git"},
        {1, "gitk", "error: rejected", false, Sev::failed, Cat::generic, Conf::low, "error: rejected"},
        {1, "make", "fatal: bad object", false, Sev::critical, Cat::git, Conf::medium, "fatal: bad object"},
        {3, "make", "error: build failed", true, Sev::repeated, Cat::repeated, Conf::medium, "error: build failed"},
        {1, "make", "thread main panicked", false, Sev::critical, Cat::generic, Conf::low, "thread main panicked"},
        {1, "make", "Segmentation fault (core dumped)", true, Sev::critical, Cat::repeated, Conf::medium,
         "error: build failed"},
        {1, "make", std::nullopt, false, Sev::failed, Cat::generic, Conf::low, "make"},
        {1, std::nullopt, std::nullopt, false, Sev::failed, Cat::generic, Conf::low, std::nullopt},
    };
    for (const auto& c : cases) {
        // Rows without the flag pass an empty optional, so the repetition cannot influence their
        // result.
        const auto r = c.repeated ? repeated : std::nullopt;
        // Names the row when a check fails. The three rows without a diagnostic share one label,
        // so the command has to be told from the expected values.
        const auto label = c.diagnostic.value_or("<none>");
        EXPECT_EQ(rank::diagnosticSeverity(c.failed, c.diagnostic, r), c.severity) << label;
        const auto category = rank::diagnosticCategory(c.failed, c.command, c.diagnostic, r);
        EXPECT_EQ(category.category, c.category) << label;
        EXPECT_EQ(category.confidence, c.confidence) << label;
        EXPECT_EQ(category.evidence, c.evidence) << label;
    }
}

// The lists are compared as vectors, so the order counts too: the failure itself, then severity,
// category and confidence, then the factors that depend on counts. One failure gives no
// multiple_failures, two do, and repeated_failure_count needs a repetition to be passed in.
TEST(DiagnosticRanking, priorityFactors)
{
    EXPECT_TRUE(rank::diagnosticPriorityFactors(0, Sev::failed, Cat::generic, Conf::low, std::nullopt).empty());
    EXPECT_EQ(rank::diagnosticPriorityFactors(1, Sev::failed, Cat::generic, Conf::low, std::nullopt),
              (std::vector<F>{F::failedCommand, F::failedSeverity, F::genericCategory, F::lowConfidenceCategory}));
    EXPECT_EQ(rank::diagnosticPriorityFactors(3, Sev::repeated, Cat::repeated, Conf::medium, someRepetition()),
              (std::vector<F>{F::failedCommand, F::repeatedSeverity, F::repeatedCategory, F::mediumConfidenceCategory,
                              F::multipleFailures, F::repeatedFailureCount}));
    EXPECT_EQ(rank::diagnosticPriorityFactors(2, Sev::critical, Cat::portConflict, Conf::high, std::nullopt),
              (std::vector<F>{F::failedCommand, F::criticalSeverity, F::portConflictCategory, F::highConfidenceCategory,
                              F::multipleFailures}));
    EXPECT_EQ(fromString<CommandDiagnosticCategory>("port_conflict"), Cat::portConflict);
    // Names are matched exactly, including case.
    EXPECT_EQ(fromString<CommandDiagnosticCategory>("Port_conflict"), std::nullopt);
    EXPECT_EQ(fromString<CommandDiagnosticPriorityFactor>("repeated_failure_count"), F::repeatedFailureCount);
    // "repeated" is the text of a severity but not of a factor, so the factor's parser has to
    // refuse it.
    EXPECT_EQ(fromString<CommandDiagnosticPriorityFactor>("repeated"), std::nullopt);
}

TEST(DiagnosticActions, catalogEntriesByCategory)
{
    // One row for each category that has an action. The repeated and generic rows share their
    // command text but differ in id and retry condition.
    const struct {
        Cat category;
        CommandDiagnosticActionID id;
        std::string command;
        CommandDiagnosticActionRetryCondition retry;
    } cases[] = {
        {Cat::portConflict, CommandDiagnosticActionID::listListeningPorts, "lsof -nP -iTCP -sTCP:LISTEN",
         CommandDiagnosticActionRetryCondition::portConflictResolvedOrOwnerKnown},
        {Cat::permission, CommandDiagnosticActionID::inspectPermissions, "pwd && id && ls -ld .",
         CommandDiagnosticActionRetryCondition::permissionsVerified},
        {Cat::missingFile, CommandDiagnosticActionID::inspectDirectory, "pwd && ls -la",
         CommandDiagnosticActionRetryCondition::fileOrDirectoryVerified},
        {Cat::missingCommand, CommandDiagnosticActionID::inspectPath, "echo \"$PATH\"",
         CommandDiagnosticActionRetryCondition::commandAvailableOnPath},
        {Cat::git, CommandDiagnosticActionID::inspectGitState, "git status --short --branch",
         CommandDiagnosticActionRetryCondition::gitStateReviewed},
        {Cat::repeated, CommandDiagnosticActionID::inspectRepeatContext,
         "pwd && git status --short --branch 2>/dev/null || true",
         CommandDiagnosticActionRetryCondition::contextChangedOrFirstFailureInspected},
        {Cat::generic, CommandDiagnosticActionID::inspectLocalContext,
         "pwd && git status --short --branch 2>/dev/null || true",
         CommandDiagnosticActionRetryCondition::localContextCaptured},
    };
    for (const auto& c : cases) {
        // The score and the single factor are arbitrary values that the rules would not produce
        // together. Getting them back below shows that the action carries the caller's ranking and
        // does not work out its own.
        const auto action = CommandDiagnosticAction::suggested({.failedCount = 2,
                                                                .category = c.category,
                                                                .categoryConfidence = Conf::medium,
                                                                .priorityScore = 57,
                                                                .priorityFactors = {F::failedCommand}});
        // Stops the test here if there is no action, since the checks below dereference it.
        ASSERT_TRUE(action) << toString(c.category);
        EXPECT_EQ(action->id, c.id);
        EXPECT_EQ(action->command, c.command);
        EXPECT_EQ(action->retryCondition, c.retry);
        EXPECT_EQ(action->sourceCategory, c.category);
        EXPECT_EQ(action->confidence, Conf::medium);
        EXPECT_EQ(action->priorityScore, 57);
        EXPECT_EQ(action->priorityFactors, std::vector<F>{F::failedCommand});
        // These three hold for every category in the table: the command only reads, it is staged
        // and not run, and the user has to confirm it. A new catalog entry that breaks one of them
        // fails here once it has a row.
        EXPECT_TRUE(action->requiresConfirmation);
        EXPECT_EQ(action->safety, CommandDiagnosticActionSafety::readOnly);
        EXPECT_EQ(action->executionMode, CommandDiagnosticActionExecutionMode::stageOnly);
        // The two fields have different enum types, so they are compared by their text.
        EXPECT_EQ(toString(action->executionTarget), toString(action->resultValidityScope));
        // Each of these six lists has exactly two entries in every category; adding a third to one
        // entry means changing this check.
        for (const auto* list : {&action->expectedSignals, &action->preflightChecks, &action->automationGuardrails,
                                 &action->userDecisionPoints, &action->completionCriteria, &action->fallbackNextSteps})
            EXPECT_EQ(list->size(), 2u) << toString(c.category);
    }
    // Either condition alone is enough to give no action: no failures despite a category, or three
    // failures without a category.
    EXPECT_FALSE(CommandDiagnosticAction::suggested({.failedCount = 0, .category = Cat::git}));
    EXPECT_FALSE(CommandDiagnosticAction::suggested({.failedCount = 3, .category = Cat::none}));

    // These two entries run the same command, so the result's kind, reuse key and sensitive fields
    // agree. The last three checks make sure that scope, confirmation reasons and caveats were
    // written for each and not copied from the other.
    const auto repeat = *CommandDiagnosticAction::suggested({.failedCount = 1, .category = Cat::repeated});
    const auto generic = *CommandDiagnosticAction::suggested({.failedCount = 1, .category = Cat::generic});
    EXPECT_EQ(repeat.expectedResultKind, generic.expectedResultKind);
    EXPECT_EQ(repeat.resultReuseKeyFields, generic.resultReuseKeyFields);
    EXPECT_EQ(repeat.sensitiveResultFields, generic.sensitiveResultFields);
    EXPECT_NE(repeat.actionScope, generic.actionScope);
    EXPECT_NE(repeat.confirmationReasons, generic.confirmationReasons);
    EXPECT_NE(repeat.resultCaveats, generic.resultCaveats);
}

TEST(DiagnosticActions, evidenceAnchors)
{
    using A = CommandDiagnosticEvidenceAnchor;
    // An anchor is listed only for an input that is set. Here these are the id, the command and
    // the category evidence; the missing output line and repetition leave no entry.
    const auto noLine = CommandDiagnosticAction::suggested({.failedCount = 1,
                                                            .latestFailedCommandID = Uuid::random(),
                                                            .latestFailedCommand = "make",
                                                            .category = Cat::generic,
                                                            .categoryEvidence = "make",
                                                            .categoryConfidence = Conf::low});
    EXPECT_EQ(noLine->evidenceAnchors,
              (std::vector<A>{A::latestFailedCommandID, A::latestFailedCommand, A::diagnosticCategoryEvidence}));

    auto repeated = someRepetition();
    // Clears the optional id to show that a repetition without it still gives its own anchor, but
    // not the one for the retry pause decision. The second half of the test keeps the id and
    // expects both.
    repeated->retryPauseDecisionAnchorCommandID.reset();
    // The repetition is passed as a pointer into the local optional, so that optional has to
    // outlive the call.
    const auto withRepeat = CommandDiagnosticAction::suggested({.failedCount = 3,
                                                                .recentFailureOutputTailLineText = "x",
                                                                .repeatedFailureDiagnostic = &*repeated,
                                                                .category = Cat::repeated});
    EXPECT_EQ(withRepeat->evidenceAnchors,
              (std::vector<A>{A::recentFailureOutputTailLine, A::repeatedFailureDiagnostic}));
    const auto anchored = someRepetition();
    const auto withAnchor = CommandDiagnosticAction::suggested(
        {.failedCount = 3, .repeatedFailureDiagnostic = &*anchored, .category = Cat::repeated});
    EXPECT_EQ(withAnchor->evidenceAnchors,
              (std::vector<A>{A::repeatedFailureDiagnostic, A::retryPauseDecisionAnchorCommandID}));
}

TEST(DiagnosticActions, jsonFormAndEquality)
{
    const auto action = *CommandDiagnosticAction::suggested({.failedCount = 1,
                                                             .latestFailedCommand = "make",
                                                             .category = Cat::portConflict,
                                                             .categoryConfidence = Conf::high});
    const Json json = action.toJson();
    // The count catches what the round trip below cannot: a key that is written but not read back
    // would go unnoticed there, because unknown keys are ignored. Update it when a field is added
    // or removed.
    EXPECT_EQ(json.size(), 40u);
    EXPECT_EQ(json.at("safety"), "read_only");
    EXPECT_EQ(json.at("executionMode"), "stage_only");
    EXPECT_EQ(json.at("executionTarget"), "current_terminal_network_namespace");
    EXPECT_EQ(json.at("evidenceAnchors"), Json::array({"latest_failed_command"}));
    EXPECT_EQ(CommandDiagnosticAction::fromJson(json), action);

    // An unknown key is skipped and does not fail the decoding, so JSON with additional fields can
    // still be read.
    Json extra = json;
    extra["somethingElse"] = 1;
    EXPECT_EQ(CommandDiagnosticAction::fromJson(extra), action);

    // Empty lists are written and read back.
    auto empty = action;
    empty.priorityFactors.clear();
    empty.expectedSignals.clear();
    empty.confirmationReasons.clear();
    EXPECT_EQ(empty.toJson().at("expectedSignals"), Json::array());
    EXPECT_EQ(CommandDiagnosticAction::fromJson(empty.toJson()), empty);

    // Each row spoils one key of a valid object. A null value here means that the key is erased,
    // so the first row tests a missing key and not a null. The others cover wrong types, unknown
    // names, a name in the wrong case and a list in which only the second entry is bad.
    const struct {
        std::string key;
        Json value;
    } bad[] = {
        {"requiresConfirmation", nullptr},
        {"priorityScore", "57"},
        {"safety", "mutating"},
        {"executionMode", "run_now"},
        {"resultPrivacyLevel", "Low"},
        {"evidenceAnchors", {"latest_failed_command", "x"}},
        {"title", 3},
    };
    for (const auto& b : bad) {
        Json broken = json;
        if (b.value.is_null())
            broken.erase(b.key);
        else
            broken[b.key] = b.value;
        try {
            (void)CommandDiagnosticAction::fromJson(broken);
            // Reached only when decoding succeeds. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << b.key << " accepted";
        } catch (const JsonDecodeError& e) {
            // Only the start is compared, so the error may add to the key, for example to point at
            // an entry within a list.
            EXPECT_EQ(e.key().substr(0, b.key.size()), b.key);
        }
    }
    // The counterpart to "Low" in the table above: the same word in lower case is accepted, so it
    // was the case that made the other one fail.
    Json low = json;
    low["resultPrivacyLevel"] = "low";
    EXPECT_EQ(CommandDiagnosticAction::fromJson(low).resultPrivacyLevel, CommandDiagnosticActionPrivacyLevel::low);
    // The action is still a port conflict, yet git values are accepted for target and scope:
    // decoding checks each name against its enum and not against the category.
    Json git = json;
    git["executionTarget"] = "current_git_repository";
    git["resultValidityScope"] = "current_git_repository";
    const auto gitAction = CommandDiagnosticAction::fromJson(git);
    EXPECT_EQ(gitAction.executionTarget, CommandDiagnosticActionExecutionTarget::currentGitRepository);
    EXPECT_EQ(gitAction.resultValidityScope, CommandDiagnosticActionResultValidityScope::currentGitRepository);

    // Both copies hold the same two anchors and differ only in their order, which is enough to
    // make the actions unequal.
    auto reordered = action;
    reordered.evidenceAnchors = {CommandDiagnosticEvidenceAnchor::diagnosticCategoryEvidence,
                                 CommandDiagnosticEvidenceAnchor::latestFailedCommand};
    auto ordered = reordered;
    std::reverse(ordered.evidenceAnchors.begin(), ordered.evidenceAnchors.end());
    EXPECT_NE(reordered, ordered);
    auto composed = action;
    auto decomposed = action;
    // The same word in two encodings: "é" as the single character U+00E9, and as "e" followed by
    // the combining accent U+0301. The bytes differ but the actions must be equal, so texts
    // compare by canonical equivalence.
    composed.title = "caf\xc3\xa9";
    decomposed.title = "cafe\xcc\x81";
    EXPECT_EQ(composed, decomposed);
}

// None of these lists holds a failure: no blocks at all, a success, a block still running, and one
// that ended without an exit code although its output has an error line. The result has to equal a
// default-constructed object, so a field that is filled in without a failure shows up here.
TEST(BlockDiagnostics, emptyAndUnfailedLists)
{
    auto running = block("make", "", 1);
    running.endedAt.reset();
    running.exitCode.reset();
    auto noCode = block("make", "error: x", 1, std::nullopt);
    for (const auto& blocks : {std::vector<TerminalCommandBlock>{},
                               std::vector<TerminalCommandBlock>{block("ls", "", 1, 0), running, noCode}}) {
        const auto d = CommandBlockDiagnostics::make(blocks, true);
        EXPECT_EQ(d, CommandBlockDiagnostics{});
        EXPECT_EQ(d.sessionDiagnosticsText(), std::nullopt);
    }
}

TEST(BlockDiagnostics, latestAndRecentFailures)
{
    // The latest failure has no diagnostic line; the recent fields come from an older one.
    auto older = withErrorLine(block("cat notes.txt", "cat: notes.txt: No such file or directory", 1),
                               "cat: notes.txt: No such file or directory");
    auto latest = block("false", "", 5);
    // An interrupted command with a nonzero code still counts as a failure, and its completion
    // source is passed on.
    latest.exitCode = 130;
    latest.completionSource = TerminalCommandCompletionSource::userInterrupt;
    // The success ends last, at 9 seconds, but takes no part: the failure count is 2 and the
    // latest failure is the one at 5 seconds.
    const auto d = CommandBlockDiagnostics::make({older, latest, block("ls", "", 9, 0)}, false);
    EXPECT_EQ(d.failedCommandCount, 2);
    EXPECT_EQ(d.latestFailedCommandID, latest.id);
    EXPECT_EQ(d.latestFailedCommand, "false");
    EXPECT_EQ(d.latestFailedExitCode, 130);
    EXPECT_EQ(d.latestFailedDurationMilliseconds, 1500);
    EXPECT_EQ(d.latestFailedCompletionSource, TerminalCommandCompletionSource::userInterrupt);
    EXPECT_EQ(d.latestFailedCommandRiskLevel, TerminalCommandRiskLevel::unknown);
    EXPECT_EQ(d.recentFailureCommandID, older.id);
    EXPECT_EQ(d.recentFailureDiagnostic, "cat: notes.txt: No such file or directory");
    // Lines of the output tail are numbered from 1.
    EXPECT_EQ(d.recentFailureOutputTailLineNumber, 1);
    EXPECT_EQ(d.suggestedNextInspection,
              "Inspect the latest failed command output: cat: notes.txt: No such file or directory");
    EXPECT_EQ(d.diagnosticCategory, Cat::missingFile);
    // failed 40 + missing file 6 + high 6 + 2 x 2 failures = 56
    EXPECT_EQ(d.diagnosticPriorityScore, 56);
    EXPECT_EQ(d.suggestedNextCommand, "pwd && ls -la");

    // Equal end times: the first in the input is the latest.
    auto a = block("a", "", 3);
    auto b = block("b", "", 3);
    EXPECT_EQ(CommandBlockDiagnostics::make({a, b}, false).latestFailedCommandID, a.id);

    // A blank command is present as the empty text.
    const auto blank = CommandBlockDiagnostics::make({block("   ", "", 1)}, false);
    EXPECT_EQ(blank.latestFailedCommand, "");
    // With no diagnostic line the suggestion falls back to the exit status and the command, and
    // the empty command leaves the blank after the colon at the end.
    EXPECT_EQ(blank.suggestedNextInspection, "Inspect the latest failed command exit status: ");
    EXPECT_EQ(blank.diagnosticCategory, Cat::generic);
}

TEST(BlockDiagnostics, scoresAndRepetition)
{
    // One missing command: 40 + 6 + 6 + 2 = 54.
    const auto one = CommandBlockDiagnostics::make(
        {withErrorLine(block("foo", "bash: foo: command not found", 1, 127), "bash: foo: command not found")}, false);
    EXPECT_EQ(one.diagnosticPriorityScore, 54);
    EXPECT_EQ(one.suggestedNextCommand, "echo \"$PATH\"");

    // Five port conflicts, critical through "fatal", four in a run: capped at 100.
    std::vector<TerminalCommandBlock> blocks{block("serve", "error: other", 0)};
    // These four share an error line and the first block has another, so five commands failed but
    // the repetition counts only four.
    for (int i = 1; i <= 4; ++i)
        blocks.push_back(block("serve", "fatal: listen tcp :8080: address already in use", i));
    const auto capped = CommandBlockDiagnostics::make(blocks, false);
    ASSERT_TRUE(capped.repeatedFailureDiagnostic);
    EXPECT_EQ(capped.repeatedFailureDiagnostic->count, 4);
    // Critical outranks repeated as the severity, and a port conflict outranks it as the category.
    // The repetition still shows in the suggested inspection, whose wording differs from that for
    // a single failure.
    EXPECT_EQ(capped.diagnosticSeverity, Sev::critical);
    EXPECT_EQ(capped.diagnosticCategory, Cat::portConflict);
    EXPECT_EQ(capped.diagnosticPriorityScore, 100);
    EXPECT_EQ(capped.suggestedNextInspection, "Inspect the repeated failure output before rerunning: "
                                              "fatal: listen tcp :8080: address already in use");

    // Redaction reaches every text taken from the blocks.
    const std::string secretLine = "error: auth failed password=hunter2secret";
    const auto redacted = CommandBlockDiagnostics::make({block("login", "x\n" + secretLine, 1)}, true);
    const auto text = *redacted.sessionDiagnosticsText();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(redacted.recentFailureOutputTailLineNumber, 2);
    EXPECT_EQ(redacted.recentFailureDiagnostic, RunbookSensitiveRedactor::redact(secretLine));
}

TEST(SessionDiagnosticsText, linesAndSeparators)
{
    // Lines are written only for fields that are set. A default object with just a score gives the
    // heading and one line, without a line for the failure count of zero or the category none.
    CommandBlockDiagnostics onlyScore;
    onlyScore.diagnosticPriorityScore = 7;
    EXPECT_EQ(onlyScore.sessionDiagnosticsText(), "Session diagnostics:\nDiagnostic priority score: 7");
    CommandBlockDiagnostics onlyCategory;
    onlyCategory.diagnosticCategory = Cat::git;
    EXPECT_EQ(onlyCategory.sessionDiagnosticsText(), "Session diagnostics:\nDiagnostic category: git");

    std::vector<TerminalCommandBlock> blocks;
    // The blocks end at t0, t0 + 2 and t0 + 4 seconds. The window checked below runs between the
    // first and the last end time and ignores that the first block started 1.5 seconds earlier.
    for (int i = 0; i < 3; ++i)
        blocks.push_back(block("make", "error: build failed", i * 2));
    const auto d = CommandBlockDiagnostics::make(blocks, false);
    const auto text = *d.sessionDiagnosticsText();
    // Asks for a line break on both sides, so a match is a whole line and not part of a longer
    // one. The first and the last line of the text cannot match and are checked with starts_with
    // and ends_with instead.
    const auto has = [&](const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(text.starts_with("Session diagnostics:\nFailed commands: 3\nDiagnostic priority score: 90\n"));
    EXPECT_TRUE(has("Diagnostic priority factors: failed_command; repeated_severity; repeated_category; "
                    "medium_confidence_category; multiple_failures; repeated_failure_count"));
    EXPECT_TRUE(has("Latest failed command id: " + blocks[2].id.toString()));
    EXPECT_TRUE(has("Latest failed duration: 1500 ms"));
    EXPECT_TRUE(has("Latest failed command risk reasons: unknown_effects"));
    EXPECT_TRUE(has("Repeated failure diagnostic: 3x error: build failed"));
    EXPECT_TRUE(has("Repeated failure command ids: " + blocks[0].id.toString() + "; " + blocks[1].id.toString() + "; "
                    + blocks[2].id.toString()));
    EXPECT_TRUE(has("Repeated failure window: " + Date::fromUnixSeconds(t0).iso8601() + " to "
                    + Date::fromUnixSeconds(t0 + 4).iso8601()));
    EXPECT_TRUE(Date::fromUnixSeconds(t0).iso8601().ends_with(":00Z"));
    EXPECT_TRUE(has("Repeated failure retry pause cooldown: 30000 ms"));
    EXPECT_TRUE(has("Repeated failure retry pause reasons: stable_context"));
    EXPECT_TRUE(has("Diagnostic severity: repeated"));
    EXPECT_TRUE(has("Suggested next command: pwd && git status --short --branch 2>/dev/null || true"));
    EXPECT_TRUE(has("Suggested next action preflight checks: Confirm whether anything meaningful changed since the "
                    "last failed attempt.; Prefer inspecting the first failure output if the command and context are "
                    "unchanged."));
    EXPECT_TRUE(text.ends_with("\nSuggested next action requires confirmation: true"));
    // The command appears once under "Suggested next command", and the action's own lines do not
    // repeat it.
    EXPECT_EQ(text.find("Suggested next action command"), std::string::npos);

    // Uppercase UUIDs and internet date-times.
    const auto idLine = text.find("Latest failed command id: ");
    // 26 is the length of the label searched for above, and 36 that of a UUID in text form with
    // its hyphens.
    const auto id = text.substr(idLine + 26, 36);
    EXPECT_EQ(id, blocks[2].id.toString());
    EXPECT_EQ(std::count_if(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'f'; }), 0);

    // The command id list stays even when empty.
    auto emptyIds = d;
    emptyIds.repeatedFailureDiagnostic->commandIDs.clear();
    EXPECT_NE(emptyIds.sessionDiagnosticsText()->find("\nRepeated failure command ids: \n"), std::string::npos);
}

TEST(SessionCommandStats, countsAndDurations)
{
    // The port count is the caller's number and is passed through, even with no commands.
    const auto none = SessionCommandStats::make({}, 4);
    EXPECT_EQ(none.commandCount, 0);
    EXPECT_EQ(none.portCount, 4);
    EXPECT_FALSE(none.longestDurationMilliseconds);
    EXPECT_FALSE(none.recentFailureDiagnostic);

    auto running = block("top", "", 1);
    running.endedAt.reset();
    running.exitCode.reset();
    // The same block given twice, with one id, counts as two: blocks are not merged by id.
    const auto onlyRunning = SessionCommandStats::make({running, running}, 0);
    EXPECT_EQ(onlyRunning.runningCount, 2);
    EXPECT_EQ(onlyRunning.commandCount, 2);
    EXPECT_FALSE(onlyRunning.longestDurationMilliseconds);

    auto instant = block("true", "", 1, 0);
    // A command that ends when it starts has a duration of 0, which is a value and not the same as
    // having none, as the running blocks above do.
    instant.startedAt = *instant.endedAt;
    EXPECT_EQ(SessionCommandStats::make({instant}, 0).longestDurationMilliseconds, 0);

    // The durations are 0 ms, 1500 ms and none for the running block, so the longest is 1500.
    // Unlike CommandBlockDiagnostics::make, this call takes no redaction flag, and the password
    // must be gone from the diagnostic all the same.
    const auto mixed = SessionCommandStats::make(
        {instant, block("x", "error: oops password=hunter2secret", 2), running}, 1);
    EXPECT_EQ(mixed.commandCount, 3);
    EXPECT_EQ(mixed.failureCount, 1);
    EXPECT_EQ(mixed.runningCount, 1);
    EXPECT_EQ(mixed.longestDurationMilliseconds, 1500);
    ASSERT_TRUE(mixed.recentFailureDiagnostic);
    EXPECT_EQ(mixed.recentFailureDiagnostic->find("hunter2"), std::string::npos);

    // The newest failure is the one named, also when older ones have the only diagnostic line.
    const auto older = block("make", "error: build failed", 3);
    // Turns a missing diagnostic into visible text, so a failed check shows "(none)" and not an
    // empty optional.
    const auto hint = [](const std::vector<TerminalCommandBlock>& blocks) {
        return SessionCommandStats::make(blocks, 0).recentFailureDiagnostic.value_or("(none)");
    };
    EXPECT_EQ(hint({older}), "error: build failed");
    // The newest failure, at 6 seconds, printed nothing, so the hint names its command and exit
    // code 3 and does not reach back to the older error line. Building the expected text through
    // L10n keeps the check independent of the wording.
    EXPECT_EQ(hint({older, block("false", "", 4), block("sleep 7; false", "", 6, 3)}),
              L10n::format("stats.recent_failure_status", {std::string("sleep 7; false"), std::int64_t{3}}));
    EXPECT_EQ(hint({block("false", "", 5), older}),
              L10n::format("stats.recent_failure_status", {std::string("false"), std::int64_t{1}}))
        << "the newest by end time, not by position";
    EXPECT_EQ(hint({block("false", "", 2), older, block("true", "", 9, 0)}), "error: build failed")
        << "a later success changes nothing";

    // Pairs on both sides of each change of unit. Fractions of a second are cut off and not
    // rounded, so 59999 gives 59 s and 61500 gives 1 min 1 s. Minutes are the largest unit, which
    // makes an hour 60 min 0 s, and a negative value is printed in milliseconds.
    for (const auto& [ms, text] : std::vector<std::pair<std::int64_t, std::string>>{{999, "999 ms"},
                                                                                    {1000, "1 s"},
                                                                                    {59999, "59 s"},
                                                                                    {60000, "1 min 0 s"},
                                                                                    {61500, "1 min 1 s"},
                                                                                    {3600000, "60 min 0 s"},
                                                                                    {-5, "-5 ms"}})
        EXPECT_EQ(formatCommandDuration(ms), text) << ms;
}
