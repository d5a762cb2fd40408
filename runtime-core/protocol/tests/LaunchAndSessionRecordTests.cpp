/*
 * Pins down the JSON form of launch and session records, launch equality, and the limits
 * isAcceptable() sets. The JSON tests start from a complete record, remove or alter members, and
 * expect either a decoded record or JsonDecodeError. The acceptance test probes both sides of
 * several limits, so changing such a limit means changing the numbers here.
 */
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Taking j by value leaves the caller's record whole for the next key.
Json without(Json j, const char* key)
{
    j.erase(key);
    return j;
}

// Just the eleven required members, so decoding this and encoding it again must give an equal
// object.
const char* const minimalSession =
    R"({"id":"00000000-0000-0000-0000-000000000001","revision":1,"pid":4242,)"
    R"("generation":"00000000-0000-0000-0000-000000000002","controlEpoch":"00000000-0000-0000-0000-000000000003",)"
    R"("directory":"/home/u","running":true,"columns":80,"rows":24,"outputOffset":0,"nextInputSequence":1})";

} // namespace

TEST(LaunchRecord, defaultsAndExactJson)
{
    const TerminalRuntimeLaunch launch("/bin/zsh", "/home/u");
    EXPECT_TRUE(launch.arguments.empty() && launch.environment.empty());
    EXPECT_EQ(launch.columns, 80);
    EXPECT_EQ(launch.rows, 24);
    EXPECT_EQ(launch.toJson(), Json::parse(R"({"executable":"/bin/zsh","arguments":[],"environment":{},)"
                                           R"("directory":"/home/u","columns":80,"rows":24})"));

    TerminalRuntimeLaunch full = launch;
    full.arguments = {"-l", "-i"};
    full.executableName = "-zsh";
    full.environment = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
    full.reminderPolicy = TerminalReminderPolicy{};
    EXPECT_EQ(TerminalRuntimeLaunch::fromJson(full.toJson()), full);
    // This second trip goes through text, which also covers writing and parsing.
    EXPECT_EQ(TerminalRuntimeLaunch::fromJson(Json::parse(dumpCompact(full.toJson()))), full);
}

TEST(LaunchRecord, decodingRequiresEveryNonOptionalMember)
{
    const Json base = TerminalRuntimeLaunch("/bin/sh", "/").toJson();
    for (const char* key : {"executable", "arguments", "environment", "directory", "columns", "rows"})
        EXPECT_THROW((void)TerminalRuntimeLaunch::fromJson(without(base, key)), JsonDecodeError) << key;
    // null counts as absent for an optional member but is an error for a required one.
    Json nullName = base;
    nullName["executableName"] = nullptr;
    nullName["reminderPolicy"] = nullptr;
    EXPECT_FALSE(TerminalRuntimeLaunch::fromJson(nullName).executableName);
    Json nullExecutable = base;
    nullExecutable["executable"] = nullptr;
    EXPECT_THROW((void)TerminalRuntimeLaunch::fromJson(nullExecutable), JsonDecodeError);
    // Environment values must be strings; the number 1 is not converted.
    Json badEnvironment = base;
    badEnvironment["environment"] = Json::parse(R"({"A":1})");
    EXPECT_THROW((void)TerminalRuntimeLaunch::fromJson(badEnvironment), JsonDecodeError);
}

TEST(LaunchRecord, equalityTreatsEnvironmentAsAMapAndArgumentsAsAList)
{
    TerminalRuntimeLaunch a("/bin/sh", "/"), b = a;
    // The same entries go in in opposite order, which must not affect equality; for arguments the
    // order counts.
    a.environment.emplace("A", "1");
    a.environment.emplace("B", "2");
    b.environment.emplace("B", "2");
    b.environment.emplace("A", "1");
    EXPECT_EQ(a, b);
    a.arguments = {"x", "y"};
    b.arguments = {"y", "x"};
    EXPECT_NE(a, b);
}

TEST(LaunchRecord, daemonAcceptanceChecks)
{
    const TerminalRuntimeLaunch good("/bin/sh", "/tmp");
    EXPECT_TRUE(good.isAcceptable());
    // Each edit works on a fresh copy of good, so a refusal comes from that edit alone.
    auto change = [&](auto edit) {
        auto launch = good;
        edit(launch);
        return launch.isAcceptable();
    };
    EXPECT_FALSE(change([](auto& l) { l.executable = "sh"; }));
    EXPECT_FALSE(change([](auto& l) { l.directory = "tmp"; }));
    // With the slash this is 1024 bytes, one too many; 1023 pass.
    EXPECT_FALSE(change([](auto& l) { l.directory = "/" + std::string(1023, 'd'); }));
    EXPECT_TRUE(change([](auto& l) { l.directory = "/" + std::string(1022, 'd'); }));
    EXPECT_FALSE(change([](auto& l) { l.arguments.assign(257, "a"); }));
    EXPECT_TRUE(change([](auto& l) { l.arguments.assign(256, "a"); }));
    EXPECT_FALSE(change([](auto& l) {
        for (int i = 0; i < 513; ++i)
            l.environment["V" + std::to_string(i)] = "x";
    }));
    // An executable name may be unset, as in good, but not empty.
    EXPECT_FALSE(change([](auto& l) { l.executableName = ""; }));
    // The explicit length keeps the zero byte, at which a plain literal would be cut.
    EXPECT_FALSE(change([](auto& l) { l.arguments = {std::string("a\0b", 3)}; }));
    EXPECT_FALSE(change([](auto& l) { l.environment["A"] = std::string("\0", 1); }));
    EXPECT_FALSE(change([](auto& l) { l.columns = 1001; }));
    EXPECT_FALSE(change([](auto& l) { l.rows = 0; }));
    EXPECT_TRUE(change([](auto& l) {
        l.columns = 1000;
        l.rows = 1;
    }));
    EXPECT_FALSE(change([](auto& l) {
        l.reminderPolicy = TerminalReminderPolicy{};
        l.reminderPolicy->longCommandSeconds = -1;
    }));
    // 65536 bytes of strings in all is the most; "/bin/sh" and "/tmp" take 11 of them.
    EXPECT_TRUE(change([](auto& l) { l.arguments = {std::string(65536 - 11, 'a')}; }));
    // 11 + 65526 = 65537 bytes, one over the limit.
    EXPECT_FALSE(change([](auto& l) { l.arguments = {std::string(65536 - 10, 'a')}; }));
    // An environment entry costs one byte more than its name and value: "K" counts as 2, so 11 + 2
    // + 65523 = 65536 fits, and the added "v" makes 65537.
    EXPECT_FALSE(change([](auto& l) { l.environment["K"] = std::string(65536 - 11 - 2, 'v') + "v"; }));
    EXPECT_TRUE(change([](auto& l) { l.environment["K"] = std::string(65536 - 11 - 2, 'v'); }));
}

TEST(SessionInfoRecord, optionalMembersAreOmittedAndRequiredOnesChecked)
{
    const auto info = TerminalRuntimeSessionInfo::fromJson(Json::parse(minimalSession));
    EXPECT_FALSE(info.outputRevision || info.commands || info.reminderPolicy || info.controlExpiresAt);
    EXPECT_FALSE(info.exitStatus || info.controlOwner || info.agent);
    EXPECT_EQ(info.toJson(), Json::parse(minimalSession));
    for (const char* key : {"running", "nextInputSequence", "id", "pid", "outputOffset"})
        EXPECT_THROW((void)TerminalRuntimeSessionInfo::fromJson(without(Json::parse(minimalSession), key)),
                     JsonDecodeError)
            << key;

    // Running with an exit status is contradictory but must still decode and survive being written
    // again.
    Json inconsistent = Json::parse(minimalSession);
    inconsistent["exitStatus"] = 137;
    inconsistent["controlOwner"] = "owner";
    inconsistent["controlExpiresAt"] = 1000.5;
    inconsistent["outputRevision"] = 3;
    inconsistent["commands"] = Json::array();
    inconsistent["reminderPolicy"] = TerminalReminderPolicy{}.toJson();
    // The largest unsigned 64-bit value, which a signed integer cannot hold and a double would
    // round.
    inconsistent["outputOffset"] = 18446744073709551615ull;
    const auto decoded = TerminalRuntimeSessionInfo::fromJson(inconsistent);
    EXPECT_TRUE(decoded.running);
    EXPECT_EQ(decoded.exitStatus, 137);
    EXPECT_EQ(decoded.toJson(), inconsistent) << "an empty command list is written as []";
}
