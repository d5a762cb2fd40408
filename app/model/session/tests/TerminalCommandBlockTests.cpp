/*
 * Checks what a recorded terminal command reports about itself: state, status text, how far its
 * start and end can be relied on, duration, searchable and AI context texts, and its JSON form.
 * The `block` helper builds records from a start source, a completion source, an exit code and
 * whether the command has ended. The tests then compare the values derived from those fields, so
 * nearly all expectations follow from the helper's fixed command and times.
 */
#include "app/model/session/TerminalCommandBlock.h"

#include <gtest/gtest.h>

using namespace corvane;
using Start = TerminalCommandStartSource;
using Completion = TerminalCommandCompletionSource;
using State = TerminalCommandLifecycleState;
using Confidence = TerminalCommandBoundaryConfidence;
using Reason = TerminalCommandBoundaryReason;

namespace {

TerminalCommandBlock block(std::optional<Start> start, std::optional<Completion> completion,
                           std::optional<std::int32_t> code, bool ended)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = "make";
    b.startedAt = Date::fromUnixSeconds(1'800'000'000.0);
    if (ended)
        b.endedAt = b.startedAt.addingSeconds(1.2345);
    b.exitCode = code;
    b.commandStartSource = start;
    b.completionSource = completion;
    return b;
}

} // namespace

TEST(TerminalCommandBlock, derivedValues)
{
    struct Case {
        TerminalCommandBlock b;
        State state;
        std::string status;
        Confidence confidence;
        // The order matters: the reason for the start comes first, the one for the end second.
        std::array<Reason, 2> reasons;
    };
    // A missing end time means running, even in the last row, where code 127 is set and the status
    // text still shows it. An interrupt gives interrupted and not failed, although its code is
    // 130. Confidence is high only when shell integration reports both ends, medium when it
    // reports the start and another source the end, and low otherwise. Without a completion
    // source, the second reason depends on the end time: still running if there is none, missing
    // source if there is one.
    const std::vector<Case> cases = {
        {block(Start::shellIntegration, std::nullopt, std::nullopt, false),
         State::running,
         "running",
         Confidence::low,
         {Reason::shellIntegrationStart, Reason::commandStillRunning}},
        {block(Start::shellIntegration, Completion::shellIntegration, 0, true),
         State::succeeded,
         "ok",
         Confidence::high,
         {Reason::shellIntegrationStart, Reason::shellIntegrationCompletion}},
        {block(Start::shellIntegration, Completion::userInterrupt, 130, true),
         State::interrupted,
         "exit(130)",
         Confidence::medium,
         {Reason::shellIntegrationStart, Reason::userInterruptCompletion}},
        {block(Start::userInput, Completion::userInterrupt, 130, true),
         State::interrupted,
         "exit(130)",
         Confidence::low,
         {Reason::userInputStart, Reason::userInterruptCompletion}},
        {block(Start::userInput, Completion::superseded, std::nullopt, true),
         State::superseded,
         "done",
         Confidence::low,
         {Reason::userInputStart, Reason::supersededCompletion}},
        {block(Start::shellIntegration, Completion::processExit, std::nullopt, true),
         State::completedUnknownStatus,
         "done",
         Confidence::medium,
         {Reason::shellIntegrationStart, Reason::processExitCompletion}},
        {block(std::nullopt, std::nullopt, -2, true),
         State::failed,
         "exit(-2)",
         Confidence::low,
         {Reason::missingStartSource, Reason::missingCompletionSource}},
        {block(Start::unknown, Completion::unknown, 127, false),
         State::running,
         "exit(127)",
         Confidence::low,
         {Reason::unknownStartSource, Reason::unknownCompletionSource}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.b.commandLifecycleState(), c.state) << i;
        EXPECT_EQ(c.b.statusText(), c.status) << i;
        EXPECT_EQ(c.b.commandBoundaryConfidence(), c.confidence) << i;
        EXPECT_EQ(c.b.commandBoundaryReasons(), c.reasons) << i;
    }
    EXPECT_EQ(cases[1].b.durationMilliseconds(), 1234);
    EXPECT_EQ(cases[0].b.durationMilliseconds(), std::nullopt);
    // An end five seconds before the start, as after a clock change, must give 0 and not -5000.
    auto backwards = cases[1].b;
    backwards.endedAt = backwards.startedAt.addingSeconds(-5);
    EXPECT_EQ(backwards.durationMilliseconds(), 0);
}

TEST(TerminalCommandBlock, texts)
{
    const auto running = block(std::nullopt, std::nullopt, std::nullopt, false);
    const auto searchable = running.searchableText();
    // Twelve fields joined by newlines give eleven separators. Empty fields keep their line, so
    // each field stays at a fixed position in the text.
    EXPECT_EQ(std::count(searchable.begin(), searchable.end(), '\n'), 11);
    EXPECT_EQ(
        searchable,
        "make\n\n\n\nrunning\nrunning\nunknown\nunknown_effects\n\n\nlow\nmissing_start_source command_still_running");
    // Unlike the searchable text, this one leaves out fields without a value, such as the
    // directory and the end time, and separates reasons with a comma.
    const auto ai = running.aiContextText();
    EXPECT_EQ(ai, "Command: make\nStarted: 2027-01-15T08:00:00.000Z\nStatus: running\nLifecycle state: running\n"
                  "Risk level: unknown\nRisk reasons: unknown_effects\nCommand boundary confidence: low\n"
                  "Command boundary reasons: missing_start_source, command_still_running");

    auto done = block(Start::shellIntegration, Completion::shellIntegration, 0, true);
    done.workingDirectory = "/srv";
    done.outputTail = "tail";
    const auto full = done.aiContextText();
    EXPECT_NE(full.find("\nDirectory: /srv\n"), std::string::npos);
    // The end time is cut to milliseconds just like the duration: 1.2345 s after the start reads
    // 01.234 and 1234 ms.
    EXPECT_NE(full.find("\nEnded: 2027-01-15T08:00:01.234Z\nDuration: 1234 ms\n"), std::string::npos);
    EXPECT_NE(full.find("\nCompletion source: shellIntegration\n"), std::string::npos);
    // The output tail comes last, and passing false below leaves out its heading too.
    EXPECT_TRUE(full.ends_with("\nOutput tail:\ntail"));
    EXPECT_EQ(done.aiContextText(false).find("Output tail:"), std::string::npos);
    done.outputSummary = TerminalOutputSummary{};
    EXPECT_EQ(done.aiContextText().find("Output summary:"), std::string::npos) << "an empty summary adds nothing";
}

TEST(TerminalCommandBlock, coding)
{
    const auto running = block(Start::userInput, std::nullopt, std::nullopt, false);
    const auto json = running.toJson();
    // Unset optional values are left out of the JSON altogether and not written as null; reading
    // it back must still give an equal block, including the random id.
    for (const char* key : {"endedAt", "exitCode", "completionSource", "outputSummary", "executionContext"})
        EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(TerminalCommandBlock::fromJson(json), running);

    auto ended = block(Start::shellIntegration, Completion::processExit, 3, true);
    ended.executionContext = TerminalExecutionContext{.targetName = "local", .workingDirectory = "/tmp"};
    EXPECT_EQ(TerminalCommandBlock::fromJson(ended.toJson()), ended);

    for (const char* key : {"isInteractive", "outputCharacterCount"}) {
        // Each round starts from a complete copy, so the error can only come from the one key
        // removed.
        auto missing = json;
        missing.erase(key);
        EXPECT_THROW((void)TerminalCommandBlock::fromJson(missing), JsonDecodeError) << key;
    }
    auto badSource = ended.toJson();
    // A completion source that isn't known must be refused and not read as `Completion::unknown`,
    // which is a value of its own.
    badSource["completionSource"] = "crashed";
    EXPECT_THROW((void)TerminalCommandBlock::fromJson(badSource), JsonDecodeError);
}
