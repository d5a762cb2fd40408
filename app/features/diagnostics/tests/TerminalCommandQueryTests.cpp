/*
 * Checks how query text splits into free words and typed filters, and which command blocks the
 * resulting query keeps. The first test compares parsed fields against a table of inputs; the
 * second runs short queries over four blocks built by one helper and compares the kept commands in
 * their original order. The helper sets no risk, state or boundary confidence, so those expected
 * matches rest on what is derived from command, exit code and sources.
 */
#include "app/features/diagnostics/TerminalCommandQuery.h"

#include <gtest/gtest.h>

using namespace corvane;
using L = TerminalCommandRiskLevel;
using S = TerminalCommandLifecycleState;
using B = TerminalCommandBoundaryConfidence;

namespace {

TerminalCommandBlock block(std::string command, std::optional<std::int32_t> exitCode, std::string tail = "")
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = std::move(command);
    b.startedAt = Date::fromUnixSeconds(1'800'000'000);
    b.endedAt = Date::fromUnixSeconds(1'800'000'001);
    b.exitCode = exitCode;
    b.outputTail = std::move(tail);
    // With both sources set to shell integration, `boundary:high` is expected to match these
    // blocks.
    b.commandStartSource = TerminalCommandStartSource::shellIntegration;
    b.completionSource = TerminalCommandCompletionSource::shellIntegration;
    return b;
}

} // namespace

TEST(TerminalCommandQuery, parsesFiltersAndFreeWords)
{
    // A word is a filter only when its key and value are both recognised; otherwise it stays whole
    // as a free word, as `risk:safe` and `a:b:c` do. Case is ignored, and `-` equals `_` in values
    // but not in keys: `risk_level:write` filters, `risk-level:dangerous` is text.
    const struct {
        std::string text;
        std::vector<std::string> terms;
        std::set<L> risks;
        std::set<S> states;
        std::set<B> boundaries;
    } cases[] = {
        {"", {}, {}, {}, {}},
        {" \n\t ", {}, {}, {}, {}},
        {"risk:dangerous state:failed", {}, {L::dangerous}, {S::failed}, {}},
        {"risk:dangerous risk:mutating", {}, {L::dangerous, L::mutating}, {}, {}},
        {"RISK:Danger", {}, {L::dangerous}, {}, {}},
        {"risk:safe", {"risk:safe"}, {}, {}, {}},
        {"state: :failed", {"state:", ":failed"}, {}, {}, {}},
        {"state:ok state:unknown risk:unknown", {}, {L::unknown}, {S::succeeded, S::completedUnknownStatus}, {}},
        {"boundary:med lifecycle_state:error", {}, {}, {S::failed}, {B::medium}},
        {"npm test", {"npm", "test"}, {}, {}, {}},
        {"deploy risk:read-only", {"deploy"}, {L::readOnly}, {}, {}},
        {"risk:Read-Only risk:READ_ONLY", {}, {L::readOnly}, {}, {}},
        {"state:completed-unknown-status", {}, {}, {S::completedUnknownStatus}, {}},
        {"risk-level:dangerous", {"risk-level:dangerous"}, {}, {}, {}},
        {"risk_level:write a:b:c", {"a:b:c"}, {L::mutating}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto q = TerminalCommandQuery::parse(c.text);
        EXPECT_EQ(q.textTerms, c.terms) << c.text;
        EXPECT_EQ(q.riskLevels, c.risks) << c.text;
        EXPECT_EQ(q.lifecycleStates, c.states) << c.text;
        EXPECT_EQ(q.boundaryConfidences, c.boundaries) << c.text;
    }
    EXPECT_TRUE(TerminalCommandQuery::parse("  ").isEmpty());
    // A blank query has no search text at all, which differs from an empty string.
    EXPECT_EQ(TerminalCommandQuery::parse("  ").historySearchText(), std::nullopt);
    EXPECT_EQ(TerminalCommandQuery::parse("npm test").historySearchText(), "npm test");
    EXPECT_EQ(TerminalCommandQuery::parse("deploy risk:read-only").historySearchText(), "deploy");
}

TEST(TerminalCommandQuery, matchesBlocks)
{
    const auto dangerousFailed = block("rm -rf /tmp/cache", 1);
    const auto dangerousOk = block("git reset --hard", 0);
    const auto mutatingFailed = block("npm install", 127, "npm ERR! code E404");
    const auto cafe = block("cat menu.txt", 0, "Caf\xc3\xa9 au lait");
    const std::vector<TerminalCommandBlock> all{dangerousFailed, dangerousOk, mutatingFailed, cafe};
    const auto kept = [&](std::string_view text) {
        std::vector<std::string> out;
        const auto q = TerminalCommandQuery::parse(text);
        for (const auto& b : all) {
            if (q.matches(b))
                out.push_back(b.command);
        }
        return out;
    };
    using V = std::vector<std::string>;
    // Lists of several commands need the extra parentheses, since the macro would split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(kept(""), (V{"rm -rf /tmp/cache", "git reset --hard", "npm install", "cat menu.txt"}));
    EXPECT_EQ(kept("risk:dangerous state:failed"), V{"rm -rf /tmp/cache"});
    // Two values of one kind widen the match, while the different kinds in the query above narrow
    // it: three blocks here, one there.
    EXPECT_EQ(kept("risk:dangerous risk:mutating"), (V{"rm -rf /tmp/cache", "git reset --hard", "npm install"}));
    EXPECT_EQ(kept("Cafe"), V{"cat menu.txt"});
    EXPECT_EQ(kept("GIT"), V{"git reset --hard"});
    // This text is in neither command nor output, so it must come from the exit code; `dangerous`
    // below likewise matches the derived risk as a free word.
    EXPECT_EQ(kept("exit(127)"), V{"npm install"});
    EXPECT_EQ(kept("dangerous"), (V{"rm -rf /tmp/cache", "git reset --hard"}));
    // Free words must all match but need not be adjacent: the tail reads `npm ERR! code E404`.
    EXPECT_EQ(kept("npm e404"), V{"npm install"});
    EXPECT_EQ(kept("npm nothing"), V{});
    EXPECT_EQ(kept("risk:safe"), V{});
    EXPECT_EQ(kept("boundary:high state:ok"), (V{"git reset --hard", "cat menu.txt"}));
}
