/*
 * Decides whether a learned command needs a question before it runs and what the answer means. The
 * alert builder gives nothing for a command the risk analyzer rates readOnly, and the confirm
 * function takes that as consent without calling runAlert. Any other level gives a two-button
 * warning.
 */
#include "app/features/learned/LearnedCommandRunConfirmation.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalCommandRisk.h"

namespace corvane {

std::optional<TerminalCommandAlert> learnedCommandRunAlert(const LearnedCommandRecord& record)
{
    if (TerminalCommandRiskAnalyzer::analyze(record.command).level == TerminalCommandRiskLevel::readOnly)
        return std::nullopt;
    return TerminalCommandAlert{
        .style = TerminalCommandAlert::Style::warning,
        .message = L10n::string("learned_command.confirm.title"),
        .informativeText = L10n::format("learned_command.confirm.message",
                                        {record.command, record.context.summaryText()}),
        .buttons = {L10n::string("learned_command.confirm.action"), L10n::string("action.cancel")},
    };
}

bool confirmLearnedCommandRun(const LearnedCommandRecord& record,
                              const std::function<std::optional<std::size_t>(const TerminalCommandAlert&)>& runAlert)
{
    const auto alert = learnedCommandRunAlert(record);
    if (!alert)
        return true;
    // The answer is the index of the chosen button: 0 is the action, 1 is cancel. An empty
    // callback or an empty answer counts as a refusal.
    return runAlert && runAlert(*alert) == std::size_t{0};
}

} // namespace corvane
