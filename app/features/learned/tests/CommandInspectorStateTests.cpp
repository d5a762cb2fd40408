#include "app/features/learned/CommandInspectorState.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

class CommandInspectorStateTest : public ::testing::Test {
protected:
    // Declared first: the tab's teardown runs through the queue, so the queue outlives it.
    LoopMainQueue main;
    std::shared_ptr<TerminalSession> tab = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [](std::weak_ptr<TerminalSession>) { return std::unique_ptr<TerminalHostControlling>(); });

    // Runs one command through the tab's record: its output joins the tab's history.
    void run(const std::string& command, const std::string& output, std::optional<std::int32_t> exitCode,
             bool finish = true)
    {
        auto& commands = tab->commands();
        commands.shellIntegrationCommandStarted(command, transcript, std::nullopt);
        transcript.text += output;
        commands.updateActiveCommandOutput(transcript);
        if (finish)
            commands.finishActiveCommand(exitCode, TerminalCommandCompletionSource::shellIntegration, transcript);
    }
    std::vector<std::string> commands(const std::vector<TerminalCommandBlock>& blocks)
    {
        std::vector<std::string> out;
        for (const auto& b : blocks)
            out.push_back(b.command);
        return out;
    }

    TerminalTranscript transcript;
    CommandInspectorState state;
};

} // namespace

TEST_F(CommandInspectorStateTest, failuresOnlyListsBlocksWithANonZeroExitCodeNewestFirst)
{
    run("one", "", 1);
    run("ok", "", 0);
    run("interrupted", "", 130);
    run("unknown", "", std::nullopt);
    run("running", "", std::nullopt, false);
    EXPECT_EQ(commands(state.filteredBlocks(tab.get())),
              (std::vector<std::string>{"running", "unknown", "interrupted", "ok", "one"}));
    state.failuresOnly = true;
    EXPECT_EQ(commands(state.filteredBlocks(tab.get())), (std::vector<std::string>{"interrupted", "one"}));
    EXPECT_EQ(commands(state.runbookBlocks(tab.get())), (std::vector<std::string>{"one", "interrupted"}));
    EXPECT_TRUE(state.filteredBlocks(nullptr).empty());
}

TEST_F(CommandInspectorStateTest, listAreaFollowsBlocksHistoryAndFilters)
{
    using C = CommandInspectorState::ListContent;
    EXPECT_EQ(state.listContent(nullptr), C::noTab);
    state.query = "   ";
    EXPECT_EQ(state.listContent(tab.get()), C::empty) << "a blank query counts as none";

    run("make", "Compiling widget\nlinker said: undefined reference\n", 2);
    state.query = "undefined";
    EXPECT_EQ(state.listContent(tab.get()), C::list);
    state.query = "zebra";
    EXPECT_EQ(state.listContent(tab.get()), C::filteredEmpty);

    // Only the history holds the words: the card shows alone.
    transcript.text += "\nzebra crossing in scrollback\n";
    tab->commands().updateActiveCommandOutput(transcript);
    EXPECT_TRUE(state.filteredBlocks(tab.get()).empty());
    ASSERT_TRUE(state.historySearchResult(tab.get()));
    EXPECT_EQ(state.listContent(tab.get()), C::list);
    // With failures only on the history search is off.
    state.failuresOnly = true;
    EXPECT_FALSE(state.historySearchResult(tab.get()));
    EXPECT_EQ(state.listContent(tab.get()), C::filteredEmpty);
    // A risk filter alone searches no history.
    state.failuresOnly = false;
    state.query = "risk:dangerous";
    EXPECT_FALSE(state.historySearchResult(tab.get()));
}

TEST_F(CommandInspectorStateTest, filterContextHoldsTheFocusDiagnosticsAndSixRelatedBlocks)
{
    for (int i = 1; i <= 9; ++i)
        run("step " + std::to_string(i), "", i == 9 ? 1 : 0);
    state.aiContextScope = AIExplainContextScope::currentFilter;
    const auto newest = state.filteredBlocks(tab.get()).front();
    const auto text = state.aiContextText(newest, tab.get());
    EXPECT_EQ(text.rfind("Focused command block:\nCommand: step 9\n", 0), 0u);
    EXPECT_NE(text.find("\n\nSession diagnostics:\n"), std::string::npos);
    const auto related = text.substr(text.find("Related filtered command blocks:"));
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(related.find("- Command: step " + std::to_string(i) + "\n") != std::string::npos, i >= 3 && i <= 8)
            << i;
    EXPECT_LT(related.find("step 3"), related.find("step 8")) << "oldest first";
    EXPECT_NE(related.find("  Status: ok\n  Lifecycle state: succeeded\n  Risk level: "), std::string::npos);

    // Only the focused block listed: no related part.
    state.query = "step 9";
    const auto alone = state.aiContextText(newest, tab.get());
    EXPECT_EQ(alone.find("Related filtered command blocks:"), std::string::npos);

    // Other scopes: with and without the output tail.
    run("cat notes", "the output tail\n", 0);
    const auto cat = state.filteredBlocks(nullptr).empty() ? tab->commandBlocks().back() : newest;
    state.aiContextScope = AIExplainContextScope::commandOnly;
    EXPECT_EQ(state.aiContextText(cat, tab.get()).find("the output tail"), std::string::npos);
    state.aiContextScope = AIExplainContextScope::currentBlock;
    EXPECT_NE(state.aiContextText(cat, tab.get()).find("Output tail:\nthe output tail"), std::string::npos);
}

TEST_F(CommandInspectorStateTest, redactionCoversTheWholeContextButNotTheProviderLines)
{
    run("curl -H 'Authorization: Bearer sk-live-abcdef123456' https://api.example.com", "", 0);
    run("ls", "", 0);
    state.aiContextScope = AIExplainContextScope::currentFilter;
    const auto focus = tab->commandBlocks().back();
    const auto copied = state.copiedAIContextText(focus, tab.get(), "Local", "model-x",
                                                  "https://user:pw@ai.example.com/v1");
    EXPECT_EQ(copied.rfind("Provider: Local\nModel: model-x\nBase URL: https://user:pw@ai.example.com/v1\n\n", 0), 0u);
    EXPECT_EQ(copied.find("sk-live-abcdef123456"), std::string::npos);
    EXPECT_NE(copied.find("[REDACTED]"), std::string::npos);
    state.redactSensitiveData = false;
    EXPECT_NE(state.aiContextText(focus, tab.get()).find("sk-live-abcdef123456"), std::string::npos);
}

TEST_F(CommandInspectorStateTest, outputCopiesAndTheSensitiveNotice)
{
    run("env", "TOKEN ok\nAuthorization: Bearer abcdef.ghijkl.mnop\n", 0);
    run("date", "Thu Dec 18\n", 0);
    const auto env = tab->commandBlocks()[0];
    const auto date = tab->commandBlocks()[1];
    EXPECT_EQ(state.outputNoticeKey(env), "command_inspector.copied_redacted_output");
    EXPECT_EQ(state.outputText(env).find("abcdef.ghijkl.mnop"), std::string::npos);
    EXPECT_EQ(state.outputNoticeKey(date), "command_inspector.copied_output");
    EXPECT_EQ(state.outputText(date), date.outputTail);
    EXPECT_EQ(state.sensitiveNoticeText(tab.get()), L10n::format("safety.sensitive_output.redacted", {1}));
    state.redactSensitiveData = false;
    EXPECT_EQ(state.outputNoticeKey(env), "command_inspector.copied_output");
    EXPECT_EQ(state.outputText(env), env.outputTail);
    EXPECT_EQ(state.sensitiveNoticeText(tab.get()), L10n::format("safety.sensitive_output.visible", {1}));
}

TEST_F(CommandInspectorStateTest, cardsShowStatusChipsAndTheDiagnosticOfFailures)
{
    using Tone = CommandBlockCardContent::Tone;
    TerminalCommandBlock b;
    b.command = "make";
    b.startedAt = Date::fromUnixSeconds(100);
    const struct {
        std::optional<double> end;
        std::optional<std::int32_t> exit;
        std::string status;
        Tone tone;
    } cases[] = {
        {std::nullopt, std::nullopt, L10n::string("command_inspector.status.running"), Tone::accent},
        {101, std::nullopt, L10n::string("command_inspector.status.done"), Tone::success},
        {101, 0, L10n::string("command_inspector.status.ok"), Tone::success},
        {101, 127, L10n::format("command_inspector.status.exit", {127}), Tone::failure},
    };
    TerminalOutputSummary summary;
    summary.errorLine = "  boom  ";
    summary.insightKinds = {TerminalOutputInsightKind::error, TerminalOutputInsightKind::url,
                            TerminalOutputInsightKind::error, TerminalOutputInsightKind::json,
                            TerminalOutputInsightKind::yaml,  TerminalOutputInsightKind::filePath};
    b.outputSummary = summary;
    for (const auto& c : cases) {
        b.endedAt = c.end ? std::optional(Date::fromUnixSeconds(*c.end)) : std::nullopt;
        b.exitCode = c.exit;
        const auto card = state.cardContent(b);
        EXPECT_EQ(card.statusText, c.status);
        EXPECT_EQ(card.statusTone, c.tone);
        EXPECT_EQ(card.showsDiagnosticLine, c.exit && *c.exit != 0) << c.status;
    }
    const auto card = state.cardContent(b);
    EXPECT_EQ(card.diagnosticLine, "boom");
    EXPECT_EQ(card.insightKinds.size(), 5u);
    EXPECT_EQ(card.insightKinds[2], TerminalOutputInsightKind::error) << "stored kinds keep their repeats";
    EXPECT_FALSE(card.canCopyOutput);
    EXPECT_TRUE(card.canCopyOutputSummary);

    b.outputSummary.reset();
    b.outputTail = "";
    EXPECT_FALSE(state.cardContent(b).canCopyOutputSummary);
    EXPECT_FALSE(state.cardContent(b).diagnosticLine);
}

TEST_F(CommandInspectorStateTest, noticesAndExplanations)
{
    const auto first = state.postNotice("one");
    const auto second = state.postNotice("two");
    state.clearNotice(first);
    EXPECT_EQ(state.copiedMessage, "two") << "a later notice lives its own time";
    state.clearNotice(second);
    EXPECT_EQ(state.copiedMessage, "");

    TerminalCommandBlock a, b;
    a.id = Uuid::random();
    a.command = "ls";
    b.id = Uuid::random();
    EXPECT_TRUE(state.beginExplanation(a));
    EXPECT_FALSE(state.beginExplanation(b)) << "one explanation at a time";
    EXPECT_EQ(state.explainingBlockID, a.id);
    state.finishExplanation("whole answer");
    EXPECT_EQ(state.aiExplanation, "whole answer") << "nothing streamed: the answer is shown";
    EXPECT_TRUE(state.beginExplanation(b));
    EXPECT_EQ(state.aiExplanation, "");
    state.appendExplanation("part");
    state.failExplanation("HTTP 500");
    EXPECT_EQ(state.aiExplanation, "part");
    EXPECT_EQ(state.aiExplainError, "HTTP 500");
    EXPECT_FALSE(state.explainingBlockID);
    state.closeExplanation();
    EXPECT_EQ(state.aiExplanation + state.aiExplainError + state.explainedCommand, "");
}
