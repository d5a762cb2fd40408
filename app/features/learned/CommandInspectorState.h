#pragma once

#include "app/features/learned/RunbookReplayScript.h"
#include "app/features/learned/TerminalHistorySearch.h"
#include "app/model/session/TerminalCommandBlock.h"
#include "runtime-core/commands/TerminalOutputInsightKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalSession;

// How much an AI explanation or an AI-context copy carries.
enum class AIExplainContextScope { commandOnly, currentBlock, currentFilter };

template <>
struct EnumTable<AIExplainContextScope> {
    static constexpr std::array<std::pair<AIExplainContextScope, std::string_view>, 3> entries{{
        {AIExplainContextScope::commandOnly, "commandOnly"},
        {AIExplainContextScope::currentBlock, "currentBlock"},
        {AIExplainContextScope::currentFilter, "currentFilter"},
    }};
};

// What one block's card shows, computed when the card is built.
struct CommandBlockCardContent {
    enum class Tone { accent, success, failure };

    std::string statusText{};
    Tone statusTone = Tone::accent;
    std::string displayOutput{};
    std::string displaySummary{};
    std::optional<std::string> diagnosticLine{};
    // The diagnostic line shows only for a failed block.
    bool showsDiagnosticLine = false;
    bool hasSensitiveOutput = false;
    // At most five.
    std::vector<TerminalOutputInsightKind> insightKinds{};
    bool canCopyOutput = false;
    bool canCopyOutputSummary = false;
};

// The command inspector's state while it is shown, and everything derived from it and the
// selected tab. Nothing here is stored; a new panel starts from these initial values.
struct CommandInspectorState {
    static constexpr std::size_t maximumRelatedBlocks = 6;
    static constexpr std::size_t maximumInsightChips = 5;

    std::string query{};
    bool failuresOnly = false;
    bool redactSensitiveData = true;
    bool includeReplayScript = true;
    bool parameterizeReplayScript = true;
    bool confirmReplaySteps = true;
    std::string runbookHomePath{};
    std::string runbookWorkingDirectory{};
    std::string runbookNote{};
    bool showsAdvancedControls = false;
    std::string copiedMessage{};
    std::int64_t copiedMessageGeneration = 0;
    std::optional<Uuid> explainingBlockID{};
    std::string explainedCommand{};
    std::string aiExplanation{};
    std::string aiExplainError{};
    AIExplainContextScope aiContextScope = AIExplainContextScope::currentBlock;

    // The tab's blocks that pass the failure switch and the query, newest first; empty without a tab.
    [[nodiscard]] std::vector<TerminalCommandBlock> filteredBlocks(const TerminalSession* tab) const;
    // The same, oldest first: what the runbook, the replay variables and the filter context take.
    [[nodiscard]] std::vector<TerminalCommandBlock> runbookBlocks(const TerminalSession* tab) const;
    // Listed blocks whose raw output holds a secret.
    [[nodiscard]] std::vector<TerminalCommandBlock> sensitiveBlocks(const TerminalSession* tab) const;
    // The query's free words in the tab's history; none with failures only on.
    [[nodiscard]] std::optional<TerminalHistorySearchResult> historySearchResult(const TerminalSession* tab) const;

    enum class ListContent { noTab, filteredEmpty, empty, list };
    [[nodiscard]] ListContent listContent(const TerminalSession* tab) const;

    [[nodiscard]] RunbookReplayVariableOverrides overrides() const
    {
        return {runbookHomePath, runbookWorkingDirectory};
    }
    // The variables box's line of defaults.
    [[nodiscard]] std::string variableDefaultsText(const TerminalSession* tab) const;
    // "safety.sensitive_output.redacted" or ".visible" with the count; empty when none.
    [[nodiscard]] std::string sensitiveNoticeText(const TerminalSession* tab) const;

    // The AI context of a block for the scope, redacted as a whole when redaction is on.
    [[nodiscard]] std::string aiContextText(const TerminalCommandBlock& block, const TerminalSession* tab) const;
    // The focused block, the session diagnostics of the listed blocks and up to six related blocks.
    [[nodiscard]] std::string filteredAIContextText(const TerminalCommandBlock& block,
                                                    const TerminalSession* tab) const;
    // Provider, model and base address lines, an empty line and the AI context.
    [[nodiscard]] std::string copiedAIContextText(const TerminalCommandBlock& block, const TerminalSession* tab,
                                                  const std::string& providerName, const std::string& model,
                                                  const std::string& baseURL) const;

    // The copies of a block's output and summary, with the notice key of the output copy.
    [[nodiscard]] std::string outputText(const TerminalCommandBlock& block) const;
    [[nodiscard]] std::string outputNoticeKey(const TerminalCommandBlock& block) const;
    [[nodiscard]] std::string outputSummaryText(const TerminalCommandBlock& block) const;
    [[nodiscard]] CommandBlockCardContent cardContent(const TerminalCommandBlock& block) const;

    // Shows a notice and returns its generation: the clear 3 s later applies only to it.
    std::int64_t postNotice(std::string text);
    void clearNotice(std::int64_t generation);

    // An explanation starts (false while another runs), gets a piece, ends or fails.
    bool beginExplanation(const TerminalCommandBlock& block);
    void appendExplanation(const std::string& piece);
    void finishExplanation(const std::string& answer);
    void failExplanation(const std::string& error);
    void closeExplanation();
    void resetReplayVariables();
};

} // namespace corvane
