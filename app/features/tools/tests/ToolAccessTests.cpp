/*
 * Checks how tool clients are admitted and how each decision is recorded: client ID clean-up,
 * token comparison, the write gate and the audit log. The tests call static functions of
 * TerminalToolAccess, and those that write audit records pass a location in a temporary folder so
 * the file can be read back. The audit file holds one JSON object per line, keeps mode 0600 and is
 * renamed to numbered files as it grows.
 */
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/tests/ToolTestSupport.h"
#include "common/Log.h"
#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace corvane {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;

TEST(ToolAccess, ClientIDsAreTrimmedAndChecked)
{
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> normalized;
    };
    // Trimming comes before checking, so " corvane-cli\n" passes while the inner space of "a b" is
    // refused, and three spaces trim to nothing and give nullopt. The length limit is inclusive:
    // 80 characters pass, 81 do not. The NUL case gives its length of 3 because a plain literal
    // would end at "a", which is a valid ID. The lone 0xff byte is not valid UTF-8.
    const Case cases[] = {
        {" corvane-cli\n", "corvane-cli"},
        {"agent_1.x", "agent_1.x"},
        {"Überagent-ß", "Überagent-ß"},
        {"a/b", std::nullopt},
        {"a b", std::nullopt},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalToolAccess::normalizedClientID(c.given), c.normalized) << c.given.value_or("(none)");
}

TEST(ToolAccess, TokensCompareWholly)
{
    const std::string stored(64, 'a');
    EXPECT_TRUE(TerminalToolAccess::tokensMatch(stored, stored));
    EXPECT_FALSE(TerminalToolAccess::tokensMatch(stored, stored.substr(0, 63)));
    EXPECT_FALSE(TerminalToolAccess::tokensMatch(stored, stored + "a"));
    EXPECT_FALSE(TerminalToolAccess::tokensMatch(stored, std::string(63, 'a') + "b"));
    // Same length as the stored token and different only in the last byte, which is a real NUL. A
    // comparison that treated the tokens as C strings could misjudge where this one ends.
    EXPECT_FALSE(TerminalToolAccess::tokensMatch(stored, std::string(63, 'a') + '\0'));
    // Malformed requests are refused before any keychain look-up.
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("corvane-cli", std::string(257, 'a')));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("corvane-cli", std::string()));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("corvane-cli", std::nullopt));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("bad id", stored));
}

TEST(ToolAccess, AuditAppendsOneSortedLinePerDecisionWithoutSecrets)
{
    TempDir dir;
    const TerminalToolLocation location(dir.path + "/Tools");
    TerminalToolAccess::audit(" agent-7 ", "input", true, location);
    const std::string path = location.root + "/access-audit.jsonl";
    ::chmod(path.c_str(), 0644);
    // The mode was just loosened to 0644, so the 0600 check below shows that appending to an
    // existing file tightens it again, not just creating one.
    TerminalToolAccess::audit("a/b", "create_tab", false, location);
    EXPECT_EQ(modeOf(path), 0600U);
    const std::string text = readText(path);
    const auto firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    const auto first = Json::parse(text.substr(0, firstEnd));
    // The 11 characters are the opening brace, the quoted key, the colon and the value's opening
    // quote. Finding "action" first fits the sorted key order.
    EXPECT_EQ(text.substr(0, 11), R"({"action":")");
    EXPECT_EQ(first["clientID"], "agent-7");
    EXPECT_EQ(first["result"], "authorized");
    const auto second = Json::parse(text.substr(firstEnd + 1));
    // "a/b" does not pass normalization, so the record says "unpaired" and the raw text a client
    // sent stays out of the log.
    EXPECT_EQ(second["clientID"], "unpaired");
    EXPECT_EQ(second["result"], "denied");
    // Pins the record at four fields, so adding one makes this fail and forces a decision about
    // what may be logged.
    EXPECT_EQ(second.size(), 4U);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(ToolAccess, AuditTurnsOverAtItsSizeCap)
{
    TempDir dir;
    const TerminalToolLocation location(dir.path);
    const std::string path = dir.path + "/access-audit.jsonl";
    const std::string big(TerminalToolAccess::auditRotationBytes, 'x');
    // Each round seeds a file already past the cap, so each audit call has to rotate. Two rounds
    // more than the number of kept generations means the oldest files must drop off the end, which
    // the check for generation + 1 confirms.
    for (int round = 0; round < TerminalToolAccess::auditGenerations + 2; ++round) {
        writeText(path, big + std::to_string(round));
        TerminalToolAccess::audit("agent", "input", false, location);
    }
    EXPECT_LT(fs::file_size(path), 1000U) << "the newest file holds only the last record";
    for (int generation = 1; generation <= TerminalToolAccess::auditGenerations; ++generation)
        EXPECT_TRUE(fs::exists(path + "." + std::to_string(generation))) << generation;
    EXPECT_FALSE(fs::exists(path + "." + std::to_string(TerminalToolAccess::auditGenerations + 1)));
    // A record would start with a brace, so the "x" shows that the oversized file itself was moved
    // to ".1".
    EXPECT_EQ(readText(path + ".1").substr(0, 1), "x");
}

TEST(ToolAccess, AuditFailureIsLoggedNotThrown)
{
    TempDir dir;
    writeText(dir.path + "/Tools", "a file where the folder should be");
    std::vector<std::string> lines;
    auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    TerminalToolAccess::audit("agent", "input", true, TerminalToolLocation(dir.path + "/Tools"));
    // The sink captures the local vector by reference, so the previous one must be back in place
    // before this test returns.
    setSystemLogSink(previous);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("Corvane tool access audit failed: "));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(ToolAccess, WritesAreRefusedAndAuditedWhileToolWritesAreOff)
{
    tooltest::TempDir dir;
    const TerminalToolLocation location(dir.path);
    // Whatever the token, nothing is looked up and the decision is recorded as denied.
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite("corvane-cli", std::string(64, 'a'), "input", false, location));
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite(std::nullopt, std::nullopt, "send_mouse", false, location));
    const std::string text = tooltest::readText(dir.path + "/access-audit.jsonl");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // The match stops after "result" because the record's remaining field follows it.
    EXPECT_NE(text.find(R"("action":"input","clientID":"corvane-cli","result":"denied")"), std::string::npos);
    EXPECT_NE(text.find(R"("action":"send_mouse","clientID":"unpaired","result":"denied")"), std::string::npos);
}

} // namespace
} // namespace corvane
