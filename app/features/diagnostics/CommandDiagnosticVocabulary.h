/*
 * Gives each diagnostics vocabulary as a scoped enum and, right after it, an EnumTable
 * specialization that pairs its cases with the raw texts used outside the program. The enum is
 * what the code compares and stores, and the table is the one place here where a case meets its
 * text. CommandDiagnosticAction draws on these types for its members, some as a single value and
 * some as an ordered list, and its JSON carries the texts. Enum and table are separate lists kept
 * in step by hand, so a new case needs an enumerator, an entry and a larger array size together.
 * Changing a text changes the JSON format, while renaming an enumerator alone does not.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <string_view>
#include <utility>

// The closed vocabularies of the command diagnostics. Each value travels as its raw text, the
// case name in snake_case; reading a raw text is exact and case-sensitive.
namespace corvane {

// Says whether two failures were matched as they stand or after normalization. The enumerators
// take the values 0 and 1 by position, but what travels is the text, so the numbers are free to
// change as long as nothing else stores them.
enum class RepeatedFailureMatchKind { exact, normalized };
// Each specialization must come after its enum and before any code that uses the table for that
// type. C++ does not allow a template to be specialized after it has already been instantiated
// implicitly for the same argument.
template <>
struct EnumTable<RepeatedFailureMatchKind> {
    using E = RepeatedFailureMatchKind;
    // The size is written out and has to equal the number of entries. One entry too many fails to
    // compile, but one too few compiles: the last slot is then value-initialized to the enum's
    // zero case with an empty text. With size 3 and these two rows, the third would be {exact,
    // ""}. The views point at string literals, which live for the whole program, so they can be
    // handed out freely.
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::exact, "exact"},
        {E::normalized, "normalized"},
    }};
};

// One value per thing that changed, so two changes are expressed as two reasons.
// RepeatedFailureContextStability folds the same facts into a single value.
enum class RepeatedFailureContextChangeReason { commandChanged, workingDirectoryChanged };
template <>
struct EnumTable<RepeatedFailureContextChangeReason> {
    using E = RepeatedFailureContextChangeReason;
    // Static constexpr members are implicitly inline, so this header can be included from many
    // source files without duplicate definitions of the table.
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::commandChanged, "command_changed"},
        {E::workingDirectoryChanged, "working_directory_changed"},
    }};
};

// Covers the four combinations of the two change reasons: neither is stable, one alone keeps its
// own name, and both together is commandAndWorkingDirectoryChanged. A third change reason would
// double the combinations to eight, so the two enums have to be extended with that in mind.
enum class RepeatedFailureContextStability {
    stable,
    commandChanged,
    workingDirectoryChanged,
    commandAndWorkingDirectoryChanged
};
template <>
struct EnumTable<RepeatedFailureContextStability> {
    using E = RepeatedFailureContextStability;
    // The two single-change texts are identical to those of RepeatedFailureContextChangeReason. A
    // text therefore has meaning only together with the type it is read as, and the tables cannot
    // be merged into one lookup.
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::stable, "stable"},
        {E::commandChanged, "command_changed"},
        {E::workingDirectoryChanged, "working_directory_changed"},
        {E::commandAndWorkingDirectoryChanged, "command_and_working_directory_changed"},
    }};
};

// Describes how closely retries follow each other, declared from the shortest gap to the longest.
// The thresholds between the cases are not part of the vocabulary, so a change to them leaves this
// enum and its texts alone.
enum class RepeatedFailureCadence { immediateRetry, rapidRetry, spacedRetry };
template <>
struct EnumTable<RepeatedFailureCadence> {
    using E = RepeatedFailureCadence;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::immediateRetry, "immediate_retry"},
        {E::rapidRetry, "rapid_retry"},
        {E::spacedRetry, "spaced_retry"},
    }};
};

// Tells the direction in which the gap between failures moves, where cadence tells how long the
// gap is. The two are independent: retries can be spaced and still be accelerating.
enum class RepeatedFailureLatestIntervalTrend { accelerating, steady, slowing };
template <>
struct EnumTable<RepeatedFailureLatestIntervalTrend> {
    using E = RepeatedFailureLatestIntervalTrend;
    // These are bare words, without a suffix. The related pause reason uses accelerating_retry, so
    // the texts of the two types are not interchangeable even where the idea is the same.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::accelerating, "accelerating"},
        {E::steady, "steady"},
        {E::slowing, "slowing"},
    }};
};

// Names why a pause before the next retry is advised. The cases come from three different
// observations, namely cadence, interval trend and context stability, so several can hold at once
// for the same run of failures.
enum class RepeatedFailureRetryPauseReason { immediateRetry, acceleratingRetry, stableContext };
template <>
struct EnumTable<RepeatedFailureRetryPauseReason> {
    using E = RepeatedFailureRetryPauseReason;
    // The text immediate_retry also occurs in RepeatedFailureCadence, where it classifies the
    // retry instead of justifying a pause. Here stable_context is spelled with its noun, while the
    // stability vocabulary says just stable.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::immediateRetry, "immediate_retry"},
        {E::acceleratingRetry, "accelerating_retry"},
        {E::stableContext, "stable_context"},
    }};
};

// Runs from no pause to a strong one. Having none as a case means that the absence of advice is a
// value with its own text, not a missing value.
enum class RepeatedFailureRetryPauseSeverity { none, advisory, strong };
template <>
struct EnumTable<RepeatedFailureRetryPauseSeverity> {
    using E = RepeatedFailureRetryPauseSeverity;
    // Scoped enums of the same type compare with < by declaration order, so none < advisory <
    // strong holds. Insert a new level at its rank, not at the end, to keep that order meaningful.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::none, "none"},
        {E::advisory, "advisory"},
        {E::strong, "strong"},
    }};
};

// Says what to do before retrying, while the severity above says how firmly. Both have a none
// case, but they are separate types, so the compiler rejects assigning one to the other.
enum class RepeatedFailureRetryPauseDecision { none, inspectBeforeRetry, waitBeforeRetry };
template <>
struct EnumTable<RepeatedFailureRetryPauseDecision> {
    using E = RepeatedFailureRetryPauseDecision;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::none, "none"},
        {E::inspectBeforeRetry, "inspect_before_retry"},
        {E::waitBeforeRetry, "wait_before_retry"},
    }};
};

// Has no low case, unlike CommandDiagnosticConfidence. The two cannot share a type or a table: the
// text low is valid for a category's confidence but matches nothing here.
enum class RepeatedFailureRetryPauseDecisionConfidence { none, medium, high };
template <>
struct EnumTable<RepeatedFailureRetryPauseDecisionConfidence> {
    using E = RepeatedFailureRetryPauseDecisionConfidence;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::none, "none"},
        {E::medium, "medium"},
        {E::high, "high"},
    }};
};

// Names the events after which a retry pause decision has to be worked out again. They are a
// separate set from CommandDiagnosticActionRefreshTrigger, which concerns the result of an
// inspection action.
enum class RepeatedFailureRetryPauseDecisionRefreshTrigger { cooldownElapsed, newCommandResult, contextChanged };
template <>
struct EnumTable<RepeatedFailureRetryPauseDecisionRefreshTrigger> {
    using E = RepeatedFailureRetryPauseDecisionRefreshTrigger;
    // The text context_changed covers any change of context in one value. It does not say which
    // part changed, a detail that RepeatedFailureContextChangeReason carries with its two cases.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::cooldownElapsed, "cooldown_elapsed"},
        {E::newCommandResult, "new_command_result"},
        {E::contextChanged, "context_changed"},
    }};
};

// Ordered from no failure to the worst. Being first, none has the value 0, so a value-initialized
// severity means no failure.
enum class CommandDiagnosticSeverity { none, failed, repeated, critical };
template <>
struct EnumTable<CommandDiagnosticSeverity> {
    using E = CommandDiagnosticSeverity;
    // The texts failed and repeated are plain here, but the matching priority factors are
    // failed_severity and repeated_severity. The text repeated is also a category, so a reader has
    // to know which member it is decoding.
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::none, "none"},
        {E::failed, "failed"},
        {E::repeated, "repeated"},
        {E::critical, "critical"},
    }};
};

// Groups failures by cause, and CommandDiagnosticAction::suggested picks the catalog action by it.
// None means there is nothing to classify, whereas generic is a real failure without a more
// specific cause. Keep them apart, because none yields no suggestion.
enum class CommandDiagnosticCategory {
    none,
    portConflict,
    permission,
    missingFile,
    missingCommand,
    git,
    repeated,
    generic
};
template <>
struct EnumTable<CommandDiagnosticCategory> {
    using E = CommandDiagnosticCategory;
    // A new category touches more than this table. It also needs a counterpart among the priority
    // factors, where each case except none has one, and an entry in the action catalog if it is to
    // yield a suggestion.
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{{
        {E::none, "none"},
        {E::portConflict, "port_conflict"},
        {E::permission, "permission"},
        {E::missingFile, "missing_file"},
        {E::missingCommand, "missing_command"},
        {E::git, "git"},
        {E::repeated, "repeated"},
        {E::generic, "generic"},
    }};
};

// Tells how sure the category is, with none as the value that goes with an unset category. Both
// Category and CommandDiagnosticActionInputs use none as their default.
enum class CommandDiagnosticConfidence { none, low, medium, high };
template <>
struct EnumTable<CommandDiagnosticConfidence> {
    using E = CommandDiagnosticConfidence;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::none, "none"},
        {E::low, "low"},
        {E::medium, "medium"},
        {E::high, "high"},
    }};
};

// Lists the reasons that can add to a priority. Ten of the sixteen cases mirror the severities and
// categories other than none, three mirror the confidences other than none, and the remaining
// three are failedCommand, multipleFailures and repeatedFailureCount. The none cases have no
// factor, since they add no reason.
enum class CommandDiagnosticPriorityFactor {
    failedCommand,
    failedSeverity,
    repeatedSeverity,
    criticalSeverity,
    portConflictCategory,
    permissionCategory,
    missingFileCategory,
    missingCommandCategory,
    gitCategory,
    repeatedCategory,
    genericCategory,
    lowConfidenceCategory,
    mediumConfidenceCategory,
    highConfidenceCategory,
    multipleFailures,
    repeatedFailureCount
};
template <>
struct EnumTable<CommandDiagnosticPriorityFactor> {
    using E = CommandDiagnosticPriorityFactor;
    // The suffix keeps texts apart that would otherwise collide: the severity repeated becomes
    // repeated_severity, the category repeated becomes repeated_category, and the count becomes
    // repeated_failure_count. A confidence such as low becomes low_confidence_category.
    static constexpr std::array<std::pair<E, std::string_view>, 16> entries{{
        {E::failedCommand, "failed_command"},
        {E::failedSeverity, "failed_severity"},
        {E::repeatedSeverity, "repeated_severity"},
        {E::criticalSeverity, "critical_severity"},
        {E::portConflictCategory, "port_conflict_category"},
        {E::permissionCategory, "permission_category"},
        {E::missingFileCategory, "missing_file_category"},
        {E::missingCommandCategory, "missing_command_category"},
        {E::gitCategory, "git_category"},
        {E::repeatedCategory, "repeated_category"},
        {E::genericCategory, "generic_category"},
        {E::lowConfidenceCategory, "low_confidence_category"},
        {E::mediumConfidenceCategory, "medium_confidence_category"},
        {E::highConfidenceCategory, "high_confidence_category"},
        {E::multipleFailures, "multiple_failures"},
        {E::repeatedFailureCount, "repeated_failure_count"},
    }};
};

// Identifies an action independently of its title and command text, so those can be reworded
// without changing what the id refers to.
enum class CommandDiagnosticActionID {
    listListeningPorts,
    inspectPermissions,
    inspectPath,
    inspectDirectory,
    inspectGitState,
    inspectRepeatContext,
    inspectLocalContext
};
template <>
struct EnumTable<CommandDiagnosticActionID> {
    using E = CommandDiagnosticActionID;
    // The id texts are part of the JSON of an action. Giving an existing text to a different
    // action would make earlier JSON decode without an error but with another meaning, so a new
    // action should get a new text.
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{
        {E::listListeningPorts, "list_listening_ports"},
        {E::inspectPermissions, "inspect_permissions"},
        {E::inspectPath, "inspect_path"},
        {E::inspectDirectory, "inspect_directory"},
        {E::inspectGitState, "inspect_git_state"},
        {E::inspectRepeatContext, "inspect_repeat_context"},
        {E::inspectLocalContext, "inspect_local_context"},
    }};
};

// Has a single case, so an action cannot be described as anything but read-only. The value is
// still written out, which lets a reader of the JSON check it instead of assuming it.
enum class CommandDiagnosticActionSafety { readOnly };
template <>
struct EnumTable<CommandDiagnosticActionSafety> {
    using E = CommandDiagnosticActionSafety;
    static constexpr std::array<std::pair<E, std::string_view>, 1> entries{{
        {E::readOnly, "read_only"},
    }};
};

// Has a single case, in line with the rule that an action is staged for the user and not run by
// the diagnostics. Adding a mode that runs commands would break that rule for code that relies on
// there being no other.
enum class CommandDiagnosticActionExecutionMode { stageOnly };
template <>
struct EnumTable<CommandDiagnosticActionExecutionMode> {
    using E = CommandDiagnosticActionExecutionMode;
    // With one entry the array still needs both pairs of outer braces: the first opens std::array
    // and the second the built-in array inside it. The same holds for the larger tables.
    static constexpr std::array<std::pair<E, std::string_view>, 1> entries{{
        {E::stageOnly, "stage_only"},
    }};
};

// Points at a piece of evidence by name and does not carry its value. An action holds just these
// anchors, so whoever shows the evidence has to look it up in the diagnostics record. Most of them
// correspond to a field of CommandDiagnosticActionInputs.
enum class CommandDiagnosticEvidenceAnchor {
    latestFailedCommandID,
    latestFailedCommand,
    recentFailureCommandID,
    recentFailureWorkingDirectory,
    recentFailureDiagnostic,
    recentFailureFingerprint,
    recentFailureOutputTailLine,
    repeatedFailureDiagnostic,
    retryPauseDecisionAnchorCommandID,
    diagnosticCategoryEvidence
};
template <>
struct EnumTable<CommandDiagnosticEvidenceAnchor> {
    using E = CommandDiagnosticEvidenceAnchor;
    // One anchor can stand for two inputs: recent_failure_output_tail_line covers both the number
    // and the text of the tail line. ID counts as one word in the texts, so latestFailedCommandID
    // becomes latest_failed_command_id and not command_i_d.
    static constexpr std::array<std::pair<E, std::string_view>, 10> entries{{
        {E::latestFailedCommandID, "latest_failed_command_id"},
        {E::latestFailedCommand, "latest_failed_command"},
        {E::recentFailureCommandID, "recent_failure_command_id"},
        {E::recentFailureWorkingDirectory, "recent_failure_working_directory"},
        {E::recentFailureDiagnostic, "recent_failure_diagnostic"},
        {E::recentFailureFingerprint, "recent_failure_fingerprint"},
        {E::recentFailureOutputTailLine, "recent_failure_output_tail_line"},
        {E::repeatedFailureDiagnostic, "repeated_failure_diagnostic"},
        {E::retryPauseDecisionAnchorCommandID, "retry_pause_decision_anchor_command_id"},
        {E::diagnosticCategoryEvidence, "diagnostic_category_evidence"},
    }};
};

// Says which area an action looks at. It is broader than CommandDiagnosticActionExecutionTarget,
// which names the concrete current place and has no counterpart for permissionBoundary or
// repeatedFailureContext.
enum class CommandDiagnosticActionScope {
    terminalSession,
    localNetwork,
    permissionBoundary,
    shellEnvironment,
    workingDirectory,
    gitRepository,
    repeatedFailureContext
};
template <>
struct EnumTable<CommandDiagnosticActionScope> {
    using E = CommandDiagnosticActionScope;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{
        {E::terminalSession, "terminal_session"},
        {E::localNetwork, "local_network"},
        {E::permissionBoundary, "permission_boundary"},
        {E::shellEnvironment, "shell_environment"},
        {E::workingDirectory, "working_directory"},
        {E::gitRepository, "git_repository"},
        {E::repeatedFailureContext, "repeated_failure_context"},
    }};
};

// Tells what shape of result to expect. There are six kinds but seven action ids, so a kind is not
// enough to tell actions apart; use the id for that.
enum class CommandDiagnosticActionResultKind {
    listeningPorts,
    identityAndPermissions,
    shellPath,
    directoryListing,
    gitStatus,
    contextSnapshot
};
template <>
struct EnumTable<CommandDiagnosticActionResultKind> {
    using E = CommandDiagnosticActionResultKind;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::listeningPorts, "listening_ports"},
        {E::identityAndPermissions, "identity_and_permissions"},
        {E::shellPath, "shell_path"},
        {E::directoryListing, "directory_listing"},
        {E::gitStatus, "git_status"},
        {E::contextSnapshot, "context_snapshot"},
    }};
};

// Names single facts that can be read from a result. The type serves two lists of an action,
// expectedResultFields and sensitiveResultFields, so a field can be marked sensitive with the same
// value that announces it.
enum class CommandDiagnosticActionResultField {
    localPort,
    processID,
    processName,
    listenAddress,
    workingDirectory,
    currentUser,
    directoryPermissions,
    pathEntries,
    visibleEntries,
    fileMetadata,
    gitBranch,
    gitUpstream,
    gitDirtyState
};
template <>
struct EnumTable<CommandDiagnosticActionResultField> {
    using E = CommandDiagnosticActionResultField;
    // As in the anchors, processID becomes process_id. The text working_directory also occurs in
    // the scope, redaction hint and reuse key vocabularies, each time under its own type.
    static constexpr std::array<std::pair<E, std::string_view>, 13> entries{{
        {E::localPort, "local_port"},
        {E::processID, "process_id"},
        {E::processName, "process_name"},
        {E::listenAddress, "listen_address"},
        {E::workingDirectory, "working_directory"},
        {E::currentUser, "current_user"},
        {E::directoryPermissions, "directory_permissions"},
        {E::pathEntries, "path_entries"},
        {E::visibleEntries, "visible_entries"},
        {E::fileMetadata, "file_metadata"},
        {E::gitBranch, "git_branch"},
        {E::gitUpstream, "git_upstream"},
        {E::gitDirtyState, "git_dirty_state"},
    }};
};

// Says what a result must show to be useful, while the fields above say which data it contains.
// The three git signals are distinct: branch, dirty state, and git state as a whole.
enum class CommandDiagnosticActionResultSignal {
    targetPortVisible,
    ownerProcessVisible,
    currentUserVisible,
    permissionBoundaryVisible,
    pathEntriesVisible,
    workingDirectoryVisible,
    directoryEntriesVisible,
    gitBranchVisible,
    gitDirtyStateVisible,
    gitStateVisible
};
template <>
struct EnumTable<CommandDiagnosticActionResultSignal> {
    using E = CommandDiagnosticActionResultSignal;
    static constexpr std::array<std::pair<E, std::string_view>, 10> entries{{
        {E::targetPortVisible, "target_port_visible"},
        {E::ownerProcessVisible, "owner_process_visible"},
        {E::currentUserVisible, "current_user_visible"},
        {E::permissionBoundaryVisible, "permission_boundary_visible"},
        {E::pathEntriesVisible, "path_entries_visible"},
        {E::workingDirectoryVisible, "working_directory_visible"},
        {E::directoryEntriesVisible, "directory_entries_visible"},
        {E::gitBranchVisible, "git_branch_visible"},
        {E::gitDirtyStateVisible, "git_dirty_state_visible"},
        {E::gitStateVisible, "git_state_visible"},
    }};
};

// Tells a reader how to take the output apart. Hints are held in a list, so general and specific
// ones can be combined, such as line-oriented text together with whitespace-separated columns. The
// optional git case warns that this part of the output may be absent, which a parser must not
// treat as a failure.
enum class CommandDiagnosticActionResultParsingHint {
    lineOrientedText,
    whitespaceSeparatedColumns,
    pathList,
    commandSequenceOutput,
    directoryListingOutput,
    gitStatusPorcelain,
    optionalGitStatusOutput
};
template <>
struct EnumTable<CommandDiagnosticActionResultParsingHint> {
    using E = CommandDiagnosticActionResultParsingHint;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{
        {E::lineOrientedText, "line_oriented_text"},
        {E::whitespaceSeparatedColumns, "whitespace_separated_columns"},
        {E::pathList, "path_list"},
        {E::commandSequenceOutput, "command_sequence_output"},
        {E::directoryListingOutput, "directory_listing_output"},
        {E::gitStatusPorcelain, "git_status_porcelain"},
        {E::optionalGitStatusOutput, "optional_git_status_output"},
    }};
};

// Tells what a result means once it is parsed. Some cases give meaning to missing data: empty
// output can be an answer, as with emptyOutputMeansNoLocalListener, so it must not be discarded as
// a failed inspection.
enum class CommandDiagnosticActionResultInterpretationHint {
    emptyOutputMeansNoLocalListener,
    rowsIdentifyOwners,
    compareUserAndPermissions,
    mismatchExplainsPermissionFailure,
    pathEntryPresenceMatters,
    missingPathEntryExplainsCommandFailure,
    missingEntryConfirmsPathIssue,
    caseMismatchMayMatter,
    dirtyStateRequiresUserDecision,
    upstreamRelationMayExplainFailure,
    gitOutputOptional,
    compareAgainstFirstFailure,
    contextSnapshotMayBePartial
};
template <>
struct EnumTable<CommandDiagnosticActionResultInterpretationHint> {
    using E = CommandDiagnosticActionResultInterpretationHint;
    // The text context_snapshot_may_be_partial is close to the caveat context_snapshot_is_partial,
    // but they belong to different types and neither table accepts the other's text.
    static constexpr std::array<std::pair<E, std::string_view>, 13> entries{{
        {E::emptyOutputMeansNoLocalListener, "empty_output_means_no_local_listener"},
        {E::rowsIdentifyOwners, "rows_identify_owners"},
        {E::compareUserAndPermissions, "compare_user_and_permissions"},
        {E::mismatchExplainsPermissionFailure, "mismatch_explains_permission_failure"},
        {E::pathEntryPresenceMatters, "path_entry_presence_matters"},
        {E::missingPathEntryExplainsCommandFailure, "missing_path_entry_explains_command_failure"},
        {E::missingEntryConfirmsPathIssue, "missing_entry_confirms_path_issue"},
        {E::caseMismatchMayMatter, "case_mismatch_may_matter"},
        {E::dirtyStateRequiresUserDecision, "dirty_state_requires_user_decision"},
        {E::upstreamRelationMayExplainFailure, "upstream_relation_may_explain_failure"},
        {E::gitOutputOptional, "git_output_optional"},
        {E::compareAgainstFirstFailure, "compare_against_first_failure"},
        {E::contextSnapshotMayBePartial, "context_snapshot_may_be_partial"},
    }};
};

// Goes one step beyond interpretation and says what the result implies for the next step. Several
// cases state that a choice or an approval is needed from the user, so they inform a decision and
// do not authorize a change.
enum class CommandDiagnosticActionResultDecisionHint {
    portOwnerRequiresUserDecision,
    noLocalListenerSuggestsScopeCheck,
    permissionMismatchNeedsExplicitElevation,
    ownershipChangeRequiresApproval,
    missingPathEntrySuggestsActivationOrInstall,
    installationRequiresUserChoice,
    missingEntryRequiresRestoreGenerateOrReconfigure,
    generatedPrerequisiteMayBeNeeded,
    dirtyGitStateNeedsResolutionChoice,
    cleanGitStateSuggestsRemoteOrAuthCheck,
    unchangedContextDiscouragesRetry,
    changedContextNeedsComparison,
    capturedContextShouldRecategorize,
    genericFailureNeedsTargetedProbe
};
template <>
struct EnumTable<CommandDiagnosticActionResultDecisionHint> {
    using E = CommandDiagnosticActionResultDecisionHint;
    // Some cases come as opposites, such as dirty and clean git state, or unchanged and changed
    // context. They are listed before the result is known, so an action can carry both sides, and
    // the result decides which one applies.
    static constexpr std::array<std::pair<E, std::string_view>, 14> entries{{
        {E::portOwnerRequiresUserDecision, "port_owner_requires_user_decision"},
        {E::noLocalListenerSuggestsScopeCheck, "no_local_listener_suggests_scope_check"},
        {E::permissionMismatchNeedsExplicitElevation, "permission_mismatch_needs_explicit_elevation"},
        {E::ownershipChangeRequiresApproval, "ownership_change_requires_approval"},
        {E::missingPathEntrySuggestsActivationOrInstall, "missing_path_entry_suggests_activation_or_install"},
        {E::installationRequiresUserChoice, "installation_requires_user_choice"},
        {E::missingEntryRequiresRestoreGenerateOrReconfigure, "missing_entry_requires_restore_generate_or_reconfigure"},
        {E::generatedPrerequisiteMayBeNeeded, "generated_prerequisite_may_be_needed"},
        {E::dirtyGitStateNeedsResolutionChoice, "dirty_git_state_needs_resolution_choice"},
        {E::cleanGitStateSuggestsRemoteOrAuthCheck, "clean_git_state_suggests_remote_or_auth_check"},
        {E::unchangedContextDiscouragesRetry, "unchanged_context_discourages_retry"},
        {E::changedContextNeedsComparison, "changed_context_needs_comparison"},
        {E::capturedContextShouldRecategorize, "captured_context_should_recategorize"},
        {E::genericFailureNeedsTargetedProbe, "generic_failure_needs_targeted_probe"},
    }};
};

// States the limits of a result, that is, what it cannot prove. For example, a port listing covers
// just the local network namespace, so a listener inside a container may be missing from it
// although the port is in use.
enum class CommandDiagnosticActionResultCaveat {
    localNetworkNamespaceOnly,
    containerOrRemoteListenersMayBeMissing,
    permissionsArePathScoped,
    sudoOrRemoteContextMayDiffer,
    pathIsShellSpecific,
    toolMayExistOutsidePath,
    directorySnapshotMayBecomeStale,
    generatedFilesMayAppearAfterSetup,
    gitStatusRequiresRepository,
    cleanTreeDoesNotRuleOutRemoteFailure,
    contextSnapshotIsPartial,
    firstFailureOutputMayStillBeNeeded,
    genericFailureStillNeedsSpecificEvidence
};
template <>
struct EnumTable<CommandDiagnosticActionResultCaveat> {
    using E = CommandDiagnosticActionResultCaveat;
    static constexpr std::array<std::pair<E, std::string_view>, 13> entries{{
        {E::localNetworkNamespaceOnly, "local_network_namespace_only"},
        {E::containerOrRemoteListenersMayBeMissing, "container_or_remote_listeners_may_be_missing"},
        {E::permissionsArePathScoped, "permissions_are_path_scoped"},
        {E::sudoOrRemoteContextMayDiffer, "sudo_or_remote_context_may_differ"},
        {E::pathIsShellSpecific, "path_is_shell_specific"},
        {E::toolMayExistOutsidePath, "tool_may_exist_outside_path"},
        {E::directorySnapshotMayBecomeStale, "directory_snapshot_may_become_stale"},
        {E::generatedFilesMayAppearAfterSetup, "generated_files_may_appear_after_setup"},
        {E::gitStatusRequiresRepository, "git_status_requires_repository"},
        {E::cleanTreeDoesNotRuleOutRemoteFailure, "clean_tree_does_not_rule_out_remote_failure"},
        {E::contextSnapshotIsPartial, "context_snapshot_is_partial"},
        {E::firstFailureOutputMayStillBeNeeded, "first_failure_output_may_still_be_needed"},
        {E::genericFailureStillNeedsSpecificEvidence, "generic_failure_still_needs_specific_evidence"},
    }};
};

// Says which kinds of information to mask before a result is shared. It is not a copy of the
// result fields: process_id and process_name are both covered by process_identity, and local_port
// has no hint of that name.
enum class CommandDiagnosticActionRedactionHint {
    processIdentity,
    networkAddress,
    workingDirectory,
    userIdentity,
    permissionMetadata,
    shellPathEntries,
    directoryEntries,
    fileMetadata,
    gitBranch,
    gitUpstream
};
template <>
struct EnumTable<CommandDiagnosticActionRedactionHint> {
    using E = CommandDiagnosticActionRedactionHint;
    // Four texts are the same as in the result field vocabulary: working_directory, file_metadata,
    // git_branch and git_upstream. The others differ, such as user_identity against current_user,
    // so hints cannot be derived from fields by comparing texts.
    static constexpr std::array<std::pair<E, std::string_view>, 10> entries{{
        {E::processIdentity, "process_identity"},
        {E::networkAddress, "network_address"},
        {E::workingDirectory, "working_directory"},
        {E::userIdentity, "user_identity"},
        {E::permissionMetadata, "permission_metadata"},
        {E::shellPathEntries, "shell_path_entries"},
        {E::directoryEntries, "directory_entries"},
        {E::fileMetadata, "file_metadata"},
        {E::gitBranch, "git_branch"},
        {E::gitUpstream, "git_upstream"},
    }};
};

// Names the changes that make an inspection result outdated. An action holds a list of them, since
// one result can depend on several things, such as both the working directory and the filesystem.
enum class CommandDiagnosticActionRefreshTrigger {
    processStateChanged,
    networkListenersChanged,
    workingDirectoryChanged,
    userContextChanged,
    permissionsChanged,
    shellEnvironmentChanged,
    filesystemChanged,
    gitStateChanged,
    failureContextChanged
};
template <>
struct EnumTable<CommandDiagnosticActionRefreshTrigger> {
    using E = CommandDiagnosticActionRefreshTrigger;
    static constexpr std::array<std::pair<E, std::string_view>, 9> entries{{
        {E::processStateChanged, "process_state_changed"},
        {E::networkListenersChanged, "network_listeners_changed"},
        {E::workingDirectoryChanged, "working_directory_changed"},
        {E::userContextChanged, "user_context_changed"},
        {E::permissionsChanged, "permissions_changed"},
        {E::shellEnvironmentChanged, "shell_environment_changed"},
        {E::filesystemChanged, "filesystem_changed"},
        {E::gitStateChanged, "git_state_changed"},
        {E::failureContextChanged, "failure_context_changed"},
    }};
};

// Ordered from least to most sensitive. It describes the result as a whole, while
// sensitiveResultFields names the individual parts.
enum class CommandDiagnosticActionPrivacyLevel { low, contextual, sensitive };
template <>
struct EnumTable<CommandDiagnosticActionPrivacyLevel> {
    using E = CommandDiagnosticActionPrivacyLevel;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::low, "low"},
        {E::contextual, "contextual"},
        {E::sensitive, "sensitive"},
    }};
};

// Ordered from open to closed. This rule is about passing a result on; how long and in what form
// it is kept is a separate setting in the retention policy, so changing one does not change the
// other.
enum class CommandDiagnosticActionSharingPolicy { shareDirectly, redactBeforeSharing, localOnly };
template <>
struct EnumTable<CommandDiagnosticActionSharingPolicy> {
    using E = CommandDiagnosticActionSharingPolicy;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::shareDirectly, "share_directly"},
        {E::redactBeforeSharing, "redact_before_sharing"},
        {E::localOnly, "local_only"},
    }};
};

// Ordered from keeping the most to keeping the least. The middle case keeps a redacted summary and
// not the full result, so it depends on the redaction having been done before anything is stored.
enum class CommandDiagnosticActionRetentionPolicy { persistFull, persistRedactedSummary, localSessionOnly };
template <>
struct EnumTable<CommandDiagnosticActionRetentionPolicy> {
    using E = CommandDiagnosticActionRetentionPolicy;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::persistFull, "persist_full"},
        {E::persistRedactedSummary, "persist_redacted_summary"},
        {E::localSessionOnly, "local_session_only"},
    }};
};

// Names the place where the staged command is meant to run. Each case starts with current, because
// the answer depends on the user's present terminal and would differ in another session or
// directory.
enum class CommandDiagnosticActionExecutionTarget {
    currentTerminalSession,
    currentTerminalNetworkNamespace,
    currentWorkingDirectory,
    currentShellEnvironment,
    currentGitRepository
};
template <>
struct EnumTable<CommandDiagnosticActionExecutionTarget> {
    using E = CommandDiagnosticActionExecutionTarget;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::currentTerminalSession, "current_terminal_session"},
        {E::currentTerminalNetworkNamespace, "current_terminal_network_namespace"},
        {E::currentWorkingDirectory, "current_working_directory"},
        {E::currentShellEnvironment, "current_shell_environment"},
        {E::currentGitRepository, "current_git_repository"},
    }};
};

// Names where a result holds true, as opposed to where the command runs. It repeats the cases of
// the execution target but stays a separate type, so the two members cannot be swapped by
// accident.
enum class CommandDiagnosticActionResultValidityScope {
    currentTerminalSession,
    currentTerminalNetworkNamespace,
    currentWorkingDirectory,
    currentShellEnvironment,
    currentGitRepository
};
template <>
struct EnumTable<CommandDiagnosticActionResultValidityScope> {
    using E = CommandDiagnosticActionResultValidityScope;
    // The five texts equal those of the execution target. A place added to one enum is not added
    // to the other, so extend both if they are to stay parallel.
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::currentTerminalSession, "current_terminal_session"},
        {E::currentTerminalNetworkNamespace, "current_terminal_network_namespace"},
        {E::currentWorkingDirectory, "current_working_directory"},
        {E::currentShellEnvironment, "current_shell_environment"},
        {E::currentGitRepository, "current_git_repository"},
    }};
};

// Says what a result's freshness hangs on: the moment it was taken, the context it was taken in,
// or the failed attempt it belongs to.
enum class CommandDiagnosticActionResultFreshnessPolicy { liveSnapshot, contextBound, failureAttemptBound };
template <>
struct EnumTable<CommandDiagnosticActionResultFreshnessPolicy> {
    using E = CommandDiagnosticActionResultFreshnessPolicy;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::liveSnapshot, "live_snapshot"},
        {E::contextBound, "context_bound"},
        {E::failureAttemptBound, "failure_attempt_bound"},
    }};
};

// Decides whether an earlier result may be used again. The case reuseWhenKeysMatch depends on the
// reuse key fields of the same action, so the policy and the key list have to be set together.
enum class CommandDiagnosticActionResultReusePolicy { refreshBeforeUse, reuseWhenKeysMatch, doNotReuseAcrossAttempts };
template <>
struct EnumTable<CommandDiagnosticActionResultReusePolicy> {
    using E = CommandDiagnosticActionResultReusePolicy;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::refreshBeforeUse, "refresh_before_use"},
        {E::reuseWhenKeysMatch, "reuse_when_keys_match"},
        {E::doNotReuseAcrossAttempts, "do_not_reuse_across_attempts"},
    }};
};

// Names the parts of the surroundings that identify a result for reuse. An action lists the fields
// to compare but not their values, so the values have to be captured next to the result.
enum class CommandDiagnosticActionResultReuseKeyField {
    terminalSession,
    terminalNetworkNamespace,
    workingDirectory,
    shellEnvironment,
    userIdentity,
    permissionMetadata,
    filesystemState,
    networkListeners,
    gitRepository,
    gitBranch,
    gitWorkingTreeState,
    failureFingerprint
};
template <>
struct EnumTable<CommandDiagnosticActionResultReuseKeyField> {
    using E = CommandDiagnosticActionResultReuseKeyField;
    // The entries mix stable identities, such as git_repository, with states that can change
    // between two commands, such as network_listeners and filesystem_state. Leaving a changing one
    // out of a key list would let an outdated result pass as a match.
    static constexpr std::array<std::pair<E, std::string_view>, 12> entries{{
        {E::terminalSession, "terminal_session"},
        {E::terminalNetworkNamespace, "terminal_network_namespace"},
        {E::workingDirectory, "working_directory"},
        {E::shellEnvironment, "shell_environment"},
        {E::userIdentity, "user_identity"},
        {E::permissionMetadata, "permission_metadata"},
        {E::filesystemState, "filesystem_state"},
        {E::networkListeners, "network_listeners"},
        {E::gitRepository, "git_repository"},
        {E::gitBranch, "git_branch"},
        {E::gitWorkingTreeState, "git_working_tree_state"},
        {E::failureFingerprint, "failure_fingerprint"},
    }};
};

// Names the checks to make before an earlier result is used again. They do not map one to one to
// the key fields: workingDirectory has its own check, while permissionMetadata and filesystemState
// have none of that name and fall under the general matchReuseKeys.
enum class CommandDiagnosticActionResultReuseValidationCheck {
    refreshDynamicSnapshot,
    matchReuseKeys,
    matchWorkingDirectory,
    matchShellEnvironment,
    matchUserIdentity,
    matchNetworkNamespace,
    matchGitRepository,
    matchGitState,
    matchFailureFingerprint,
    matchObservedSignal,
    doNotCrossAttemptBoundary
};
template <>
struct EnumTable<CommandDiagnosticActionResultReuseValidationCheck> {
    using E = CommandDiagnosticActionResultReuseValidationCheck;
    // Not each check is a comparison. The texts refresh_dynamic_snapshot and
    // do_not_cross_attempt_boundary ask for a new snapshot or rule reuse out, so code that handles
    // the list cannot treat each entry as a pair of values to compare.
    static constexpr std::array<std::pair<E, std::string_view>, 11> entries{{
        {E::refreshDynamicSnapshot, "refresh_dynamic_snapshot"},
        {E::matchReuseKeys, "match_reuse_keys"},
        {E::matchWorkingDirectory, "match_working_directory"},
        {E::matchShellEnvironment, "match_shell_environment"},
        {E::matchUserIdentity, "match_user_identity"},
        {E::matchNetworkNamespace, "match_network_namespace"},
        {E::matchGitRepository, "match_git_repository"},
        {E::matchGitState, "match_git_state"},
        {E::matchFailureFingerprint, "match_failure_fingerprint"},
        {E::matchObservedSignal, "match_observed_signal"},
        {E::doNotCrossAttemptBoundary, "do_not_cross_attempt_boundary"},
    }};
};

// States what must hold before the failed command is tried again. An action has exactly one
// condition, so alternatives are built into a single case, as in
// contextChangedOrFirstFailureInspected, where either half is enough.
enum class CommandDiagnosticActionRetryCondition {
    portConflictResolvedOrOwnerKnown,
    permissionsVerified,
    commandAvailableOnPath,
    fileOrDirectoryVerified,
    gitStateReviewed,
    contextChangedOrFirstFailureInspected,
    localContextCaptured
};
template <>
struct EnumTable<CommandDiagnosticActionRetryCondition> {
    using E = CommandDiagnosticActionRetryCondition;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{
        {E::portConflictResolvedOrOwnerKnown, "port_conflict_resolved_or_owner_known"},
        {E::permissionsVerified, "permissions_verified"},
        {E::commandAvailableOnPath, "command_available_on_path"},
        {E::fileOrDirectoryVerified, "file_or_directory_verified"},
        {E::gitStateReviewed, "git_state_reviewed"},
        {E::contextChangedOrFirstFailureInspected, "context_changed_or_first_failure_inspected"},
        {E::localContextCaptured, "local_context_captured"},
    }};
};

// Explains why the user is asked before an action goes ahead. An action has a list of reasons next
// to its requiresConfirmation flag, so keep the two consistent when either is changed.
enum class CommandDiagnosticActionConfirmationReason {
    contextSensitiveCommand,
    mayExposeSensitiveContext,
    followUpMayMutateState,
    repeatedFailureLoopRisk
};
template <>
struct EnumTable<CommandDiagnosticActionConfirmationReason> {
    using E = CommandDiagnosticActionConfirmationReason;
    // The text follow_up_may_mutate_state is about what the user may do afterwards, not about the
    // inspection itself, so it does not contradict the read_only safety value.
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::contextSensitiveCommand, "context_sensitive_command"},
        {E::mayExposeSensitiveContext, "may_expose_sensitive_context"},
        {E::followUpMayMutateState, "follow_up_may_mutate_state"},
        {E::repeatedFailureLoopRisk, "repeated_failure_loop_risk"},
    }};
};

} // namespace corvane
