/*
 * Checks the request record in both directions: toJson and encodedFrame write it, fromJson and
 * decodeLine read it back. The tests go from the smallest record to one with its optional members
 * set, then to JSON with one fault at a time, and last to whole lines that are too deep, too long
 * or malformed. Refusals must surface as JsonDecodeError, including those that come from text that
 * is not JSON.
 */
#include "runtime-core/protocol/TerminalRuntimeRequest.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const char* const id = "00000000-0000-0000-0000-0000000000AA";

// The smallest JSON that decodes. The table below adds one member to it at a time, so a refusal
// can be put down to that member.
Json base(const char* action = "list") { return Json{{"protocolVersion", 3}, {"id", id}, {"action", action}}; }

} // namespace

TEST(RequestRecord, minimalRequestEncodesExactlyTheCommonMembers)
{
    const TerminalRuntimeRequest r(TerminalRuntimeAction::list);
    const Json j = r.toJson();
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j["protocolVersion"], 3);
    EXPECT_EQ(j["action"], "list");
    EXPECT_EQ(j["id"], r.id.toString());
    // Two requests made in a row must differ in ID, which shows that the constructor draws a new
    // one.
    EXPECT_NE(r.id, TerminalRuntimeRequest(TerminalRuntimeAction::list).id);
    const std::string frame = r.encodedFrame();
    EXPECT_EQ(frame.back(), '\n');
    // The first line feed is also the last byte, so a receiver can split the stream at line feeds.
    EXPECT_EQ(frame.find('\n'), frame.size() - 1);
}

TEST(RequestRecord, everyMemberRoundTripsItsWireForm)
{
    TerminalRuntimeRequest r(TerminalRuntimeAction::input);
    r.id = *Uuid::parse(id);
    r.capability = "cap";
    r.sessionID = Uuid::random();
    r.generation = Uuid::random();
    r.controlEpoch = Uuid::random();
    r.launch = TerminalRuntimeLaunch("/bin/sh", "/");
    r.after = TerminalRuntimeOutputCursor{*r.generation, 42};
    r.data = std::string("abc");
    r.columns = 100;
    r.rows = 40;
    r.owner = "owner";
    r.source = TerminalRuntimeInputSource::ai;
    // The largest unsigned 64-bit value: it would change if it passed through a signed integer or
    // a double on the way. The false and the negative number below likewise check that a set
    // member is written whatever its value.
    r.inputSequence = 18446744073709551615ull;
    r.expectedEchoEnabled = false;
    r.expectedForegroundPID = -5;
    r.attentionID = Uuid::random();
    r.attentionVersion = 4;
    r.reminderPolicy = TerminalReminderPolicy{};
    r.eventAfter = TerminalEventCursor{Uuid::random(), 9};
    r.eventLimit = 100;
    r.agentKind = TerminalAgentKind::fenmoor;
    r.agentReport = TerminalAgentReport{
        Uuid::random(), Uuid::random(), "t", 1, TerminalAgentActivity::idle, {}, {}, {}};
    r.commandID = Uuid::random();
    const Json j = r.toJson();
    // Three common members plus the 22 optional ones set above. A member that toJson forgets makes
    // the count fall short, which the round trip alone would not reveal.
    EXPECT_EQ(j.size(), 25u);
    EXPECT_EQ(j["data"], "YWJj");
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro argument separators.
    EXPECT_EQ(j["after"], (Json{{"generation", r.generation->toString()}, {"offset", 42}}));
    const auto back = TerminalRuntimeRequest::decodeLine(dumpCompact(j));
    EXPECT_EQ(back.toJson(), j);
    EXPECT_EQ(back.data, "abc");
    EXPECT_EQ(back.after, r.after);
}

TEST(RequestRecord, decodingIsStrictAboutRequiredAndPresentMembers)
{
    struct Case {
        const char* name;
        Json json;
        bool decodes;
    } cases[] = {
        {"minimal", base(), true},
        {"no id", Json{{"protocolVersion", 3}, {"action", "list"}}, false},
        {"null id", Json{{"protocolVersion", 3}, {"id", nullptr}, {"action", "list"}}, false},
        {"no version", Json{{"id", id}, {"action", "list"}}, false},
        {"unknown action", base("List"), false},
        {"version 2 still decodes", Json{{"protocolVersion", 2}, {"id", id}, {"action", "list"}}, true},
        {"null owner, extra key",
         [] {
             auto j = base();
             j["owner"] = nullptr;
             j["extra"] = 1;
             return j;
         }(),
         true},
        {"bad base64",
         [] {
             auto j = base();
             j["data"] = "YWJ";
             return j;
         }(),
         false},
        {"bad session",
         [] {
             auto j = base();
             j["sessionID"] = "x";
             return j;
         }(),
         false},
        {"snake source",
         [] {
             auto j = base();
             j["source"] = "protocol_reply";
             return j;
         }(),
         false},
        {"bad agent kind",
         [] {
             auto j = base();
             j["agentKind"] = "Claude";
             return j;
         }(),
         false},
        {"bad launch",
         [] {
             auto j = base();
             j["launch"] = Json::object();
             return j;
         }(),
         false},
        {"negative sequence",
         [] {
             auto j = base();
             j["inputSequence"] = -1;
             return j;
         }(),
         false},
        {"not an object", Json::array(), false},
    };
    // A null optional member counts as absent and an unknown key is ignored, but a member that is
    // present with a bad value fails the whole record. Version 2 decodes here because decoding
    // does not compare the version. Another exception type than JsonDecodeError would escape the
    // catch and fail the test.
    for (const auto& c : cases) {
        bool decoded = true;
        try {
            const auto r = TerminalRuntimeRequest::fromJson(c.json);
            if (c.json.contains("owner")) {
                EXPECT_FALSE(r.owner);
            }
        } catch (const JsonDecodeError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.name;
    }
}

TEST(RequestRecord, hostileLinesAreRefusedBeforeDecoding)
{
    // About 20,000 bytes, well within the line limit, and "x" is an unknown key that would
    // otherwise be ignored, so it is the nesting that gets this line refused.
    const std::string deep = R"({"protocolVersion":3,"id":")" + std::string(id) + R"(","action":"hello","x":)"
                             + std::string(10000, '[') + std::string(10000, ']') + "}";
    EXPECT_THROW((void)TerminalRuntimeRequest::decodeLine(deep), JsonDecodeError);

    // A line whose frame (with its line feed) is exactly the limit is decoded; one byte more is refused.
    const std::string head = R"({"protocolVersion":3,"id":")" + std::string(id) + R"(","action":"hello","pad":")";
    // The 2 stands for the closing quote and brace, which brings the line to 131071 bytes; with
    // its line feed that is 131072, or 128 * 1024.
    std::string line = head + std::string(131071 - head.size() - 2, 'p') + "\"}";
    ASSERT_EQ(line.size(), 131071u);
    EXPECT_NO_THROW((void)TerminalRuntimeRequest::decodeLine(line));
    // The added byte lands inside the pad text, so the line stays valid JSON and length is the
    // only thing wrong with it.
    line.insert(head.size(), "p");
    EXPECT_THROW((void)TerminalRuntimeRequest::decodeLine(line), JsonDecodeError);

    for (const char* bad : {"", "{", "not json", "{\"protocolVersion\":3}"})
        EXPECT_THROW((void)TerminalRuntimeRequest::decodeLine(bad), JsonDecodeError) << bad;

    // A NUL does not end the line early.
    const std::string hello = R"({"protocolVersion":3,"id":")" + std::string(id) + R"(","action":"hello"})";
    EXPECT_NO_THROW((void)TerminalRuntimeRequest::decodeLine(hello));
    // The NUL is added as a char, since a "\0" literal would count as an empty C string and add
    // nothing. The message gives the size because a NUL would not be visible in the text.
    for (const std::string& withNul : {hello + '\0', hello + '\0' + "garbage", std::string(1, '\0') + hello})
        EXPECT_THROW((void)TerminalRuntimeRequest::decodeLine(withNul), JsonDecodeError) << withNul.size();
}
