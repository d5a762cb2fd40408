/*
 * Defines the stored record of a terminal command together with the enumerations that say how its
 * start and end were noticed. The optional fields carry meaning by being empty, and the derived
 * methods read them afresh on each call, so code may fill a record step by step while a command
 * runs. The name tables turn the enumerators into the strings used in texts built from a record.
 */
#pragma once

#include "app/model/session/TerminalCommandRisk.h"
#include "app/model/session/TerminalExecutionContext.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"
#include "runtime-core/commands/TerminalOutputSummary.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// How the start was noticed. unknown is a stored value of its own and differs from having no
// source at all, which commandBoundaryReasons() reports as missing.
enum class TerminalCommandStartSource { userInput, shellIntegration, unknown };
// How the end was noticed. userInterrupt and superseded also decide the lifecycle state, ahead of
// any exit code.
enum class TerminalCommandCompletionSource { shellIntegration, processExit, userInterrupt, superseded, unknown };
enum class TerminalCommandBoundaryConfidence { high, medium, low };
// The first four explain the start and the other seven the end; commandBoundaryReasons() picks one
// from each group.
enum class TerminalCommandBoundaryReason {
    shellIntegrationStart,
    userInputStart,
    missingStartSource,
    unknownStartSource,
    shellIntegrationCompletion,
    processExitCompletion,
    userInterruptCompletion,
    supersededCompletion,
    commandStillRunning,
    missingCompletionSource,
    unknownCompletionSource,
};

// The array size is written out by hand. A new enumerator needs a larger size and an entry: an
// entry too many does not compile, but a size too large leaves a blank entry with the first
// enumerator's value.
template <>
struct EnumTable<TerminalCommandStartSource> {
    static constexpr std::array<std::pair<TerminalCommandStartSource, std::string_view>, 3> entries{{
        {TerminalCommandStartSource::userInput, "userInput"},
        {TerminalCommandStartSource::shellIntegration, "shellIntegration"},
        {TerminalCommandStartSource::unknown, "unknown"},
    }};
};

template <>
struct EnumTable<TerminalCommandCompletionSource> {
    static constexpr std::array<std::pair<TerminalCommandCompletionSource, std::string_view>, 5> entries{{
        {TerminalCommandCompletionSource::shellIntegration, "shellIntegration"},
        {TerminalCommandCompletionSource::processExit, "processExit"},
        {TerminalCommandCompletionSource::userInterrupt, "userInterrupt"},
        {TerminalCommandCompletionSource::superseded, "superseded"},
        {TerminalCommandCompletionSource::unknown, "unknown"},
    }};
};

template <>
struct EnumTable<TerminalCommandBoundaryConfidence> {
    static constexpr std::array<std::pair<TerminalCommandBoundaryConfidence, std::string_view>, 3> entries{{
        {TerminalCommandBoundaryConfidence::high, "high"},
        {TerminalCommandBoundaryConfidence::medium, "medium"},
        {TerminalCommandBoundaryConfidence::low, "low"},
    }};
};

// These names use underscores, unlike the other tables. They appear in the search text and the AI
// text, so renaming one changes what a search can find.
template <>
struct EnumTable<TerminalCommandBoundaryReason> {
    static constexpr std::array<std::pair<TerminalCommandBoundaryReason, std::string_view>, 11> entries{{
        {TerminalCommandBoundaryReason::shellIntegrationStart, "shell_integration_start"},
        {TerminalCommandBoundaryReason::userInputStart, "user_input_start"},
        {TerminalCommandBoundaryReason::missingStartSource, "missing_start_source"},
        {TerminalCommandBoundaryReason::unknownStartSource, "unknown_start_source"},
        {TerminalCommandBoundaryReason::shellIntegrationCompletion, "shell_integration_completion"},
        {TerminalCommandBoundaryReason::processExitCompletion, "process_exit_completion"},
        {TerminalCommandBoundaryReason::userInterruptCompletion, "user_interrupt_completion"},
        {TerminalCommandBoundaryReason::supersededCompletion, "superseded_completion"},
        {TerminalCommandBoundaryReason::commandStillRunning, "command_still_running"},
        {TerminalCommandBoundaryReason::missingCompletionSource, "missing_completion_source"},
        {TerminalCommandBoundaryReason::unknownCompletionSource, "unknown_completion_source"},
    }};
};

// The record of one command line run in a tab.
struct TerminalCommandBlock {
    static constexpr std::size_t maximumCommandCharacters = 4000;

    Uuid id{};
    std::string command{};
    std::optional<std::string> workingDirectory{};
    Date startedAt{};
    // Empty while the command runs; setting it is what ends the command for
    // commandLifecycleState() and durationMilliseconds().
    std::optional<Date> endedAt{};
    // May stay empty after the end, when no code was reported; the state is then
    // completedUnknownStatus instead of a guess.
    std::optional<std::int32_t> exitCode{};
    std::string outputTail{};
    // Stored on its own and not computed from outputTail, so whoever fills the record has to set
    // both.
    std::int64_t outputCharacterCount = 0;
    std::optional<TerminalOutputSummary> outputSummary{};
    bool isInteractive = false;
    // Empty means that nothing was recorded, which rates the boundary confidence low whatever the
    // end was.
    std::optional<TerminalCommandStartSource> commandStartSource{};
    std::optional<TerminalCommandCompletionSource> completionSource{};
    std::optional<TerminalExecutionContext> executionContext{};

    // Empty while running, 0 when the end is not after the start, and never negative.
    [[nodiscard]] std::optional<std::int64_t> durationMilliseconds() const;
    [[nodiscard]] TerminalCommandLifecycleState commandLifecycleState() const;
    [[nodiscard]] TerminalCommandBoundaryConfidence commandBoundaryConfidence() const;
    [[nodiscard]] std::array<TerminalCommandBoundaryReason, 2> commandBoundaryReasons() const;
    [[nodiscard]] TerminalCommandRiskProfile commandRisk() const;
    [[nodiscard]] std::string statusText() const;

    // Twelve lines for the command search.
    [[nodiscard]] std::string searchableText() const;
    // Labelled lines describing the command for an AI request.
    [[nodiscard]] std::string aiContextText(bool includeOutputTail = true) const;

    // Compares each stored field, so two records of the same command differ as soon as one has an
    // end time or more output. Compare id to ask whether they are the same command.
    bool operator==(const TerminalCommandBlock&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalCommandBlock fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
