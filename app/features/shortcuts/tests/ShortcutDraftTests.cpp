/*
 * Checks how a title and a list of steps are turned into a shortcut, and which inputs are refused.
 * The table of rules goes through a helper that turns a thrown draft error into a value, so
 * accepted and refused rows are compared in the same way. The building tests call makeShortcut
 * directly with a fixed time, which lets them compare dates exactly. The last tests cover the
 * error texts and the JSON form of a step.
 */
#include "app/features/shortcuts/TerminalShortcutDraft.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Case = TerminalShortcutDraftError::Case;

const Date now = Date::fromUnixSeconds(1'800'000'000);

// Both options are unset by default. An unset sendReturn still ends the step with a return, so
// "ls" counts as 3 bytes.
TerminalShortcutStep step(std::string text, std::optional<std::int64_t> delay = std::nullopt,
                          std::optional<bool> sendReturn = std::nullopt)
{
    return {.text = std::move(text), .delayMilliseconds = delay, .sendReturn = sendReturn};
}

// `count` two-byte characters.
std::string accented(int count)
{
    // Tells a limit in bytes from one in characters: 2048 of these characters make 4096 bytes.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "\xc3\xa9";
    return s;
}

// The two flags are the opposite of what a new shortcut gets, and the creation date lies well
// before the fixed time. A replacement that fell back to defaults would therefore be noticed.
TerminalShortcut stored(std::string title)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.createdAt = Date::fromUnixSeconds(1'600'000'000);
    s.updatedAt = s.createdAt;
    s.events = {TerminalShortcutEvent(Uuid::random(), 0, "old\r", false, std::nullopt, {})};
    s.requiresUserAuthentication = true;
    s.allowsAutomationPlayback = false;
    s.executionContext = TerminalExecutionContext{};
    return s;
}

// Returns the draft error, or nothing when the input is accepted; the shortcut itself is thrown
// away. Any other kind of exception passes through and fails the test.
std::optional<TerminalShortcutDraftError> refusal(const std::string& title,
                                                  const std::vector<TerminalShortcutStep>& steps,
                                                  const std::optional<TerminalShortcut>& existing = std::nullopt,
                                                  const std::vector<std::string>& others = {})
{
    try {
        (void)TerminalShortcutDraft::makeShortcut(title, steps, existing, others, std::nullopt, std::nullopt, now,
                                                  Uuid::random());
    } catch (const TerminalShortcutDraftError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(ShortcutDraft, RefusesEachRuleInOrderWithItsPayload)
{
    auto hidden = stored("Vault");
    // The flag alone marks the target as protected; its one event is an ordinary one.
    hidden.hasProtectedInput = true;
    const std::vector<TerminalShortcutStep> one{step("ls")};
    const std::vector<TerminalShortcutStep> twentyFive(25, step("x"));
    // Exactly at the limit for the total: 16 steps of 4095 characters and a return are 16 × 4096 =
    // 65536 bytes.
    const std::vector<TerminalShortcutStep> nearly(16, step(std::string(4095, 'a')));
    auto overBy1 = nearly;
    // A step without text still sends its return, so it adds one byte and makes 65537. With 17
    // steps the list stays under the limit of 24, so the total is what gets refused.
    overBy1.push_back(step("", std::nullopt, std::nullopt));
    // An empty expected value means the input is accepted. Limits are tried on both sides, such as
    // 80 and 81 characters. The protected target comes with no steps at all, so two rules are
    // broken and the row fixes which one is reported. For a duplicate the payload is the new title
    // after trimming, "deploy", and not the existing "Deploy".
    const struct {
        const char* name;
        std::string title;
        std::vector<TerminalShortcutStep> steps;
        std::optional<TerminalShortcut> existing;
        std::vector<std::string> others;
        std::optional<TerminalShortcutDraftError> expected;
    } cases[] = {
        {"blank title", " \n\t ", one, {}, {}, TerminalShortcutDraftError(Case::emptyTitle)},
        {"81 characters", std::string(81, 'a'), one, {}, {}, TerminalShortcutDraftError(Case::titleTooLong)},
        {"80 characters with blanks", "  " + std::string(80, 'a') + "  ", one, {}, {}, std::nullopt},
        {"protected target before steps",
         "New",
         {},
         hidden,
         {},
         TerminalShortcutDraftError(Case::protectedTarget, "Vault")},
        {"duplicate in another case",
         " deploy ",
         one,
         {},
         {"Deploy"},
         TerminalShortcutDraftError(Case::duplicateTitle, "deploy")},
        {"no steps", "T", {}, {}, {}, TerminalShortcutDraftError(Case::noSteps)},
        {"25 steps", "T", twentyFive, {}, {}, TerminalShortcutDraftError(Case::tooManySteps, std::int64_t{24})},
        {"delay 300001",
         "T",
         {step("a"), step("b", 300001)},
         {},
         {},
         TerminalShortcutDraftError(Case::delayOutOfRange, std::int64_t{300000})},
        {"delay -1 on the first step",
         "T",
         {step("a", -1)},
         {},
         {},
         TerminalShortcutDraftError(Case::delayOutOfRange, std::int64_t{300000})},
        {"delay 300000", "T", {step("a"), step("b", 300000)}, {}, {}, std::nullopt},
        {"empty step without return",
         "T",
         {step("a"), step("", std::nullopt, false)},
         {},
         {},
         TerminalShortcutDraftError(Case::noSteps)},
        {"4095 characters and the return", "T", {step(std::string(4095, 'a'))}, {}, {}, std::nullopt},
        {"4096 characters and the return",
         "T",
         {step(std::string(4096, 'a'))},
         {},
         {},
         TerminalShortcutDraftError(Case::stepTooLarge, std::int64_t{4096})},
        {"4096 UTF-8 bytes without return", "T", {step(accented(2048), std::nullopt, false)}, {}, {}, std::nullopt},
        {"4096 UTF-8 bytes and the return",
         "T",
         {step(accented(2048))},
         {},
         {},
         TerminalShortcutDraftError(Case::stepTooLarge, std::int64_t{4096})},
        {"65536 bytes in all", "T", nearly, {}, {}, std::nullopt},
        {"65537 bytes in all", "T", overBy1, {}, {}, TerminalShortcutDraftError(Case::tooManyBytes)},
    };
    for (const auto& c : cases) {
        const auto got = refusal(c.title, c.steps, c.existing, c.others);
        // Compared first so that a refusal on one side alone is reported; the two errors are read
        // below when both exist.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.name << ": " << got->what();
        }
    }
}

TEST(ShortcutDraft, BuildsEventsDelaysAndDates)
{
    const auto id = Uuid::random();
    // The three steps cover the ways a step can end: text with a return, a return alone, and text
    // without one.
    const auto s = TerminalShortcutDraft::makeShortcut("  Build  ",
                                                       {step("make", 5000), step("", 1000), step("y", 2000, false)},
                                                       std::nullopt, {"Other"}, std::nullopt, std::nullopt, now, id);
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.title, "Build");
    ASSERT_EQ(s.events.size(), 3u);
    // The first step was given 5000 but plays at once, so its delay is dropped. The table above
    // shows that the value must still be in range.
    EXPECT_EQ(s.events[0].delayMilliseconds, 0);
    EXPECT_EQ(s.events[1].delayMilliseconds, 1000);
    EXPECT_EQ(s.events[2].delayMilliseconds, 2000);
    EXPECT_EQ(s.events[0].bytes, "make\r");
    EXPECT_EQ(s.events[1].bytes, "\r");
    EXPECT_EQ(s.events[2].bytes, "y");
    EXPECT_NE(s.events[0].id, s.events[1].id);
    // The sum of the delays that were kept: 0 + 1000 + 2000. The 5000 of the first step does not
    // count.
    EXPECT_EQ(s.durationMilliseconds, 3000);
    // The creation date is set back by the duration, as if the input had been recorded up to now:
    // 3000 ms gives 3 seconds.
    EXPECT_EQ(s.createdAt, now.addingSeconds(-3));
    EXPECT_EQ(s.updatedAt, now);
    // The call left both flags unset and had no shortcut to take them from, so these are the
    // defaults.
    EXPECT_FALSE(s.requiresUserAuthentication);
    EXPECT_TRUE(s.allowsAutomationPlayback);
    EXPECT_FALSE(s.hasProtectedInput);
}

TEST(ShortcutDraft, ReplacingKeepsIdentityDatesAndFlagsUnlessSet)
{
    const auto target = stored("Deploy");
    // The title differs from the target's in case alone and is accepted, since the list of other
    // titles does not hold the target's own. The random id passed last must lose to the id of the
    // target.
    const auto replaced = TerminalShortcutDraft::makeShortcut("deploy", {step("new")}, target, {"Other"}, std::nullopt,
                                                              std::nullopt, now, Uuid::random());
    EXPECT_EQ(replaced.id, target.id);
    EXPECT_EQ(replaced.title, "deploy");
    EXPECT_EQ(replaced.createdAt, target.createdAt);
    EXPECT_EQ(replaced.updatedAt, now);
    EXPECT_TRUE(replaced.requiresUserAuthentication);
    EXPECT_FALSE(replaced.allowsAutomationPlayback);
    // Unlike the flags, the execution context of the old shortcut is not carried over.
    EXPECT_FALSE(replaced.executionContext.has_value());
    ASSERT_EQ(replaced.events.size(), 1u);
    EXPECT_EQ(replaced.events[0].bytes, "new\r");

    // Here the flags are given, false and true, and win over the values stored in the target.
    const auto overridden = TerminalShortcutDraft::makeShortcut("Deploy", {step("new")}, target, {}, false, true, now,
                                                                Uuid::random());
    EXPECT_FALSE(overridden.requiresUserAuthentication);
    EXPECT_TRUE(overridden.allowsAutomationPlayback);
}

TEST(ShortcutDraft, ErrorTextsAreFormattedWithTheirPayload)
{
    // The expected text is looked up in the same way instead of written out, so the test does not
    // depend on the wording.
    EXPECT_EQ(TerminalShortcutDraftError(Case::duplicateTitle, "Deploy").localizedDescription(),
              L10n::format("tools.error.shortcut_duplicate_title", {std::string("Deploy")}));
    EXPECT_NE(TerminalShortcutDraftError(Case::tooManySteps, std::int64_t{24}).localizedDescription().find("24"),
              std::string::npos);
    EXPECT_EQ(TerminalShortcutDraftError(Case::noSteps).localizedDescription(),
              L10n::string("tools.error.shortcut_no_steps"));
}

TEST(ShortcutDraft, StepJsonWritesOnlyWhatIsSet)
{
    // Options that are unset leave no key behind, not even a null.
    EXPECT_EQ(step("ls").toJson().dump(), R"({"text":"ls"})");
    const auto full = step("ls", 10, false);
    EXPECT_EQ(TerminalShortcutStep::fromJson(full.toJson()), full);
    // The text is the one field that must be present; a step with just a delay is refused and not
    // read as an empty one.
    EXPECT_THROW((void)TerminalShortcutStep::fromJson(Json::parse(R"({"delayMilliseconds":1})")), JsonDecodeError);
}

} // namespace
} // namespace corvane
