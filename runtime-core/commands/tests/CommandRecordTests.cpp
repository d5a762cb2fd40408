/*
 * Fixes the behaviour of the reminder policy and of the command record in its JSON and identity
 * forms. The policy tests go from its JSON and validity to its decisions on bells, on finished
 * commands and on trivial command lines. The record tests cover state texts, optional fields and
 * ids, which other programs must be able to read or compute in the same way. The tests share no
 * state, so each can run alone.
 */
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

using State = TerminalCommandLifecycleState;

TEST(ReminderPolicy, jsonHasAllSixKeysAndRequiresThem)
{
    const TerminalReminderPolicy policy;
    const Json expected = Json::parse(R"({"bells":true,"commandFailures":true,"longCommandCompletion":true,)"
                                      R"("processExits":false,"longCommandSeconds":30,"failureMinimumSeconds":5})");
    EXPECT_EQ(policy.toJson(), expected);
    Json extra = expected;
    extra["extra"] = "ignored";
    // An unknown key is ignored, so the result still equals the default policy.
    EXPECT_EQ(TerminalReminderPolicy::fromJson(extra), policy);
    // Each key is tried twice, once absent and once with a string, which is the wrong type for the
    // booleans and the numbers alike. No key falls back to its default.
    for (const auto& [key, value] : expected.items()) {
        Json missing = expected;
        missing.erase(key);
        EXPECT_THROW((void)TerminalReminderPolicy::fromJson(missing), JsonDecodeError) << key;
        Json wrong = expected;
        wrong[key] = "x";
        EXPECT_THROW((void)TerminalReminderPolicy::fromJson(wrong), JsonDecodeError) << key;
    }
    TerminalReminderPolicy fractional;
    fractional.longCommandSeconds = 2.75;
    EXPECT_EQ(TerminalReminderPolicy::fromJson(fractional.toJson()), fractional);
    // JSON has no way to write NaN, so encoding must throw instead of producing text that cannot
    // be read back.
    fractional.failureMinimumSeconds = std::nan("");
    EXPECT_THROW((void)fractional.toJson(), JsonEncodeError);
}

TEST(ReminderPolicy, validityLooksOnlyAtTheDurations)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is the lowest valid duration. Negative, infinite and NaN values are all refused.
    const std::pair<double, bool> cases[] = {{0, true}, {30, true}, {-1, false}, {inf, false}, {std::nan(""), false}};
    for (const auto& [seconds, valid] : cases) {
        // Two policies are used so that each duration is tested while the other keeps its valid
        // default.
        TerminalReminderPolicy a, b;
        a.longCommandSeconds = seconds;
        b.failureMinimumSeconds = seconds;
        EXPECT_EQ(a.isValid(), valid) << seconds;
        EXPECT_EQ(b.isValid(), valid) << seconds;
    }
}

TEST(ReminderPolicy, bellsAreHeldBackWhileAnIntegratedAgentIsActive)
{
    TerminalAgentSnapshot agent;
    agent.source = TerminalAgentSource::integration;
    const TerminalReminderPolicy policy;
    // An integration that reports working, idle or blocked holds the bell back. With unknown or
    // exited there is no active agent to speak for the terminal, so the bell is allowed.
    const std::pair<TerminalAgentActivity, bool> integration[] = {
        {TerminalAgentActivity::unknown, true}, {TerminalAgentActivity::working, false},
        {TerminalAgentActivity::idle, false},   {TerminalAgentActivity::blocked, false},
        {TerminalAgentActivity::exited, true},
    };
    for (const auto& [activity, allowed] : integration) {
        agent.activity = activity;
        EXPECT_EQ(policy.allowsBell(agent, false), allowed) << toString(activity);
        // The same activity seen only through the foreground process never holds a bell back.
        auto observed = agent;
        observed.source = TerminalAgentSource::foregroundProcess;
        EXPECT_TRUE(policy.allowsBell(observed, false));
    }
    EXPECT_TRUE(policy.allowsBell(std::nullopt, false));
    // The second argument blocks the bell even when there is no agent.
    EXPECT_FALSE(policy.allowsBell(std::nullopt, true));
    TerminalReminderPolicy off;
    off.bells = false;
    EXPECT_FALSE(off.allowsBell(std::nullopt, false));
}

TEST(ReminderPolicy, commandRemindersFollowStateDurationAndEvidence)
{
    TerminalReminderPolicy noFailures;
    noFailures.commandFailures = false;
    // The rows sit on the default limits of 5 seconds for failures and 30 for long commands. A
    // failure after 2 seconds needs an error signal, while one after 5 does not; a success passes
    // at 30 but not at 29.9. A trivial command line silences a failure, even at 120 seconds with
    // an error signal, but not a long success. A NaN duration gives no reminder, and neither do
    // the interrupted, superseded and unknown-status states, however long they ran.
    struct Case {
        TerminalReminderPolicy policy;
        State state;
        double duration;
        bool lowInformation, errorSignal, expected;
    } cases[] = {
        {{}, State::failed, 2, false, false, false},
        {{}, State::failed, 2, false, true, true},
        {{}, State::failed, 5, false, false, true},
        {{}, State::succeeded, 30, false, false, true},
        {{}, State::succeeded, 29.9, false, false, false},
        {noFailures, State::failed, 120, false, true, false},
        {{}, State::failed, 120, true, true, false},
        {{}, State::succeeded, 40, true, false, true},
        {{}, State::succeeded, std::nan(""), false, false, false},
        {{}, State::interrupted, 100, false, true, false},
        {{}, State::superseded, 100, false, true, false},
        {{}, State::completedUnknownStatus, 100, false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.policy.allowsCommand(c.state, c.duration, c.lowInformation, c.errorSignal), c.expected)
            << toString(c.state) << " " << c.duration;
}

TEST(ReminderPolicy, lowInformationCommands)
{
    // A leading `builtin` or `command` is looked through, but alone it is not trivial. Blank lines
    // are trivial, and the em space row shows that Unicode white space is skipped too. `cdx` shows
    // that whole words are compared, not prefixes.
    const std::pair<const char*, bool> cases[] = {
        {"cd", true},          {"cd /tmp", true},         {"builtin cd", true},
        {"command pwd", true}, {"/usr/bin/true", true},   {"command", false},
        {"builtin", false},    {"git status", false},     {"", true},
        {" \t\n", true},       {"  export A=1", true},    {"builtin command history", true},
        {"cdx", false},        {"\xe2\x80\x83pwd", true}, // em space
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(TerminalReminderPolicy::isLowInformationCommand(line), expected) << '"' << line << '"';
}

TEST(CommandRecords, lifecycleStatesParseOnlyTheirWireTexts)
{
    EXPECT_EQ(fromString<State>("completed_unknown_status"), State::completedUnknownStatus);
    EXPECT_EQ(contextLabel(State::completedUnknownStatus), "completed_unknown_status");
    // Matching is case-sensitive, and the enumerator's own spelling is not accepted in place of
    // the wire text.
    EXPECT_FALSE(fromString<State>("Running"));
    EXPECT_FALSE(fromString<State>("completedUnknownStatus"));
}

TEST(CommandRecords, commandInfoJsonOmitsAbsentEndAndExitCode)
{
    const char* open =
        R"({"id":"00000000-0000-0000-0000-000000000001","generation":"00000000-0000-0000-0000-000000000002",)"
        R"("markerOffset":4096,"startedAt":100.5,"state":"running"})";
    const auto info = TerminalRuntimeCommandInfo::fromJson(Json::parse(open));
    EXPECT_FALSE(info.endedAt || info.exitCode);
    // Comparing with the parsed source shows that the absent fields are left out, not written as
    // null.
    EXPECT_EQ(info.toJson(), Json::parse(open));

    const char* closed =
        R"({"id":"00000000-0000-0000-0000-000000000001","generation":"00000000-0000-0000-0000-000000000002",)"
        R"("markerOffset":4096,"startedAt":100.5,"endedAt":101,"exitCode":-2,"state":"failed"})";
    EXPECT_EQ(TerminalRuntimeCommandInfo::fromJson(Json::parse(closed)).toJson(), Json::parse(closed));
    // endedAt and exitCode are missing from this list because a running command has neither.
    for (const char* key : {"id", "generation", "markerOffset", "startedAt", "state"}) {
        Json j = Json::parse(closed);
        j.erase(key);
        EXPECT_THROW((void)TerminalRuntimeCommandInfo::fromJson(j), JsonDecodeError) << key;
    }
    Json big = Json::parse(closed);
    // This is 2^31, one more than a 32-bit signed integer holds. It must be refused, not wrapped
    // to a negative exit code.
    big["exitCode"] = 2147483648LL;
    EXPECT_THROW((void)TerminalRuntimeCommandInfo::fromJson(big), JsonDecodeError);
}

TEST(CommandRecords, identityIsTheTruncatedDigestOfGenerationAndOffset)
{
    const auto generation = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    // A fixed text catches any change to the hashed string or the byte order, which would give
    // existing markers new ids. The third group starts with A because the digest is used as it is,
    // with no UUID version digit set.
    EXPECT_EQ(TerminalRuntimeCommandInfo::identity(generation, 4096).toString(),
              "9C14B003-99BA-AAE6-F004-13ECA9C7E43E");
    EXPECT_EQ(TerminalRuntimeCommandInfo::identity(generation, 4096),
              TerminalRuntimeCommandInfo::identity(generation, 4096));
    EXPECT_NE(TerminalRuntimeCommandInfo::identity(generation, 4096),
              TerminalRuntimeCommandInfo::identity(generation, 4097));
    EXPECT_NE(TerminalRuntimeCommandInfo::identity(generation, 4096),
              TerminalRuntimeCommandInfo::identity(Uuid::random(), 4096));
}
