/*
 * Covers the learned record as a value: how its command text is normalized, how its id is derived,
 * when it may be recommended, how it is ranked and how it is written to JSON. Normalization comes
 * before the id, because callers pass the cleaned text to makeID. The id mixes command and place,
 * so the tests vary one part of the context at a time to show which parts count. Most tests start
 * from one sample record or context and change a copy.
 */
#include "app/features/learned/LearnedCommandRecord.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "common/Crypto.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using learnedtest::localContext;

// Counts agree with each other, 3 successes and 1 failure out of 4. lastExecutedAt stays unset,
// which the JSON test relies on.
LearnedCommandRecord sampleRecord()
{
    LearnedCommandRecord r;
    r.command = "make test";
    r.context = localContext();
    r.id = LearnedCommandRecord::makeID(r.command, r.context);
    r.category = LearnedCommandCategory::test;
    r.observationCount = 4;
    r.successCount = 3;
    r.failureCount = 1;
    r.firstSeenAt = Date::fromUnixSeconds(1'700'000'000);
    r.lastSeenAt = Date::fromUnixSeconds(1'700'000'100);
    r.lastFailureAt = Date::fromUnixSeconds(1'700'000'050);
    return r;
}

TEST(LearnedCommandRecord, normalizationJoinsCrLfAndTrimsOnlyTheEnds)
{
    // Tabs, blanks and U+2028 are removed at the ends, but the double blank and the tab inside
    // "echo  a\tb" survive. An inner CR LF becomes a single LF, and text made of nothing but
    // blanks ends up empty.
    const struct {
        std::string input, expected;
    } cases[] = {
        {"git status\r\n", "git status"},       {"  git status", "git status"},
        {"make\nmake test", "make\nmake test"}, {"a\r\nb", "a\nb"},
        {"\t echo  a\tb \u2028", "echo  a\tb"}, {" \r\n ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedCommandRecord::normalizedCommand(c.input), c.expected) << c.input;
}

TEST(LearnedCommandRecord, identitySeparatesPlacesButNotConfidenceOrTrailingBlanks)
{
    const auto base = localContext();
    const auto id = LearnedCommandRecord::makeID("git status", base);
    // A SHA-256 digest has 32 bytes, hence 64 lower-case hex digits.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(LearnedCommandRecord::makeID(LearnedCommandRecord::normalizedCommand("git status\r\n"), base), id);
    EXPECT_EQ(LearnedCommandRecord::makeID(LearnedCommandRecord::normalizedCommand("  git status"), base), id);

    // These four fields describe how and when the context was captured, and none of them may alter
    // the id; otherwise one command in one place would split into several records.
    auto inferred = base;
    inferred.confidence = TerminalExecutionContextConfidence::inferred;
    inferred.uid = 501;
    inferred.host = "box";
    inferred.capturedAt = Date::fromUnixSeconds(1);
    EXPECT_EQ(LearnedCommandRecord::makeID("git status", inferred), id);

    auto trailing = base;
    // The blank at the end of the directory is ignored, as is the capital in the shell path below,
    // so small differences in what a shell reports do not separate records.
    trailing.workingDirectory = "/srv/app ";
    EXPECT_EQ(LearnedCommandRecord::makeID("git status", trailing), id);
    auto shellCase = base;
    shellCase.shell = "/usr/bin/Zsh";
    EXPECT_EQ(LearnedCommandRecord::makeID("git status", shellCase), id);

    auto other = base;
    other.workingDirectory = "/srv/other";
    EXPECT_NE(LearnedCommandRecord::makeID("git status", other), id);
    auto ssh = base;
    // The same directory on another kind of target is a different place.
    ssh.targetKind = TerminalExecutionTargetKind::ssh;
    EXPECT_NE(LearnedCommandRecord::makeID("git status", ssh), id);
}

TEST(LearnedCommandRecord, identityIsTheHashOfCommandSeparatorAndFivePartKey)
{
    TerminalExecutionContext bare;
    bare.targetFingerprint = "local";
    // Five parts are joined by four U+001F separators. Unset parts stay as empty strings, so each
    // part keeps its position and two different contexts cannot slide into the same key.
    EXPECT_EQ(bare.scopeKey(), std::string("local\x1flocal\x1f\x1f\x1f"));
    // SHA-256 of "ls" U+001E "local" U+001F "local" and three empty parts.
    const std::string text = std::string("ls\x1e") + "local\x1flocal\x1f\x1f\x1f";
    const auto digest = sha256(text);
    EXPECT_EQ(LearnedCommandRecord::makeID("ls", bare), toHex(digest.data(), digest.size()));

    TerminalExecutionContext a, b;
    // A target id takes the place of the fingerprint: with equal ids "one" and "two" do not
    // matter, and once the ids are cleared the fingerprints alone tell the targets apart.
    a.targetKind = b.targetKind = TerminalExecutionTargetKind::ssh;
    a.targetID = b.targetID = Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    a.targetFingerprint = "one";
    b.targetFingerprint = "two";
    EXPECT_EQ(LearnedCommandRecord::makeID("uptime", a), LearnedCommandRecord::makeID("uptime", b));
    a.targetID.reset();
    b.targetID.reset();
    EXPECT_NE(LearnedCommandRecord::makeID("uptime", a), LearnedCommandRecord::makeID("uptime", b));
}

TEST(LearnedCommandRecord, recommendationNeedsThreeRunsTwoSuccessesAndNoDismissal)
{
    // Each refused row breaks one condition: 1 success is too few, 2 runs are too few, and a
    // dismissal outweighs even 20 successes.
    const struct {
        std::int64_t observations, successes;
        bool dismissed, expected;
    } cases[] = {
        {3, 1, false, false},
        {3, 2, false, true},
        {2, 2, false, false},
        {20, 20, true, false},
    };
    for (const auto& c : cases) {
        auto r = sampleRecord();
        r.observationCount = c.observations;
        r.successCount = c.successes;
        r.isDismissed = c.dismissed;
        EXPECT_EQ(r.isRecommendable(), c.expected) << c.observations << "/" << c.successes;
    }
}

TEST(LearnedCommandRecord, rankingScoreWeighsSuccessFrequencyRecencyAndConfidence)
{
    const Date now = Date::fromUnixSeconds(1'800'000'000);
    auto full = sampleRecord();
    // Fifteen runs, all successful, seen right now in an observed context reach the full score of
    // 1.0.
    full.observationCount = full.successCount = 15;
    full.lastSeenAt = now;
    EXPECT_NEAR(full.rankingScore(now), 1.0, 1e-12);

    auto old = sampleRecord();
    old.observationCount = 3;
    old.successCount = 2;
    old.lastSeenAt = now.addingSeconds(-30 * 86400.0);
    old.context.confidence = TerminalExecutionContextConfidence::inferred;
    EXPECT_NEAR(old.rankingScore(now), 0.5303, 5e-5);

    // Without runs, success and frequency add nothing, and the empty count must not lead to a
    // division by zero. A sighting one hour ahead counts as fully recent but not as more, which
    // leaves 0.25 + 0.2 from recency and confidence.
    auto future = sampleRecord();
    future.observationCount = 0;
    future.successCount = 0;
    future.lastSeenAt = now.addingSeconds(3600);
    EXPECT_NEAR(future.rankingScore(now), 0.25 + 0.2, 1e-12);
}

TEST(LearnedCommandRecord, jsonRoundTripsAndRequiresEveryKeyButTheTwoOptionalDates)
{
    const JsonCoding iso{JsonDateForm::iso8601};
    const auto record = sampleRecord();
    const Json json = record.toJson(iso);
    EXPECT_EQ(json.size(), 12u); // lastExecutedAt absent
    EXPECT_EQ(json["category"], "test");
    // 1'700'000'100 is 100 seconds after 22:13:20, thus 22:15:00 in UTC.
    EXPECT_EQ(json["lastSeenAt"], "2023-11-14T22:15:00Z");
    EXPECT_EQ(LearnedCommandRecord::fromJson(json, iso), record);

    auto withNull = json;
    // A null optional date reads the same as a missing one, and unknown keys are passed over.
    withNull["lastExecutedAt"] = nullptr;
    withNull["extra"] = 1;
    EXPECT_FALSE(LearnedCommandRecord::fromJson(withNull, iso).lastExecutedAt);

    auto noPin = json;
    noPin.erase("isPinned");
    EXPECT_THROW((void)LearnedCommandRecord::fromJson(noPin, iso), JsonDecodeError);
    // Category names must match exactly: "Build" fails for its capital and "ops" because there is
    // no such category.
    for (const char* bad : {"Build", "ops"}) {
        auto badCategory = json;
        badCategory["category"] = bad;
        EXPECT_THROW((void)LearnedCommandRecord::fromJson(badCategory, iso), JsonDecodeError) << bad;
    }
    auto wrongType = json;
    wrongType["observationCount"] = "4";
    EXPECT_THROW((void)LearnedCommandRecord::fromJson(wrongType, iso), JsonDecodeError);
    auto fractional = json;
    fractional["lastSeenAt"] = "2023-11-14T22:15:00.5Z";
    EXPECT_THROW((void)LearnedCommandRecord::fromJson(fractional, iso), JsonDecodeError);
    // The date inside the nested context follows the same rule as the record's own dates, so
    // fractions of a second are refused there too.
    auto fractionalContext = json;
    fractionalContext["context"]["capturedAt"] = "2023-11-14T22:13:20.250Z";
    EXPECT_THROW((void)LearnedCommandRecord::fromJson(fractionalContext, iso), JsonDecodeError);
}

TEST(LearnedCommandRecord, categoriesHaveTheirSymbolsAndTitleKeys)
{
    EXPECT_EQ(symbolName(LearnedCommandCategory::build), "hammer");
    EXPECT_EQ(symbolName(LearnedCommandCategory::system), "gearshape.2");
    EXPECT_EQ(fromString<LearnedCommandCategory>("database"), LearnedCommandCategory::database);
    EXPECT_FALSE(fromString<LearnedCommandCategory>("Database"));
    // Walking the enum table includes categories added later, each of which then needs a title
    // other than its bare key.
    for (const auto& [category, raw] : EnumTable<LearnedCommandCategory>::entries)
        EXPECT_NE(title(category), "learned_command.category." + std::string(raw)) << raw;
}

} // namespace
} // namespace corvane
