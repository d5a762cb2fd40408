#include "app/model/shortcuts/TerminalShortcut.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

const JsonCoding iso{.dates = JsonDateForm::iso8601};

Uuid uuid(const char* text) { return *Uuid::parse(text); }

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TerminalShortcutEvent plain(std::string bytes, std::int64_t delay = 0)
{
    return TerminalShortcutEvent(Uuid::random(), delay, std::move(bytes), false, std::nullopt, {});
}

TerminalShortcut shortcutWith(std::vector<TerminalShortcutEvent> events, double updated = 0)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = "Deploy";
    s.createdAt = Date::fromUnixSeconds(1'700'000'000);
    s.updatedAt = Date::fromUnixSeconds(1'700'000'000 + updated);
    s.events = std::move(events);
    return s;
}

TEST(ShortcutTextCodec, EncodesEscapesAndRuns)
{
    EXPECT_EQ(TerminalShortcutTextCodec::encode(bytesOf({97, 98, 9, 99, 13, 27, 92, 127, 1})),
              "ab\\tc\\r\\e\\\\\\b\\x01");
    EXPECT_EQ(TerminalShortcutTextCodec::encode("h\xc3\xa9\n"), "h\xc3\xa9\\n");
    // Bytes that are not UTF-8 come back as the replacement character.
    EXPECT_EQ(TerminalShortcutTextCodec::encode("a\xff"), "a\xef\xbf\xbd");
    EXPECT_EQ(TerminalShortcutTextCodec::encode(""), "");
}

TEST(ShortcutTextCodec, DecodesEveryEscapeAndPassesMalformedOnesThrough)
{
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"\\x1b[A", bytesOf({27, 91, 65})},
        {"\\x1B", bytesOf({27})},
        {"\\xZZ", bytesOf({92, 120, 90, 90})},
        {"\\x1", bytesOf({92, 120, 49})},
        {"a\\", bytesOf({97, 92})},
        {"\\q", bytesOf({92, 113})},
        {"\\E\\e", bytesOf({27, 27})},
        {"\\n\\r\\t\\b\\\\", bytesOf({10, 13, 9, 127, 92})},
        {"\x08", bytesOf({127})},
        {"", ""},
        {"h\xc3\xa9", "h\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalShortcutTextCodec::decode(c.text), c.bytes) << c.text;
    const auto all = bytesOf({97, 98, 9, 99, 13, 27, 92, 127, 1, 0, 31});
    EXPECT_EQ(TerminalShortcutTextCodec::decode(TerminalShortcutTextCodec::encode(all)), all);
}

TEST(ShortcutEvent, InitialiserKeepsOnlyTheBytesOfItsKind)
{
    const TerminalShortcutEvent open(Uuid::random(), -5, "ls\r", false, std::nullopt, "secret");
    EXPECT_EQ(open.delayMilliseconds, 0);
    EXPECT_EQ(open.bytes, "ls\r");
    EXPECT_TRUE(open.transientProtectedBytes.empty());
    const TerminalShortcutEvent hidden(Uuid::random(), 10, "ls\r", true, std::nullopt, "secret");
    EXPECT_TRUE(hidden.bytes.empty());
    EXPECT_EQ(hidden.transientProtectedBytes, "secret");
}

TEST(ShortcutEvent, LineEndingsBecomeOneCarriageReturn)
{
    EXPECT_EQ(TerminalShortcutEvent::normalizedLineEndings(bytesOf({97, 13, 10, 98, 10})), bytesOf({97, 13, 98, 13}));
    EXPECT_EQ(TerminalShortcutEvent::normalizedLineEndings("\r\r\n\n"), "\r\r\r");
}

TEST(ShortcutJson, MatchesTheGoldenFileAndRoundTrips)
{
    TerminalShortcut s;
    s.id = uuid("aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa");
    s.title = "Log in";
    s.createdAt = *Date::fromIso8601("2026-03-01T09:00:00Z");
    s.updatedAt = *Date::fromIso8601("2026-03-02T10:30:00Z");
    s.durationMilliseconds = 1500;
    s.events = {TerminalShortcutEvent(uuid("11111111-1111-1111-1111-111111111111"), 0, "hi\r", false, std::nullopt, {}),
                TerminalShortcutEvent(
                    uuid("22222222-2222-2222-2222-222222222222"), 1500, {}, true,
                    TerminalShortcut::defaultProtectedReference(s.id, uuid("22222222-2222-2222-2222-222222222222")),
                    "pa55\r")};
    s.hasProtectedInput = true;

    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/app/model/shortcuts/tests/golden/shortcuts.json");
    std::stringstream golden;
    golden << in.rdbuf();
    const Json written = Json::array({s.toJson(iso)});
    EXPECT_EQ(written.dump(2) + "\n", golden.str());
    // The transient secret never reaches the text.
    EXPECT_EQ(written.dump().find("pa55"), std::string::npos);

    auto read = TerminalShortcut::fromJson(Json::parse(golden.str())[0], iso);
    auto expected = s;
    expected.events[1].transientProtectedBytes.clear();
    EXPECT_EQ(read, expected);
    EXPECT_EQ(TerminalShortcut::fromJson(read.toJson(iso), iso), read);
}

TEST(ShortcutJson, ReadsEventBytesFromEitherKey)
{
    const struct {
        const char* json;
        std::string bytes;
    } cases[] = {
        {R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":3,"bytes":[104,105]})", "hi"},
        {R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":3,"bytes":"hi\\r"})", "hi\r"},
        {R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":3,"text":"a","bytes":[98]})", "a"},
        {R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":3})", ""},
        // Protected: neither key is read.
        {R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":3,"requiresEchoOff":true,"text":"x","bytes":[1]})",
         ""},
    };
    for (const auto& c : cases) {
        const auto event = TerminalShortcutEvent::fromJson(Json::parse(c.json));
        EXPECT_EQ(event.bytes, c.bytes) << c.json;
        EXPECT_TRUE(event.transientProtectedBytes.empty());
    }
    // A negative delay is read as it stands.
    EXPECT_EQ(TerminalShortcutEvent::fromJson(
                  Json::parse(R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":-4})"))
                  .delayMilliseconds,
              -4);
}

TEST(ShortcutJson, RefusesMalformedDocuments)
{
    const char* events[] = {
        R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":0,"bytes":[104,256]})",
        R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":0,"bytes":{"a":1}})",
        R"({"id":"not-a-uuid","delayMilliseconds":0})",
        R"({"id":"11111111-1111-1111-1111-111111111111"})",
        R"({"id":"11111111-1111-1111-1111-111111111111","delayMilliseconds":"1"})",
    };
    for (const char* json : events)
        EXPECT_THROW((void)TerminalShortcutEvent::fromJson(Json::parse(json)), JsonDecodeError) << json;

    auto shortcut = shortcutWith({plain("a")}).toJson(iso);
    shortcut.erase("requiresUserAuthentication");
    shortcut.erase("allowsAutomationPlayback");
    const auto read = TerminalShortcut::fromJson(shortcut, iso);
    EXPECT_FALSE(read.requiresUserAuthentication);
    EXPECT_TRUE(read.allowsAutomationPlayback);
    for (const char* key :
         {"id", "title", "createdAt", "updatedAt", "durationMilliseconds", "events", "hasProtectedInput"}) {
        auto missing = shortcut;
        missing.erase(key);
        EXPECT_THROW((void)TerminalShortcut::fromJson(missing, iso), JsonDecodeError) << key;
    }
    auto badDate = shortcut;
    badDate["createdAt"] = "yesterday";
    EXPECT_THROW((void)TerminalShortcut::fromJson(badDate, iso), JsonDecodeError);
}

TEST(ShortcutNormalizing, CleansTitleDurationAndEvents)
{
    auto s = shortcutWith({plain("a"), plain(""),
                           TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::string(""), {}),
                           TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::nullopt, {})});
    s.title = "  \n ";
    s.durationMilliseconds = -3;
    s.hasProtectedInput = true;
    const auto clean = s.normalized();
    EXPECT_EQ(clean.title, L10n::string("shortcut.default_title"));
    EXPECT_EQ(clean.durationMilliseconds, 0);
    ASSERT_EQ(clean.events.size(), 1u);
    EXPECT_FALSE(clean.hasProtectedInput);

    s.title = " " + std::string(100, 'x') + " ";
    EXPECT_EQ(s.normalized().title, std::string(80, 'x'));
    s.title = std::string(90, 'x') + "\xc3\xa9";
    EXPECT_EQ(s.normalized().title, std::string(80, 'x'));

    auto hidden = shortcutWith({TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::nullopt, "pw")});
    EXPECT_TRUE(hidden.normalized().hasProtectedInput);
}

TEST(ShortcutNormalizing, ListSortsNewestFirstDropsEmptyAndKeepsEveryOther)
{
    std::vector<TerminalShortcut> list;
    for (int i = 0; i < 30; ++i)
        list.push_back(shortcutWith({plain("x")}, i % 10));
    list.push_back(shortcutWith({plain("")}, 100));
    const auto clean = TerminalShortcut::normalizedList(list);
    // Nothing with content is dropped: a list past the stored maximum is refused where
    // shortcuts are added, never cut here.
    ASSERT_EQ(clean.size(), 30u);
    for (std::size_t i = 1; i < clean.size(); ++i)
        EXPECT_GE(clean[i - 1].updatedAt, clean[i].updatedAt);
    // Stable: equal dates keep their order.
    EXPECT_EQ(clean[0].id, list[9].id);
    EXPECT_EQ(clean[1].id, list[19].id);
    EXPECT_EQ(clean[2].id, list[29].id);
}

TEST(ShortcutPredicates, AutomationDenialOrderAndCanPlay)
{
    auto s = shortcutWith({});
    s.hasProtectedInput = true;
    s.allowsAutomationPlayback = false;
    EXPECT_EQ(s.automationDenial(), TerminalShortcutAutomationDenial::notPlayable);
    s.events = {plain("a")};
    EXPECT_EQ(s.automationDenial(), TerminalShortcutAutomationDenial::protectedInput);
    s.hasProtectedInput = false;
    EXPECT_EQ(s.automationDenial(), TerminalShortcutAutomationDenial::automationDisabled);
    EXPECT_FALSE(s.canAutomationPlay());
    s.allowsAutomationPlayback = true;
    EXPECT_EQ(s.automationDenial(), std::nullopt);
    EXPECT_TRUE(s.canAutomationPlay());
    EXPECT_EQ(s.eventCount(), 1u);
}

TEST(ShortcutProtectedInputs, ListsAccountsWithTheDefaultReference)
{
    const auto eventA = Uuid::random();
    const auto eventB = Uuid::random();
    auto s = shortcutWith({plain("user\r"), TerminalShortcutEvent(eventA, 0, {}, true, std::nullopt, "pw"),
                           TerminalShortcutEvent(eventB, 0, {}, true, std::string("  custom/ref \n"), {})});
    const auto inputs = TerminalShortcutProtectedInput::list({s});
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].eventIndex, 1);
    EXPECT_EQ(inputs[0].account, "terminal-shortcut/" + s.id.toString() + "/" + eventA.toString());
    EXPECT_TRUE(inputs[0].accountBelongsToShortcut());
    EXPECT_EQ(inputs[0].id(), s.id.toString() + ":" + eventA.toString() + ":" + inputs[0].account);
    EXPECT_EQ(inputs[1].account, "custom/ref");
    EXPECT_FALSE(inputs[1].accountBelongsToShortcut());
    auto foreign = inputs[0];
    foreign.shortcutID = Uuid::random();
    EXPECT_FALSE(foreign.accountBelongsToShortcut());
}

} // namespace
} // namespace corvane
