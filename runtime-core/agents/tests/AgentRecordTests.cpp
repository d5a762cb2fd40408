/*
 * Checks the JSON form of snapshots, reports and grants, the comparison that ignores timing, the
 * token functions, the identifier limits and the enum texts. Two snapshot texts are shared: one
 * has just the required keys, the other has the optional ones as well. Each use parses its text
 * anew, so a test can alter its copy without affecting another.
 */
#include "runtime-core/agents/TerminalAgentGrant.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/agents/TerminalAgentReportError.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Erasing a key from this text must make decoding fail, since it holds no optional ones.
const char* const minimalSnapshot =
    R"({"instanceID":"00000000-0000-0000-0000-00000000000A","runID":"00000000-0000-0000-0000-00000000000B",)"
    R"("kind":"codex","activity":"working","source":"foregroundProcess","confidence":"medium",)"
    R"("reason":"foregroundDetected","updatedAt":12.5,"reportSequence":0,"ruleVersion":2})";

// expiresAt is 12.5 + 120, the lifetime of a report. The counter is the largest 64-bit value,
// which a double could not hold exactly, so a detour through floating point would show.
const char* const fullSnapshot =
    R"({"instanceID":"00000000-0000-0000-0000-00000000000A","runID":"00000000-0000-0000-0000-00000000000B",)"
    R"("kind":"claude","activity":"blocked","blockReason":"approval","lastResult":"completed",)"
    R"("source":"integration","confidence":"high","reason":"reported","updatedAt":12.5,"expiresAt":132.5,)"
    R"("reportSequence":18446744073709551615,"ruleVersion":2,)"
    R"("context":{"sessionID":"00000000-0000-0000-0000-00000000000C","taskID":"t-1","gateID":"g:2"}})";

TerminalAgentSnapshot snapshot(const char* text) { return TerminalAgentSnapshot::fromJson(Json::parse(text)); }

} // namespace

TEST(AgentRecords, snapshotsRoundTripExactJson)
{
    // Comparing parsed values ignores spacing but would show an optional key written as null.
    for (const char* text : {minimalSnapshot, fullSnapshot})
        EXPECT_EQ(snapshot(text).toJson(), Json::parse(text)) << text;
    const auto s = snapshot(minimalSnapshot);
    EXPECT_FALSE(s.blockReason || s.lastResult || s.expiresAt || s.context);
    EXPECT_EQ(s.updatedAt, Date::fromReferenceSeconds(12.5));
    EXPECT_EQ(snapshot(fullSnapshot).reportSequence, std::numeric_limits<std::uint64_t>::max());
}

TEST(AgentRecords, snapshotDecodingIsStrict)
{
    // A null value means that the key is erased; the others put in a wrong case, sign, type or
    // form.
    const std::pair<const char*, Json> breaks[] = {
        {"ruleVersion", nullptr},     {"reportSequence", nullptr}, {"kind", "Codex"},
        {"activity", "Working"},      {"reportSequence", -1},      {"updatedAt", "2001-01-01T00:00:00Z"},
        {"instanceID", "not-a-uuid"},
    };
    for (const auto& [key, value] : breaks) {
        Json j = Json::parse(minimalSnapshot);
        if (value.is_null())
            j.erase(key);
        else
            j[key] = value;
        try {
            (void)TerminalAgentSnapshot::fromJson(j);
            // Reached only if decoding accepted the broken object.
            ADD_FAILURE() << key << " " << value;
        } catch (const JsonDecodeError& e) {
            // The error must name the key at fault, not just say that decoding failed.
            EXPECT_EQ(e.key(), key);
        }
    }
    // Strictness has two limits: a null optional key counts as absent, and an unknown key is
    // ignored.
    Json extra = Json::parse(minimalSnapshot);
    extra["blockReason"] = nullptr;
    extra["unknownKey"] = 1;
    EXPECT_EQ(TerminalAgentSnapshot::fromJson(extra), snapshot(minimalSnapshot));
}

TEST(AgentRecords, sameEvidenceIgnoresOnlyTimingAndReportCounter)
{
    const auto a = snapshot(fullSnapshot);
    auto b = a;
    // Changes exactly the three ignored members, one of them by removing its value.
    b.updatedAt = b.updatedAt.addingSeconds(5);
    b.expiresAt.reset();
    b.reportSequence = 3;
    EXPECT_TRUE(TerminalAgentSnapshot::sameEvidence(a, b));
    // The ordinary comparison still sees a difference, which proves that the changes above took
    // effect.
    EXPECT_NE(a, b);
    auto c = a;
    c.reason = TerminalAgentReason::expired;
    EXPECT_FALSE(TerminalAgentSnapshot::sameEvidence(a, c));
    auto d = a;
    // A change inside the nested context counts as new evidence too.
    d.context->taskID = "other";
    EXPECT_FALSE(TerminalAgentSnapshot::sameEvidence(a, d));
    EXPECT_TRUE(TerminalAgentSnapshot::sameEvidence(std::nullopt, std::nullopt));
    // Tried both ways round, because the function copies its left side and reads the right one.
    EXPECT_FALSE(TerminalAgentSnapshot::sameEvidence(a, std::nullopt));
    EXPECT_FALSE(TerminalAgentSnapshot::sameEvidence(std::nullopt, a));
}

TEST(AgentRecords, reportAndGrantJson)
{
    // A blocked report without a reason breaks the monitor's rule, yet it must decode, because
    // that rule is applied later.
    const char* report = R"({"instanceID":"00000000-0000-0000-0000-00000000000A",)"
                         R"("runID":"00000000-0000-0000-0000-00000000000B","token":"tok","sequence":7,)"
                         R"("activity":"blocked","blockReason":null})";
    const auto r = TerminalAgentReport::fromJson(Json::parse(report));
    EXPECT_FALSE(r.blockReason);
    EXPECT_EQ(r.sequence, 7u);
    Json expected = Json::parse(report);
    // The null key is read as empty and then not written, so the expected object must lose it.
    expected.erase("blockReason");
    EXPECT_EQ(r.toJson(), expected);
    Json noToken = expected;
    noToken.erase("token");
    EXPECT_THROW((void)TerminalAgentReport::fromJson(noToken), JsonDecodeError);

    const char* grant = R"({"instanceID":"00000000-0000-0000-0000-00000000000A",)"
                        R"("runID":"00000000-0000-0000-0000-00000000000B","token":"abc"})";
    EXPECT_EQ(TerminalAgentGrant::fromJson(Json::parse(grant)).toJson(), Json::parse(grant));

    const auto token = TerminalAgentGrant::makeToken();
    // Each of the two UUID texts has 36 characters, which is where the next check splits the
    // token.
    EXPECT_EQ(token.size(), 72u);
    EXPECT_TRUE(Uuid::parse(token.substr(0, 36)) && Uuid::parse(token.substr(36)));
    EXPECT_NE(token, TerminalAgentGrant::makeToken());
    EXPECT_TRUE(TerminalAgentGrant::tokenMatches(token, token));
    // Dropping the first character also shortens the text, so this covers tokens of unequal
    // length.
    EXPECT_FALSE(TerminalAgentGrant::tokenMatches(token, token.substr(1)));
    // Equal texts still fail when they are empty.
    EXPECT_FALSE(TerminalAgentGrant::tokenMatches("", ""));
}

TEST(AgentRecords, reportedContextValidity)
{
    // The mixed cases show that bytes are counted: 63 + 2 + 63 gives 128 bytes and passes, while
    // 64 + 2 + 63 gives 129 bytes and fails, though it has just 128 characters.
    const std::pair<std::string, bool> cases[] = {
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"Az09-_:./", true},
        {"has blank", false},
        {"has#sign", false},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xce\xb1", true},                        // Cyrillic and Greek letters
        {std::string(63, 'a') + "\xd0\x9f" + std::string(63, 'b'), true},  // 128 bytes
        {std::string(64, 'a') + "\xd0\x9f" + std::string(63, 'b'), false}, // 129 bytes
        {"\xff", false},
    };
    // Each text is tried as taskID and as gateID with the other absent, so a check missing for
    // either one would show.
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ((TerminalAgentReportedContext{Uuid(), text, std::nullopt}.isValid()), valid) << text;
        EXPECT_EQ((TerminalAgentReportedContext{Uuid(), std::nullopt, text}.isValid()), valid) << text;
    }
    EXPECT_TRUE((TerminalAgentReportedContext{Uuid(), std::nullopt, std::nullopt}.isValid()));
}

TEST(AgentRecords, vocabulariesMatchTheirWireTextsExactly)
{
    EXPECT_EQ(toString(TerminalAgentReason::foregroundDetected), "foregroundDetected");
    EXPECT_EQ(fromString<TerminalAgentReason>("unrecognizedScreen"), TerminalAgentReason::unrecognizedScreen);
    // A new reason means changing this count as well as the table.
    EXPECT_EQ(EnumTable<TerminalAgentReason>::entries.size(), 12u);
    EXPECT_EQ(toString(TerminalAgentReportError::invalidCapability), "invalidCapability");
    // Matching forgives neither a different case nor a trailing space.
    for (const char* bad : {"Claude", "", "CLAUDE", "fenmoor "})
        EXPECT_FALSE(fromString<TerminalAgentKind>(bad)) << bad;
    EXPECT_FALSE(fromString<TerminalAgentSource>("foreground_process"));
    // Reads every text back to its value; two values sharing one text would fail here.
    for (const auto& [value, text] : EnumTable<TerminalAgentActivity>::entries)
        EXPECT_EQ(fromString<TerminalAgentActivity>(text), value);
}
