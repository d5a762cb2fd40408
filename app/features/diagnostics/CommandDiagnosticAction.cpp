#include "app/features/diagnostics/CommandDiagnosticAction.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace CommandDiagnosticRanking {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string lowered(const std::optional<std::string>& text)
{
    return text ? text::lowercased(text::repairedUtf8(*text)) : std::string();
}

} // namespace

CommandDiagnosticSeverity diagnosticSeverity(std::int64_t failedCount, const std::optional<std::string>& diagnostic,
                                             const std::optional<RepeatedFailureDiagnostic>& repeated)
{
    if (failedCount == 0)
        return CommandDiagnosticSeverity::none;
    const auto d = lowered(diagnostic);
    for (const auto word : {"fatal", "panic", "segmentation fault", "permission denied"}) {
        if (contains(d, word))
            return CommandDiagnosticSeverity::critical;
    }
    return repeated ? CommandDiagnosticSeverity::repeated : CommandDiagnosticSeverity::failed;
}

Category diagnosticCategory(std::int64_t failedCount, const std::optional<std::string>& command,
                            const std::optional<std::string>& diagnostic,
                            const std::optional<RepeatedFailureDiagnostic>& repeated)
{
    using C = CommandDiagnosticCategory;
    using Conf = CommandDiagnosticConfidence;
    if (failedCount == 0)
        return {};
    const auto d = lowered(diagnostic);
    const auto c = command ? text::lowercased(FailureDiagnostics::trimmedText(text::repairedUtf8(*command)))
                           : std::string();
    const struct {
        std::string_view text;
        C category;
    } lineRules[] = {
        {"address already in use", C::portConflict},
        {"eaddrinuse", C::portConflict},
        {"port already", C::portConflict},
        {"listen tcp", C::portConflict},
        {"permission denied", C::permission},
        {"command not found", C::missingCommand},
        {"no such file", C::missingFile},
        {"not found", C::missingFile},
        {"cannot find", C::missingFile},
    };
    for (const auto& rule : lineRules) {
        if (contains(d, rule.text))
            return {rule.category, diagnostic, Conf::high};
    }
    if (c == "git" || c.starts_with("git "))
        return {C::git, command, Conf::medium};
    if (contains(d, "fatal:"))
        return {C::git, diagnostic, Conf::medium};
    if (repeated)
        return {C::repeated, repeated->diagnostic, Conf::medium};
    return {C::generic, diagnostic ? diagnostic : command, Conf::low};
}

std::vector<CommandDiagnosticPriorityFactor>
diagnosticPriorityFactors(std::int64_t failedCount, CommandDiagnosticSeverity severity,
                          CommandDiagnosticCategory category, CommandDiagnosticConfidence confidence,
                          const std::optional<RepeatedFailureDiagnostic>& repeated)
{
    using F = CommandDiagnosticPriorityFactor;
    if (failedCount == 0)
        return {};
    std::vector<F> factors{F::failedCommand};
    switch (severity) {
    case CommandDiagnosticSeverity::none: break;
    case CommandDiagnosticSeverity::failed: factors.push_back(F::failedSeverity); break;
    case CommandDiagnosticSeverity::repeated: factors.push_back(F::repeatedSeverity); break;
    case CommandDiagnosticSeverity::critical: factors.push_back(F::criticalSeverity); break;
    }
    switch (category) {
    case CommandDiagnosticCategory::none: break;
    case CommandDiagnosticCategory::portConflict: factors.push_back(F::portConflictCategory); break;
    case CommandDiagnosticCategory::permission: factors.push_back(F::permissionCategory); break;
    case CommandDiagnosticCategory::missingFile: factors.push_back(F::missingFileCategory); break;
    case CommandDiagnosticCategory::missingCommand: factors.push_back(F::missingCommandCategory); break;
    case CommandDiagnosticCategory::git: factors.push_back(F::gitCategory); break;
    case CommandDiagnosticCategory::repeated: factors.push_back(F::repeatedCategory); break;
    case CommandDiagnosticCategory::generic: factors.push_back(F::genericCategory); break;
    }
    switch (confidence) {
    case CommandDiagnosticConfidence::none: break;
    case CommandDiagnosticConfidence::low: factors.push_back(F::lowConfidenceCategory); break;
    case CommandDiagnosticConfidence::medium: factors.push_back(F::mediumConfidenceCategory); break;
    case CommandDiagnosticConfidence::high: factors.push_back(F::highConfidenceCategory); break;
    }
    if (failedCount != 1)
        factors.push_back(F::multipleFailures);
    if (repeated)
        factors.push_back(F::repeatedFailureCount);
    return factors;
}

} // namespace CommandDiagnosticRanking

namespace {

std::vector<std::string> canonical(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts)
        out.push_back(text::nfc(t));
    return out;
}

auto comparable(const CommandDiagnosticAction& a)
{
    return std::make_tuple(
        a.id, a.sourceCategory, a.confidence, a.priorityScore, a.priorityFactors, a.evidenceAnchors, a.actionScope,
        a.expectedResultKind, a.expectedResultFields, a.expectedResultSignals, a.resultParsingHints,
        a.resultInterpretationHints, a.resultDecisionHints, a.resultCaveats, a.sensitiveResultFields,
        a.resultRedactionHints, a.resultRefreshTriggers, a.resultPrivacyLevel, a.resultSharingPolicy,
        a.resultRetentionPolicy, text::nfc(a.title), text::nfc(a.rationale), text::nfc(a.command),
        canonical(a.expectedSignals), canonical(a.preflightChecks), canonical(a.automationGuardrails),
        canonical(a.userDecisionPoints), canonical(a.completionCriteria), canonical(a.fallbackNextSteps), a.safety,
        a.executionMode, a.executionTarget, a.resultValidityScope, a.resultFreshnessPolicy, a.resultReuseKeyFields,
        a.resultReusePolicy, a.resultReuseValidationChecks, a.retryCondition, a.confirmationReasons,
        a.requiresConfirmation);
}

} // namespace

bool CommandDiagnosticAction::operator==(const CommandDiagnosticAction& other) const
{
    return comparable(*this) == comparable(other);
}

Json CommandDiagnosticAction::toJson() const
{
    Json j = Json::object();
    put(j, "id", id);
    put(j, "sourceCategory", sourceCategory);
    put(j, "confidence", confidence);
    put(j, "priorityScore", priorityScore);
    put(j, "priorityFactors", priorityFactors);
    put(j, "evidenceAnchors", evidenceAnchors);
    put(j, "actionScope", actionScope);
    put(j, "expectedResultKind", expectedResultKind);
    put(j, "expectedResultFields", expectedResultFields);
    put(j, "expectedResultSignals", expectedResultSignals);
    put(j, "resultParsingHints", resultParsingHints);
    put(j, "resultInterpretationHints", resultInterpretationHints);
    put(j, "resultDecisionHints", resultDecisionHints);
    put(j, "resultCaveats", resultCaveats);
    put(j, "sensitiveResultFields", sensitiveResultFields);
    put(j, "resultRedactionHints", resultRedactionHints);
    put(j, "resultRefreshTriggers", resultRefreshTriggers);
    put(j, "resultPrivacyLevel", resultPrivacyLevel);
    put(j, "resultSharingPolicy", resultSharingPolicy);
    put(j, "resultRetentionPolicy", resultRetentionPolicy);
    put(j, "title", title);
    put(j, "rationale", rationale);
    put(j, "command", command);
    put(j, "expectedSignals", expectedSignals);
    put(j, "preflightChecks", preflightChecks);
    put(j, "automationGuardrails", automationGuardrails);
    put(j, "userDecisionPoints", userDecisionPoints);
    put(j, "completionCriteria", completionCriteria);
    put(j, "fallbackNextSteps", fallbackNextSteps);
    put(j, "safety", safety);
    put(j, "executionMode", executionMode);
    put(j, "executionTarget", executionTarget);
    put(j, "resultValidityScope", resultValidityScope);
    put(j, "resultFreshnessPolicy", resultFreshnessPolicy);
    put(j, "resultReuseKeyFields", resultReuseKeyFields);
    put(j, "resultReusePolicy", resultReusePolicy);
    put(j, "resultReuseValidationChecks", resultReuseValidationChecks);
    put(j, "retryCondition", retryCondition);
    put(j, "confirmationReasons", confirmationReasons);
    put(j, "requiresConfirmation", requiresConfirmation);
    return j;
}

CommandDiagnosticAction CommandDiagnosticAction::fromJson(const Json& json)
{
    const Json& j = codec::requireObject(json);
    // Members are read in member order, so the first one that fails is the one reported.
    CommandDiagnosticAction a{
        .id = required<CommandDiagnosticActionID>(j, "id"),
        .sourceCategory = required<CommandDiagnosticCategory>(j, "sourceCategory"),
        .confidence = required<CommandDiagnosticConfidence>(j, "confidence"),
        .priorityScore = required<std::int64_t>(j, "priorityScore"),
        .priorityFactors = required<std::vector<CommandDiagnosticPriorityFactor>>(j, "priorityFactors"),
        .evidenceAnchors = required<std::vector<CommandDiagnosticEvidenceAnchor>>(j, "evidenceAnchors"),
        .actionScope = required<CommandDiagnosticActionScope>(j, "actionScope"),
        .expectedResultKind = required<CommandDiagnosticActionResultKind>(j, "expectedResultKind"),
        .expectedResultFields = required<std::vector<CommandDiagnosticActionResultField>>(j, "expectedResultFields"),
        .expectedResultSignals = required<std::vector<CommandDiagnosticActionResultSignal>>(j, "expectedResultSignals"),
        .resultParsingHints = required<std::vector<CommandDiagnosticActionResultParsingHint>>(j, "resultParsingHints"),
        .resultInterpretationHints = required<std::vector<CommandDiagnosticActionResultInterpretationHint>>(
            j, "resultInterpretationHints"),
        .resultDecisionHints = required<std::vector<CommandDiagnosticActionResultDecisionHint>>(j,
                                                                                                "resultDecisionHints"),
        .resultCaveats = required<std::vector<CommandDiagnosticActionResultCaveat>>(j, "resultCaveats"),
        .sensitiveResultFields = required<std::vector<CommandDiagnosticActionResultField>>(j, "sensitiveResultFields"),
        .resultRedactionHints = required<std::vector<CommandDiagnosticActionRedactionHint>>(j, "resultRedactionHints"),
        .resultRefreshTriggers = required<std::vector<CommandDiagnosticActionRefreshTrigger>>(j,
                                                                                              "resultRefreshTriggers"),
        .resultPrivacyLevel = required<CommandDiagnosticActionPrivacyLevel>(j, "resultPrivacyLevel"),
        .resultSharingPolicy = required<CommandDiagnosticActionSharingPolicy>(j, "resultSharingPolicy"),
        .resultRetentionPolicy = required<CommandDiagnosticActionRetentionPolicy>(j, "resultRetentionPolicy"),
        .title = required<std::string>(j, "title"),
        .rationale = required<std::string>(j, "rationale"),
        .command = required<std::string>(j, "command"),
        .expectedSignals = required<std::vector<std::string>>(j, "expectedSignals"),
        .preflightChecks = required<std::vector<std::string>>(j, "preflightChecks"),
        .automationGuardrails = required<std::vector<std::string>>(j, "automationGuardrails"),
        .userDecisionPoints = required<std::vector<std::string>>(j, "userDecisionPoints"),
        .completionCriteria = required<std::vector<std::string>>(j, "completionCriteria"),
        .fallbackNextSteps = required<std::vector<std::string>>(j, "fallbackNextSteps"),
        .safety = required<CommandDiagnosticActionSafety>(j, "safety"),
        .executionMode = required<CommandDiagnosticActionExecutionMode>(j, "executionMode"),
        .executionTarget = required<CommandDiagnosticActionExecutionTarget>(j, "executionTarget"),
        .resultValidityScope = required<CommandDiagnosticActionResultValidityScope>(j, "resultValidityScope"),
        .resultFreshnessPolicy = required<CommandDiagnosticActionResultFreshnessPolicy>(j, "resultFreshnessPolicy"),
        .resultReuseKeyFields = required<std::vector<CommandDiagnosticActionResultReuseKeyField>>(
            j, "resultReuseKeyFields"),
        .resultReusePolicy = required<CommandDiagnosticActionResultReusePolicy>(j, "resultReusePolicy"),
        .resultReuseValidationChecks = required<std::vector<CommandDiagnosticActionResultReuseValidationCheck>>(
            j, "resultReuseValidationChecks"),
        .retryCondition = required<CommandDiagnosticActionRetryCondition>(j, "retryCondition"),
        .confirmationReasons = required<std::vector<CommandDiagnosticActionConfirmationReason>>(j,
                                                                                                "confirmationReasons"),
        .requiresConfirmation = required<bool>(j, "requiresConfirmation"),
    };
    return a;
}

namespace {

using Id = CommandDiagnosticActionID;
using Scope = CommandDiagnosticActionScope;
using Kind = CommandDiagnosticActionResultKind;
using Field = CommandDiagnosticActionResultField;
using Signal = CommandDiagnosticActionResultSignal;
using Parse = CommandDiagnosticActionResultParsingHint;
using Interp = CommandDiagnosticActionResultInterpretationHint;
using Decide = CommandDiagnosticActionResultDecisionHint;
using Caveat = CommandDiagnosticActionResultCaveat;
using Redact = CommandDiagnosticActionRedactionHint;
using Refresh = CommandDiagnosticActionRefreshTrigger;
using Privacy = CommandDiagnosticActionPrivacyLevel;
using Sharing = CommandDiagnosticActionSharingPolicy;
using Retention = CommandDiagnosticActionRetentionPolicy;
using Target = CommandDiagnosticActionExecutionTarget;
using Validity = CommandDiagnosticActionResultValidityScope;
using Fresh = CommandDiagnosticActionResultFreshnessPolicy;
using ReuseKey = CommandDiagnosticActionResultReuseKeyField;
using Reuse = CommandDiagnosticActionResultReusePolicy;
using Check = CommandDiagnosticActionResultReuseValidationCheck;
using Retry = CommandDiagnosticActionRetryCondition;
using Confirm = CommandDiagnosticActionConfirmationReason;
using Anchor = CommandDiagnosticEvidenceAnchor;

// The fixed part of an action: everything but the failure's category, confidence, score,
// factors and evidence anchors.
CommandDiagnosticAction catalogEntry(CommandDiagnosticCategory category)
{
    const auto entry = [](Id id, Scope scope, Kind kind, std::vector<Field> fields, std::vector<Signal> signals,
                          std::vector<Parse> parsing, std::vector<Interp> interpretation, std::vector<Decide> decisions,
                          std::vector<Caveat> caveats, std::vector<Field> sensitive, std::vector<Redact> redaction,
                          std::vector<Refresh> refresh, Privacy privacy, Sharing sharing, Retention retention,
                          std::string title, std::string rationale, std::string command,
                          std::vector<std::string> expectedSignals, std::vector<std::string> preflight,
                          std::vector<std::string> guardrails, std::vector<std::string> decisionPoints,
                          std::vector<std::string> completion, std::vector<std::string> fallback, Target target,
                          Validity validity, Fresh freshness, std::vector<ReuseKey> reuseKeys, Reuse reuse,
                          std::vector<Check> checks, Retry retry, std::vector<Confirm> confirmation) {
        return CommandDiagnosticAction{id,
                                       CommandDiagnosticCategory::none,
                                       CommandDiagnosticConfidence::none,
                                       0,
                                       {},
                                       {},
                                       scope,
                                       kind,
                                       fields,
                                       signals,
                                       parsing,
                                       interpretation,
                                       decisions,
                                       caveats,
                                       sensitive,
                                       redaction,
                                       refresh,
                                       privacy,
                                       sharing,
                                       retention,
                                       title,
                                       rationale,
                                       command,
                                       expectedSignals,
                                       preflight,
                                       guardrails,
                                       decisionPoints,
                                       completion,
                                       fallback,
                                       CommandDiagnosticActionSafety::readOnly,
                                       CommandDiagnosticActionExecutionMode::stageOnly,
                                       target,
                                       validity,
                                       freshness,
                                       reuseKeys,
                                       reuse,
                                       checks,
                                       retry,
                                       confirmation,
                                       true};
    };
    const std::string contextCommand = "pwd && git status --short --branch 2>/dev/null || true";
    switch (category) {
    case CommandDiagnosticCategory::portConflict:
        return entry(
            Id::listListeningPorts, Scope::localNetwork, Kind::listeningPorts,
            {Field::localPort, Field::processID, Field::processName, Field::listenAddress},
            {Signal::targetPortVisible, Signal::ownerProcessVisible},
            {Parse::lineOrientedText, Parse::whitespaceSeparatedColumns},
            {Interp::emptyOutputMeansNoLocalListener, Interp::rowsIdentifyOwners},
            {Decide::portOwnerRequiresUserDecision, Decide::noLocalListenerSuggestsScopeCheck},
            {Caveat::localNetworkNamespaceOnly, Caveat::containerOrRemoteListenersMayBeMissing},
            {Field::processName, Field::listenAddress}, {Redact::processIdentity, Redact::networkAddress},
            {Refresh::processStateChanged, Refresh::networkListenersChanged}, Privacy::contextual,
            Sharing::redactBeforeSharing, Retention::persistRedactedSummary, "List listening TCP ports",
            "The latest failure looks like a local port conflict, so inspect listeners before rerunning.",
            "lsof -nP -iTCP -sTCP:LISTEN",
            {"Look for the conflicting local port.",
             "Check the owning PID and process name before deciding whether to stop it."},
            {"Confirm the failed command expected to bind a local TCP port.",
             "Keep the follow-up inspection read-only until the owning process is identified."},
            {"Do not stop or kill the owning process automatically.",
             "Do not assume local listeners explain failures from containers, VMs, or remote hosts."},
            {"Decide whether the owning process can be stopped, restarted, or reconfigured.",
             "Decide whether the failing service should move to another port instead."},
            {"The conflicting port owner is identified and the next ownership decision is explicit.",
             "The failed service can bind the intended port or has an intentional new port."},
            {"If the port is not listed locally, check whether the failure happened inside a container, VM, or remote "
             "host.",
             "If the owner is unclear, inspect the process details before stopping anything."},
            Target::currentTerminalNetworkNamespace, Validity::currentTerminalNetworkNamespace, Fresh::liveSnapshot,
            {ReuseKey::terminalNetworkNamespace, ReuseKey::networkListeners}, Reuse::refreshBeforeUse,
            {Check::refreshDynamicSnapshot, Check::matchNetworkNamespace, Check::matchObservedSignal},
            Retry::portConflictResolvedOrOwnerKnown,
            {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext, Confirm::followUpMayMutateState});
    case CommandDiagnosticCategory::permission:
        return entry(
            Id::inspectPermissions, Scope::permissionBoundary, Kind::identityAndPermissions,
            {Field::workingDirectory, Field::currentUser, Field::directoryPermissions},
            {Signal::currentUserVisible, Signal::permissionBoundaryVisible},
            {Parse::commandSequenceOutput, Parse::lineOrientedText},
            {Interp::compareUserAndPermissions, Interp::mismatchExplainsPermissionFailure},
            {Decide::permissionMismatchNeedsExplicitElevation, Decide::ownershipChangeRequiresApproval},
            {Caveat::permissionsArePathScoped, Caveat::sudoOrRemoteContextMayDiffer},
            {Field::workingDirectory, Field::currentUser, Field::directoryPermissions},
            {Redact::workingDirectory, Redact::userIdentity, Redact::permissionMetadata},
            {Refresh::workingDirectoryChanged, Refresh::userContextChanged, Refresh::permissionsChanged},
            Privacy::sensitive, Sharing::localOnly, Retention::localSessionOnly, "Inspect current permissions",
            "The latest failure mentions permission denied, so check the working directory and current user.",
            "pwd && id && ls -ld .",
            {"Confirm the command ran in the expected directory.",
             "Compare the current user and directory permissions with the failed operation."},
            {"Confirm the failure is from insufficient permissions rather than a missing path.",
             "Check whether the command was intended to run locally, over SSH, or under sudo."},
            {"Do not run sudo, chmod, or chown automatically.",
             "Do not broaden permissions without an explicit user decision."},
            {"Decide whether elevated privileges are appropriate for this command.",
             "Decide whether ownership or permissions should change, and on which exact path."},
            {"The current user, target path, and required permission boundary are understood.",
             "Any elevation or permission change is explicit before the failed command is retried."},
            {"If directory permissions look correct, inspect the target file, parent directory, or mounted volume "
             "permissions.",
             "If the user is unexpected, check whether the shell, SSH profile, or sudo context changed."},
            Target::currentWorkingDirectory, Validity::currentWorkingDirectory, Fresh::contextBound,
            {ReuseKey::workingDirectory, ReuseKey::userIdentity, ReuseKey::permissionMetadata},
            Reuse::reuseWhenKeysMatch, {Check::matchReuseKeys, Check::matchWorkingDirectory, Check::matchUserIdentity},
            Retry::permissionsVerified,
            {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext, Confirm::followUpMayMutateState});
    case CommandDiagnosticCategory::missingFile:
        return entry(
            Id::inspectDirectory, Scope::workingDirectory, Kind::directoryListing,
            {Field::workingDirectory, Field::visibleEntries, Field::fileMetadata},
            {Signal::workingDirectoryVisible, Signal::directoryEntriesVisible},
            {Parse::commandSequenceOutput, Parse::directoryListingOutput},
            {Interp::missingEntryConfirmsPathIssue, Interp::caseMismatchMayMatter},
            {Decide::missingEntryRequiresRestoreGenerateOrReconfigure, Decide::generatedPrerequisiteMayBeNeeded},
            {Caveat::directorySnapshotMayBecomeStale, Caveat::generatedFilesMayAppearAfterSetup},
            {Field::workingDirectory, Field::visibleEntries, Field::fileMetadata},
            {Redact::workingDirectory, Redact::directoryEntries, Redact::fileMetadata},
            {Refresh::workingDirectoryChanged, Refresh::filesystemChanged}, Privacy::sensitive, Sharing::localOnly,
            Retention::localSessionOnly, "Inspect current directory",
            "The latest failure references a missing file, so confirm the current directory and visible files.",
            "pwd && ls -la",
            {"Confirm the command ran in the directory that should contain the file.",
             "Check whether the missing file is absent, renamed, hidden, or has unexpected casing."},
            {"Confirm the missing path is expected to exist before rerunning.",
             "Check whether the command depends on generated files or a project setup step."},
            {"Do not create placeholder files automatically.",
             "Do not delete or move nearby files while diagnosing a missing path."},
            {"Decide whether the missing path should be restored, generated, renamed, or reconfigured.",
             "Decide whether the command should run from a different working directory."},
            {"The expected path exists in the intended directory or the command/config now points elsewhere "
             "intentionally.",
             "Generated-file prerequisites are identified before retrying the failed command."},
            {"If the directory is correct, search the project tree for the expected filename or config equivalent.",
             "If the file is generated, rerun the generation or install step before retrying the failed command."},
            Target::currentWorkingDirectory, Validity::currentWorkingDirectory, Fresh::liveSnapshot,
            {ReuseKey::workingDirectory, ReuseKey::filesystemState}, Reuse::refreshBeforeUse,
            {Check::refreshDynamicSnapshot, Check::matchWorkingDirectory, Check::matchObservedSignal},
            Retry::fileOrDirectoryVerified,
            {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext, Confirm::followUpMayMutateState});
    case CommandDiagnosticCategory::missingCommand:
        return entry(
            Id::inspectPath, Scope::shellEnvironment, Kind::shellPath, {Field::pathEntries},
            {Signal::pathEntriesVisible}, {Parse::pathList},
            {Interp::pathEntryPresenceMatters, Interp::missingPathEntryExplainsCommandFailure},
            {Decide::missingPathEntrySuggestsActivationOrInstall, Decide::installationRequiresUserChoice},
            {Caveat::pathIsShellSpecific, Caveat::toolMayExistOutsidePath}, {Field::pathEntries},
            {Redact::shellPathEntries}, {Refresh::shellEnvironmentChanged}, Privacy::sensitive, Sharing::localOnly,
            Retention::localSessionOnly, "Inspect PATH",
            "The latest failure says a command is missing, so check which directories the shell searches.",
            "echo \"$PATH\"",
            {"Confirm whether the expected tool directory is present in PATH.",
             "If PATH looks correct, inspect whether the command is installed under a different name."},
            {"Confirm the missing executable name from the failed command or diagnostic line.",
             "Check whether the project requires an environment activation step before retrying."},
            {"Do not install packages automatically.",
             "Do not edit shell startup files or PATH permanently without user approval."},
            {"Decide whether to install the missing tool, activate an environment, or switch toolchains.",
             "Decide whether the project should record the missing dependency in setup documentation."},
            {"The intended executable resolves in the current shell or the missing dependency decision is recorded.",
             "The environment activation or toolchain choice is clear before retrying."},
            {"If PATH contains the expected directory, run a read-only lookup such as command -v for the missing "
             "executable.",
             "If the command exists in another shell, compare login shell startup files and project environment "
             "activation."},
            Target::currentShellEnvironment, Validity::currentShellEnvironment, Fresh::contextBound,
            {ReuseKey::shellEnvironment}, Reuse::reuseWhenKeysMatch,
            {Check::matchReuseKeys, Check::matchShellEnvironment}, Retry::commandAvailableOnPath,
            {Confirm::contextSensitiveCommand, Confirm::followUpMayMutateState});
    case CommandDiagnosticCategory::git:
        return entry(
            Id::inspectGitState, Scope::gitRepository, Kind::gitStatus,
            {Field::gitBranch, Field::gitUpstream, Field::gitDirtyState},
            {Signal::gitBranchVisible, Signal::gitDirtyStateVisible},
            {Parse::lineOrientedText, Parse::gitStatusPorcelain},
            {Interp::dirtyStateRequiresUserDecision, Interp::upstreamRelationMayExplainFailure},
            {Decide::dirtyGitStateNeedsResolutionChoice, Decide::cleanGitStateSuggestsRemoteOrAuthCheck},
            {Caveat::gitStatusRequiresRepository, Caveat::cleanTreeDoesNotRuleOutRemoteFailure},
            {Field::gitBranch, Field::gitUpstream}, {Redact::gitBranch, Redact::gitUpstream},
            {Refresh::gitStateChanged}, Privacy::contextual, Sharing::redactBeforeSharing,
            Retention::persistRedactedSummary, "Inspect Git state",
            "The latest failed command or diagnostic is Git-related, so inspect branch and dirty state first.",
            "git status --short --branch",
            {"Check the current branch and upstream relation.",
             "Look for dirty, conflicted, staged, or untracked files before retrying Git commands."},
            {"Confirm the failed command was run inside the intended repository.",
             "Check whether local changes, conflicts, or upstream drift could change the retry result."},
            {"Do not run reset, checkout, merge, rebase, stash, or clean automatically.",
             "Do not discard or rewrite local changes without explicit user approval."},
            {"Decide how to handle dirty, conflicted, staged, or untracked files.",
             "Decide whether the failed Git command should be retried, replaced, or postponed."},
            {"The branch, upstream relation, and working tree risk are understood.",
             "Any retry, stash, merge, rebase, or cleanup decision is explicit."},
            {"If status is clean, inspect the failed Git command output for remote, auth, or repository path clues.",
             "If conflicts or dirty files are present, resolve or stash intentionally before rerunning."},
            Target::currentGitRepository, Validity::currentGitRepository, Fresh::liveSnapshot,
            {ReuseKey::gitRepository, ReuseKey::gitBranch, ReuseKey::gitWorkingTreeState}, Reuse::refreshBeforeUse,
            {Check::refreshDynamicSnapshot, Check::matchGitRepository, Check::matchGitState}, Retry::gitStateReviewed,
            {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext, Confirm::followUpMayMutateState});
    case CommandDiagnosticCategory::repeated:
        return entry(
            Id::inspectRepeatContext, Scope::repeatedFailureContext, Kind::contextSnapshot,
            {Field::workingDirectory, Field::gitBranch, Field::gitUpstream, Field::gitDirtyState},
            {Signal::workingDirectoryVisible, Signal::gitStateVisible},
            {Parse::commandSequenceOutput, Parse::optionalGitStatusOutput},
            {Interp::gitOutputOptional, Interp::compareAgainstFirstFailure},
            {Decide::unchangedContextDiscouragesRetry, Decide::changedContextNeedsComparison},
            {Caveat::contextSnapshotIsPartial, Caveat::firstFailureOutputMayStillBeNeeded},
            {Field::workingDirectory, Field::gitBranch, Field::gitUpstream},
            {Redact::workingDirectory, Redact::gitBranch, Redact::gitUpstream},
            {Refresh::workingDirectoryChanged, Refresh::gitStateChanged, Refresh::failureContextChanged},
            Privacy::sensitive, Sharing::localOnly, Retention::localSessionOnly, "Inspect repeat context",
            "The latest failures repeat, so capture location and Git state before another retry.", contextCommand,
            {"Confirm whether repeated failures are happening in the expected working directory.",
             "If this is a Git project, compare branch and dirty state before another rerun."},
            {"Confirm whether anything meaningful changed since the last failed attempt.",
             "Prefer inspecting the first failure output if the command and context are unchanged."},
            {"Do not rerun the same failing command in a loop.",
             "Do not mutate project state until the repeated failure cause is understood."},
            {"Decide whether any context changed enough to justify another retry.",
             "Decide whether to inspect logs, configuration, or the first failure output before continuing."},
            {"A material context change is captured or the first failure output has been inspected.",
             "The next attempt has a different hypothesis than the repeated failing attempts."},
            {"If context is unchanged, inspect the first repeated failure output instead of rerunning immediately.",
             "If context changed between attempts, capture the changed directory, branch, or environment before "
             "comparing results."},
            Target::currentTerminalSession, Validity::currentTerminalSession, Fresh::failureAttemptBound,
            {ReuseKey::terminalSession, ReuseKey::workingDirectory, ReuseKey::gitRepository,
             ReuseKey::failureFingerprint},
            Reuse::doNotReuseAcrossAttempts,
            {Check::matchFailureFingerprint, Check::matchWorkingDirectory, Check::doNotCrossAttemptBoundary},
            Retry::contextChangedOrFirstFailureInspected,
            {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext, Confirm::repeatedFailureLoopRisk});
    case CommandDiagnosticCategory::none:
    case CommandDiagnosticCategory::generic: break;
    }
    return entry(
        Id::inspectLocalContext, Scope::terminalSession, Kind::contextSnapshot,
        {Field::workingDirectory, Field::gitBranch, Field::gitUpstream, Field::gitDirtyState},
        {Signal::workingDirectoryVisible, Signal::gitStateVisible},
        {Parse::commandSequenceOutput, Parse::optionalGitStatusOutput},
        {Interp::gitOutputOptional, Interp::contextSnapshotMayBePartial},
        {Decide::capturedContextShouldRecategorize, Decide::genericFailureNeedsTargetedProbe},
        {Caveat::contextSnapshotIsPartial, Caveat::genericFailureStillNeedsSpecificEvidence},
        {Field::workingDirectory, Field::gitBranch, Field::gitUpstream},
        {Redact::workingDirectory, Redact::gitBranch, Redact::gitUpstream},
        {Refresh::workingDirectoryChanged, Refresh::gitStateChanged, Refresh::failureContextChanged},
        Privacy::sensitive, Sharing::localOnly, Retention::localSessionOnly, "Inspect local context",
        "The failure is not specific enough yet, so capture location and Git state as a safe first step.",
        contextCommand,
        {"Confirm the working directory before deeper inspection.",
         "If available, use Git state to correlate the failure with recent local changes."},
        {"Confirm the failure has enough output to guide a targeted next step.",
         "Keep the first inspection read-only until the failing dependency is clearer."},
        {"Do not guess a destructive fix from a generic failure.",
         "Do not change environment, dependencies, or files until the failure is categorized more specifically."},
        {"Decide which subsystem or dependency should be inspected next.",
         "Decide whether there is enough evidence before attempting any mutating fix."},
        {"The failure is recategorized or enough context is captured for a targeted next check.",
         "No mutating fix is attempted while the failure remains generic."},
        {"If local context is inconclusive, inspect the last output lines and the command exit code together.",
         "If the command depends on a service or file, run a read-only health or existence check next."},
        Target::currentTerminalSession, Validity::currentTerminalSession, Fresh::failureAttemptBound,
        {ReuseKey::terminalSession, ReuseKey::workingDirectory, ReuseKey::gitRepository, ReuseKey::failureFingerprint},
        Reuse::doNotReuseAcrossAttempts,
        {Check::matchFailureFingerprint, Check::matchWorkingDirectory, Check::doNotCrossAttemptBoundary},
        Retry::localContextCaptured, {Confirm::contextSensitiveCommand, Confirm::mayExposeSensitiveContext});
}

} // namespace

std::optional<CommandDiagnosticAction> CommandDiagnosticAction::suggested(const CommandDiagnosticActionInputs& in)
{
    if (in.failedCount == 0)
        return std::nullopt;
    std::vector<Anchor> anchors;
    if (in.latestFailedCommandID)
        anchors.push_back(Anchor::latestFailedCommandID);
    if (in.latestFailedCommand)
        anchors.push_back(Anchor::latestFailedCommand);
    if (in.recentFailureCommandID)
        anchors.push_back(Anchor::recentFailureCommandID);
    if (in.recentFailureWorkingDirectory)
        anchors.push_back(Anchor::recentFailureWorkingDirectory);
    if (in.recentFailureDiagnostic)
        anchors.push_back(Anchor::recentFailureDiagnostic);
    if (in.recentFailureFingerprint)
        anchors.push_back(Anchor::recentFailureFingerprint);
    if (in.recentFailureOutputTailLineNumber || in.recentFailureOutputTailLineText)
        anchors.push_back(Anchor::recentFailureOutputTailLine);
    if (in.repeatedFailureDiagnostic)
        anchors.push_back(Anchor::repeatedFailureDiagnostic);
    if (in.repeatedFailureDiagnostic && in.repeatedFailureDiagnostic->retryPauseDecisionAnchorCommandID)
        anchors.push_back(Anchor::retryPauseDecisionAnchorCommandID);
    if (in.categoryEvidence)
        anchors.push_back(Anchor::diagnosticCategoryEvidence);
    if (in.category == CommandDiagnosticCategory::none)
        return std::nullopt;
    auto action = catalogEntry(in.category);
    action.sourceCategory = in.category;
    action.confidence = in.categoryConfidence;
    action.priorityScore = in.priorityScore;
    action.priorityFactors = in.priorityFactors;
    action.evidenceAnchors = std::move(anchors);
    return action;
}

} // namespace corvane
