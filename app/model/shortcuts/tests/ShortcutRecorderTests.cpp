#include "app/model/shortcuts/TerminalShortcutRecorder.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const Date start = Date::fromUnixSeconds(1'700'000'000);

Date at(double seconds) { return start.addingSeconds(seconds); }

// `count` copies of `c` and a carriage return.
std::string line(std::size_t count, char c)
{
    std::string out(count, c);
    out.push_back('\r');
    return out;
}

// What one recorded event holds, with its kind.
struct Recorded {
    std::string bytes;
    std::int64_t delay;
    bool protectedInput;
    bool operator==(const Recorded&) const = default;
};

std::vector<Recorded> recorded(const TerminalShortcut& shortcut)
{
    std::vector<Recorded> out;
    for (const auto& e : shortcut.events)
        out.push_back(
            {e.requiresEchoOff ? e.transientProtectedBytes : e.bytes, e.delayMilliseconds, e.requiresEchoOff});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Recorded& r)
{
    return os << "{" << ::testing::PrintToString(r.bytes) << ", " << r.delay << (r.protectedInput ? ", hidden}" : "}");
}

struct Input {
    std::string bytes;
    std::optional<bool> echo;
    double seconds;
};

TEST(ShortcutRecorder, CutsInputIntoEventsAtLineEndsAndEchoChanges)
{
    const struct {
        const char* name;
        std::vector<Input> inputs;
        double stop;
        std::vector<Recorded> expected;
    } cases[] = {
        {"one call", {{"ls\r", true, 2}}, 3, {{"ls\r", 2000, false}}},
        {"three calls: the delay runs to the first byte",
         {{"l", true, 2}, {"s", true, 2.5}, {"\r", true, 3}},
         4,
         {{"ls\r", 2000, false}}},
        {"a password then the echo comes back",
         {{"sudo -k\r", true, 1}, {"hunter2\r", false, 2}, {"id\r", true, 4}},
         5,
         {{"sudo -k\r", 1000, false}, {"hunter2\r", 1000, true}, {"id\r", 2000, false}}},
        {"no echo state reported is protected", {{"secret\r", std::nullopt, 1}}, 2, {{"secret\r", 1000, true}}},
        {"echo-on input without a line end is closed by echo-off input",
         {{"ab", true, 1}, {"cd", false, 1}},
         2,
         {{"ab", 1000, false}, {"cd", 0, true}}},
        {"input without a line end ends with the recording", {{"partial", true, 1}}, 2, {{"partial", 1000, false}}},
        {"CR LF in one input is one line end",
         {{"ls\r\npwd\r", true, 1}},
         2,
         {{"ls\r\n", 1000, false}, {"pwd\r", 0, false}}},
        {"a lone LF ends a line", {{"a\nb\n", true, 1}}, 2, {{"a\n", 1000, false}, {"b\n", 0, false}}},
        {"ten minutes of quiet count as five", {{"late\r", true, 600}}, 601, {{"late\r", 300'000, false}}},
        {"time running backwards gives no negative delay", {{"x\r", true, -5}}, 1, {{"x\r", 0, false}}},
    };
    for (const auto& c : cases) {
        TerminalShortcutRecorder recorder(start);
        for (const auto& input : c.inputs)
            recorder.record(input.bytes, input.echo, at(input.seconds));
        const auto shortcut = recorder.finish("T", Uuid::random(), std::nullopt, at(c.stop));
        ASSERT_TRUE(shortcut) << c.name;
        EXPECT_EQ(recorded(*shortcut), c.expected) << c.name;
        const bool anyProtected = std::any_of(c.expected.begin(), c.expected.end(),
                                              [](auto& r) { return r.protectedInput; });
        EXPECT_EQ(shortcut->hasProtectedInput, anyProtected) << c.name;
        for (const auto& e : shortcut->events)
            EXPECT_FALSE(e.protectedBytesReference) << c.name;
    }
}

TEST(ShortcutRecorder, FinishedShortcutCarriesTheRecordingAndNothingRecordedGivesNone)
{
    TerminalShortcutRecorder empty(start);
    empty.record("", true, at(1));
    EXPECT_FALSE(empty.finish("T", Uuid::random(), std::nullopt, at(2)));

    TerminalShortcutRecorder recorder(start);
    recorder.record("make\r", true, at(1));
    const auto id = Uuid::random();
    TerminalExecutionContext context;
    context.workingDirectory = "/srv";
    const auto shortcut = recorder.finish("  " + std::string(100, 'x') + "\n", id, context, at(7.5));
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->id, id);
    EXPECT_EQ(shortcut->title, std::string(80, 'x'));
    EXPECT_EQ(shortcut->createdAt, start);
    EXPECT_EQ(shortcut->updatedAt, at(7.5));
    EXPECT_EQ(shortcut->durationMilliseconds, 7500);
    EXPECT_EQ(shortcut->executionContext, context);
    EXPECT_FALSE(shortcut->requiresUserAuthentication);
    EXPECT_TRUE(shortcut->allowsAutomationPlayback);

    TerminalShortcutRecorder blank(start);
    blank.record("x", true, at(1));
    EXPECT_EQ(blank.finish(" ", id, std::nullopt, at(0))->title, L10n::string("shortcut.default_title"));
    EXPECT_EQ(blank.finish(" ", id, std::nullopt, at(0))->durationMilliseconds, 0) << "a stop before the start";
}

TEST(ShortcutRecorder, StopsAtTheByteLimitInsideAChunk)
{
    TerminalShortcutRecorder recorder(start);
    // 65,000 bytes in events, then a line of 1000: its first 536 bytes stay, the rest (its CR
    // included) is dropped, so the chunk becomes an event only at the end.
    for (int i = 0; i < 65; ++i)
        recorder.record(line(999, 'a'), true, at(1));
    ASSERT_EQ(recorder.totalRecordedBytes(), 65'000);
    recorder.record(line(999, 'b'), true, at(2));
    EXPECT_EQ(recorder.events().size(), 65u);
    EXPECT_EQ(recorder.pendingBytes(), std::string(536, 'b'));
    recorder.record("more\r", true, at(3));
    const auto shortcut = recorder.finish("T", Uuid::random(), std::nullopt, at(4));
    ASSERT_EQ(shortcut->events.size(), 66u);
    EXPECT_EQ(shortcut->events.back().bytes, std::string(536, 'b'));

    TerminalShortcutRecorder big(start);
    big.record(std::string(70'000, 'z'), true, at(1));
    big.record("later\r", true, at(2));
    const auto one = big.finish("T", Uuid::random(), std::nullopt, at(3));
    ASSERT_EQ(one->events.size(), 1u);
    EXPECT_EQ(one->events[0].bytes.size(), 65'536u);
}

TEST(ShortcutRecorder, StopsAtTheEventLimit)
{
    TerminalShortcutRecorder recorder(start);
    for (int i = 0; i < 4100; ++i)
        recorder.record("\r", true, at(1));
    recorder.record("ignored", true, at(2));
    const auto shortcut = recorder.finish("T", Uuid::random(), std::nullopt, at(3));
    EXPECT_EQ(shortcut->events.size(), 4000u);
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(ShortcutPlaybackBytes, EachReferenceIsLookedUpOncePerRun)
{
    int lookups = 0;
    auto& installed = TerminalShortcutSecretLookup::installed();
    const auto previous = installed;
    installed = [&](const std::string& reference) -> std::optional<std::string> {
        ++lookups;
        if (reference == "missing")
            return std::nullopt;
        return "secret of " + reference;
    };
    const TerminalShortcutEvent plain(Uuid::random(), 0, "ls\r", false, std::nullopt, "ignored");
    const TerminalShortcutEvent fresh(Uuid::random(), 0, "ignored", true, "ref", "typed\r");
    const TerminalShortcutEvent stored(Uuid::random(), 0, {}, true, "ref", {});
    const TerminalShortcutEvent noReference(Uuid::random(), 0, {}, true, std::nullopt, {});
    const TerminalShortcutEvent missing(Uuid::random(), 0, {}, true, "missing", {});
    TerminalShortcutPlaybackCache cache;
    EXPECT_EQ(plain.playbackBytes(cache), "ls\r");
    EXPECT_EQ(fresh.playbackBytes(cache), "typed\r") << "transient bytes, without a lookup";
    EXPECT_EQ(noReference.playbackBytes(cache), "");
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(stored.playbackBytes(cache), "secret of ref");
    EXPECT_EQ(stored.playbackBytes(cache), "secret of ref");
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(missing.playbackBytes(cache), "");
    EXPECT_EQ(missing.playbackBytes(cache), "");
    EXPECT_EQ(lookups, 3) << "nothing found is not kept";
    installed = previous;
}

} // namespace
} // namespace corvane
