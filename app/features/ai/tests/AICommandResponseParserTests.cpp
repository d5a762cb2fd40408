/*
 * Feeds raw model answers to AICommandResponseParser::parse() and checks which command suggestions
 * come out. The rules covered are finding the JSON object inside surrounding prose, dropping
 * unusable candidates, the limit of two, and the handling of explanations. An answer that leaves
 * no usable candidate throws instead of returning an empty list, which is why there is one helper
 * for the commands and another for the refusal.
 */
#include "app/features/ai/AICommandResponseParser.h"
#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

std::vector<std::string> commands(std::string_view answer)
{
    std::vector<std::string> out;
    for (const auto& s : AICommandResponseParser::parse(answer))
        out.push_back(s.command);
    return out;
}

// False means that parse() returned normally or failed with a different AICommandAssistantError.
// An exception of another type is not caught here and fails the test by itself.
bool refused(std::string_view answer)
{
    try {
        (void)AICommandResponseParser::parse(answer);
        return false;
    } catch (const Failure<AICommandAssistantError>& failure) {
        return failure.error == AICommandAssistantError::invalidSuggestions;
    }
}

using V = std::vector<std::string>;

} // namespace

TEST(AICommandResponseParser, keepsUpToTwoDistinctSingleLineCommands)
{
    // Skipped candidates do not use up the limit of two: in the fourth row the two-line command
    // and the blank one drop out, so "df -h" and "du" are both kept. Trimming runs before the
    // line-break check, which is why "  git status \n" is a duplicate and not a two-line command.
    // A tab inside a command is enough to reject it.
    const struct {
        const char* answer;
        V expected;
    } rows[] = {
        {"Sure! Here:\n```json\n{\"candidates\":[{\"command\":\"ls -la\",\"explanation\":\"lists\"}]}\n```\nEnjoy.",
         {"ls -la"}},
        {R"({"candidates":[{"command":"git status"},{"command":"  git status \n"},{"command":"git log"}]})",
         {"git status", "git log"}},
        {R"({"candidates":[{"command":"a"},{"command":"b"},{"command":"c"},{"command":"d"}]})", {"a", "b"}},
        {R"({"candidates":[{"command":"rm -rf /tmp/x\nreboot"},{"command":" "},{"command":"df -h"},{"command":"du"}]})",
         {"df -h", "du"}},
        {R"({"candidates":[{"command":"echo a\u000fecho b"},{"command":"x\u0004"},{"command":"ls\u001b[201~"},
            {"command":"cat\u007f"},{"command":"printf \u009b"},{"command":"a\tb"},{"command":"pwd"}]})",
         {"pwd"}},
        {R"({"candidates":[{"command":"echo ünïcødé ✓"}], "extra": 1})", {"echo ünïcødé ✓"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(commands(row.answer), row.expected) << row.answer;
}

TEST(AICommandResponseParser, everyUnusableAnswerIsOneError)
{
    // A wrongly typed field spoils the whole answer, as with the explanation 5, and key names are
    // case-sensitive, so "Command" does not count.
    for (const char* answer :
         {"} nothing {", R"({"candidates":[{"command":"a"}]} {"candidates":[{"command":"b"}]})", R"({"candidates":[]})",
          R"({"candidates":[{"command":"  "},{"command":"a\nb"}]})",
          R"({"candidates":[{"command":"a","explanation":5}]})", R"({"candidates":[{"Command":"a"}]})",
          R"({"candidates":{}})", R"({"other":[]})", "", "plain prose", R"({"candidates":[{"command":"\u001b"}]})"})
        EXPECT_TRUE(refused(answer)) << answer;
    EXPECT_NE(localizedDescription(AICommandAssistantError::invalidSuggestions),
              "ai_command.error.invalid_suggestions");
}

TEST(AICommandResponseParser, explanationsTrimmedCutOrFallBack)
{
    const std::string long_(700, 'e');
    const auto suggestions = AICommandResponseParser::parse(R"({"candidates":[{"command":"a","explanation":"  )" + long_
                                                            + R"(  "},{"command":"b","explanation":null},
            {"command":"c","explanation":"   "}]})");
    // The third candidate falls to the limit of two, so its blank explanation is never looked at
    // here.
    ASSERT_EQ(suggestions.size(), 2u);
    // Trimming comes before the cut to 600; the other way round, the two leading blanks would use
    // up room and only 598 letters would be left.
    EXPECT_EQ(suggestions[0].explanation, std::string(600, 'e'));
    EXPECT_EQ(suggestions[1].explanation, L10n::string("ai_command.explanation_fallback"));
    EXPECT_NE(suggestions[0].id, suggestions[1].id);
    EXPECT_EQ(suggestions[0].riskProfile, TerminalCommandRiskAnalyzer::analyze("a"));
    const auto absent = AICommandResponseParser::parse(R"({"candidates":[{"command":"x"}]})");
    EXPECT_EQ(absent[0].explanation, L10n::string("ai_command.explanation_fallback"));
}
