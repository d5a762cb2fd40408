/*
 * Derives what the inspector panel shows and copies from its own switches and the selected tab's
 * command blocks. filteredBlocks is the base: the runbook order, the sensitive blocks, the list
 * content and the filter context all start from its result, so the query and the failure switch
 * reach each of them. Results are not cached, so a call filters and copies the blocks again. Text
 * is redacted on its way out, while the tests for secrets read the raw output tail. An explanation
 * runs from beginExplanation through its pieces to finishExplanation or failExplanation, with
 * explainingBlockID marking it as busy in between.
 */
#include "app/features/learned/CommandInspectorState.h"

#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/features/diagnostics/TerminalCommandQuery.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    // The line break goes before each line but the first, so there is none at the end and an empty
    // entry becomes a blank line: "a", "", "b" gives "a\n\nb".
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

std::string localizedStatus(const TerminalCommandBlock& block)
{
    // The end time is tested before the exit code: a block without an end is running, and one that
    // ended without a code is "done" rather than "ok".
    if (!block.endedAt)
        return L10n::string("command_inspector.status.running");
    if (!block.exitCode)
        return L10n::string("command_inspector.status.done");
    if (*block.exitCode == 0)
        return L10n::string("command_inspector.status.ok");
    return L10n::format("command_inspector.status.exit", {static_cast<std::int64_t>(*block.exitCode)});
}

} // namespace

std::vector<TerminalCommandBlock> CommandInspectorState::filteredBlocks(const TerminalSession* tab) const
{
    std::vector<TerminalCommandBlock> out;
    if (!tab)
        return out;
    const auto parsed = TerminalCommandQuery::parse(text::trimmed(query));
    const auto& blocks = tab->commandBlocks();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        // A failure needs a known, non-zero exit code, so blocks that are still running or ended
        // without a code drop out along with those that returned 0.
        if (failuresOnly && (!it->exitCode || *it->exitCode == 0))
            continue;
        if (!parsed.isEmpty() && !parsed.matches(*it))
            continue;
        out.push_back(*it);
    }
    return out;
}

std::vector<TerminalCommandBlock> CommandInspectorState::runbookBlocks(const TerminalSession* tab) const
{
    auto blocks = filteredBlocks(tab);
    // The blocks are this call's own copies, so reversing them in place leaves the tab's order
    // alone.
    std::reverse(blocks.begin(), blocks.end());
    return blocks;
}

std::vector<TerminalCommandBlock> CommandInspectorState::sensitiveBlocks(const TerminalSession* tab) const
{
    std::vector<TerminalCommandBlock> out;
    for (auto& block : filteredBlocks(tab)) {
        // Reads the raw tail whatever redactSensitiveData says, so switching redaction on does not
        // make a block disappear from the count. The block is moved only after the test, out of
        // the temporary copy.
        if (RunbookSensitiveRedactor::containsSensitiveData(block.outputTail))
            out.push_back(std::move(block));
    }
    return out;
}

std::optional<TerminalHistorySearchResult> CommandInspectorState::historySearchResult(const TerminalSession* tab) const
{
    if (!tab)
        return std::nullopt;
    const auto searchText = TerminalCommandQuery::parse(text::trimmed(query)).historySearchText();
    return TerminalHistorySearch::historySearchResult(&tab->historySearchSnapshot(), failuresOnly, searchText,
                                                      redactSensitiveData);
}

CommandInspectorState::ListContent CommandInspectorState::listContent(const TerminalSession* tab) const
{
    if (!tab)
        return ListContent::noTab;
    // A query that matches no block but finds something in the history still shows the list. The
    // history is searched only when no block passes.
    if (!filteredBlocks(tab).empty() || historySearchResult(tab))
        return ListContent::list;
    // The query is trimmed first, so one made of spaces alone does not count as a filter.
    if (!text::trimmed(query).empty() || failuresOnly)
        return ListContent::filteredEmpty;
    return ListContent::empty;
}

std::string CommandInspectorState::variableDefaultsText(const TerminalSession* tab) const
{
    const auto variables = RunbookReplayVariables::resolve(runbookBlocks(tab), overrides());
    return L10n::format("runbook.variable_defaults",
                        {variables.homePath, variables.workingDirectory.value_or(L10n::string("runbook.no_workdir"))});
}

std::string CommandInspectorState::sensitiveNoticeText(const TerminalSession* tab) const
{
    const auto count = static_cast<std::int64_t>(sensitiveBlocks(tab).size());
    if (count == 0)
        return {};
    // The switch picks the wording only; the count is the same either way.
    return L10n::format(redactSensitiveData ? "safety.sensitive_output.redacted" : "safety.sensitive_output.visible",
                        {count});
}

std::string CommandInspectorState::aiContextText(const TerminalCommandBlock& block, const TerminalSession* tab) const
{
    std::string context;
    switch (aiContextScope) {
    case AIExplainContextScope::commandOnly: context = block.aiContextText(false); break;
    case AIExplainContextScope::currentBlock: context = block.aiContextText(true); break;
    case AIExplainContextScope::currentFilter: context = filteredAIContextText(block, tab); break;
    }
    // Redaction runs over the assembled text, so commands, directories and diagnostics pass
    // through it as well as output.
    return redactSensitiveData ? RunbookSensitiveRedactor::redact(context) : context;
}

std::string CommandInspectorState::filteredAIContextText(const TerminalCommandBlock& block,
                                                         const TerminalSession* tab) const
{
    // The focused block is written in full even when the current filter leaves it out. The text
    // returned here is not redacted; aiContextText does that.
    std::vector<std::string> lines{"Focused command block:", block.aiContextText(true)};
    const auto listed = runbookBlocks(tab);
    if (const auto diagnostics = CommandBlockDiagnostics::make(listed, false).sessionDiagnosticsText()) {
        lines.emplace_back();
        lines.push_back(*diagnostics);
    }
    std::vector<TerminalCommandBlock> related;
    for (const auto& other : listed) {
        if (other.id != block.id)
            related.push_back(other);
    }
    // The list is oldest first, so erasing from the front keeps the latest blocks: of 9 related
    // blocks the first 3 go and 6 stay. Without the size test, end() minus 6 would point before
    // the beginning of a shorter list.
    if (related.size() > maximumRelatedBlocks)
        related.erase(related.begin(), related.end() - static_cast<std::ptrdiff_t>(maximumRelatedBlocks));
    if (!related.empty()) {
        lines.emplace_back();
        lines.emplace_back("Related filtered command blocks:");
        for (const auto& other : related) {
            lines.emplace_back();
            lines.push_back("- Command: " + other.command);
            if (other.workingDirectory)
                lines.push_back("  Directory: " + *other.workingDirectory);
            lines.push_back("  Status: " + other.statusText());
            lines.push_back("  Lifecycle state: " + std::string(toString(other.commandLifecycleState())));
            lines.push_back("  Risk level: " + std::string(toString(other.commandRisk().level)));
            if (const auto ms = other.durationMilliseconds())
                lines.push_back("  Duration: " + std::to_string(*ms) + " ms");
        }
    }
    return joinedLines(lines);
}

std::string CommandInspectorState::copiedAIContextText(const TerminalCommandBlock& block, const TerminalSession* tab,
                                                       const std::string& providerName, const std::string& model,
                                                       const std::string& baseURL) const
{
    return joinedLines(
        {"Provider: " + providerName, "Model: " + model, "Base URL: " + baseURL, "", aiContextText(block, tab)});
}

std::string CommandInspectorState::outputText(const TerminalCommandBlock& block) const
{
    return redactSensitiveData ? RunbookSensitiveRedactor::redact(block.outputTail) : block.outputTail;
}

std::string CommandInspectorState::outputNoticeKey(const TerminalCommandBlock& block) const
{
    // The redacted notice needs both the switch and a secret in the raw tail.
    return redactSensitiveData && RunbookSensitiveRedactor::containsSensitiveData(block.outputTail)
               ? "command_inspector.copied_redacted_output"
               : "command_inspector.copied_output";
}

std::string CommandInspectorState::outputSummaryText(const TerminalCommandBlock& block) const
{
    if (block.outputSummary && !block.outputSummary->isEmpty()) {
        const auto summary = block.outputSummary->aiContextText();
        return redactSensitiveData ? RunbookSensitiveRedactor::redact(summary) : summary;
    }
    // outputText has already applied the redaction switch, so this summary needs no second pass,
    // unlike the stored one above.
    return TerminalOutputInsightAnalyzer::summary(outputText(block));
}

CommandBlockCardContent CommandInspectorState::cardContent(const TerminalCommandBlock& block) const
{
    using Tone = CommandBlockCardContent::Tone;
    CommandBlockCardContent card;
    card.statusText = localizedStatus(block);
    // An ended block without an exit code takes the success tone; exit code 2 gives failure.
    card.statusTone = !block.endedAt                            ? Tone::accent
                      : !block.exitCode || *block.exitCode == 0 ? Tone::success
                                                                : Tone::failure;
    card.displayOutput = outputText(block);
    card.displaySummary = outputSummaryText(block);
    if (block.outputSummary) {
        if (auto line = block.outputSummary->primaryDiagnosticLine()) {
            auto shown = redactSensitiveData ? RunbookSensitiveRedactor::redact(*line) : *line;
            // A line left empty stays unset, which also keeps showsDiagnosticLine false.
            if (!shown.empty())
                card.diagnosticLine = std::move(shown);
        }
    }
    card.showsDiagnosticLine = card.diagnosticLine && block.exitCode && *block.exitCode != 0;
    // Tests the raw tail because displayOutput may already have its secrets removed.
    card.hasSensitiveOutput = RunbookSensitiveRedactor::containsSensitiveData(block.outputTail);
    if (block.outputSummary && !block.outputSummary->insightKinds.empty()) {
        card.insightKinds = block.outputSummary->insightKinds;
    } else {
        // Without stored kinds they come from the displayed output. Several insights of one kind
        // give a single entry, in the order first found.
        for (const auto& insight : TerminalOutputInsightAnalyzer::insights(card.displayOutput)) {
            if (std::find(card.insightKinds.begin(), card.insightKinds.end(), insight.kind) == card.insightKinds.end())
                card.insightKinds.push_back(insight.kind);
        }
    }
    if (card.insightKinds.size() > maximumInsightChips)
        card.insightKinds.resize(maximumInsightChips);
    card.canCopyOutput = !block.outputTail.empty();
    card.canCopyOutputSummary = !card.displaySummary.empty();
    return card;
}

std::int64_t CommandInspectorState::postNotice(std::string text)
{
    copiedMessage = std::move(text);
    // Each notice gets a new number, even for the same text. If notice 2 replaces notice 1, the
    // late clearNotice(1) no longer matches and the newer text stays.
    return ++copiedMessageGeneration;
}

void CommandInspectorState::clearNotice(std::int64_t generation)
{
    if (copiedMessageGeneration == generation)
        copiedMessage.clear();
}

bool CommandInspectorState::beginExplanation(const TerminalCommandBlock& block)
{
    // A refused start returns before anything is cleared, so the running explanation keeps its
    // text.
    if (explainingBlockID)
        return false;
    aiExplanation.clear();
    aiExplainError.clear();
    explainingBlockID = block.id;
    explainedCommand = block.command;
    return true;
}

void CommandInspectorState::appendExplanation(const std::string& piece) { aiExplanation += piece; }

void CommandInspectorState::finishExplanation(const std::string& answer)
{
    // The pieces already received win; the full answer is used only when they are blank, so the
    // text never appears twice.
    if (text::trimmed(aiExplanation).empty())
        aiExplanation = answer;
    explainingBlockID.reset();
}

void CommandInspectorState::failExplanation(const std::string& error)
{
    // Pieces received before the failure stay in aiExplanation beside the error.
    aiExplainError = error;
    explainingBlockID.reset();
}

void CommandInspectorState::closeExplanation()
{
    // explainingBlockID is kept: after closing in the middle of a run, beginExplanation still
    // returns false until that run finishes or fails.
    explainedCommand.clear();
    aiExplanation.clear();
    aiExplainError.clear();
}

void CommandInspectorState::resetReplayVariables()
{
    // Clears just the two values that overrides() passes on; the note and the replay switches keep
    // theirs.
    runbookHomePath.clear();
    runbookWorkingDirectory.clear();
}

} // namespace corvane
