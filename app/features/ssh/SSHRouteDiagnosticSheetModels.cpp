/*
 * Backs two sheets that offer SSH probe commands and interpret the output a user pastes back. The
 * shared base model reads the clipboard, keeps one result per step position and copies a redacted
 * report; the config preview and route plan models supply the commands and add copying or staging.
 * State is changed before setMessage, which stores its text and then notifies, so a listener sees
 * the finished state. The route plan model also searches the local tabs of the workspace for the
 * exit code of a pasted command.
 */
#include "app/features/ssh/SSHRouteDiagnosticSheetModels.h"

#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace {

// The commands one to a line, without a line end after the last.
template <class Probe>
std::string commandLines(const std::vector<Probe>& probes)
{
    std::string text;
    for (const auto& probe : probes) {
        if (!text.empty())
            text += '\n';
        text += probe.command;
    }
    return text;
}

} // namespace

SSHProbeResultsModel::SSHProbeResultsModel(SSHConnectionProfile profile, std::string keyPrefix,
                                           SSHSheetPasteboard pasteboard)
    : profile_(std::move(profile)), keyPrefix_(std::move(keyPrefix)), pasteboard_(std::move(pasteboard))
{}

// The pointer refers into results_. It survives the adding of other steps, but clearResults ends
// it, and parsing the same step again changes what it points to.
const SSHRouteDiagnosticStepResult* SSHProbeResultsModel::result(std::int64_t index) const
{
    const auto found = results_.find(index);
    return found == results_.end() ? nullptr : &found->second;
}

void SSHProbeResultsModel::parseClipboard(const SSHRouteDiagnosticPlanStep& step, std::int64_t index)
{
    // An unset read function counts as an empty clipboard. Blank text stops here, which leaves an
    // earlier result for the step in place.
    const auto text = pasteboard_.read ? pasteboard_.read() : std::nullopt;
    if (!text || text::trimmed(*text).empty()) {
        setMessage(L10n::string(key("parse_clipboard.empty")));
        return;
    }
    // index must be the zero-based place of the step in the plan, as the advisor and the report
    // look it up that way. Parsing again replaces the earlier result.
    results_[index] = SSHRouteDiagnosticStepResultInterpreter::interpret(step, exitCodeFor(step, *text), *text);
    setMessage(L10n::string(key("parse_clipboard.parsed")));
}

// With no exit code the interpreter relies on phrases, and output it does not recognize becomes
// unknown.
std::optional<std::int32_t> SSHProbeResultsModel::exitCodeFor(const SSHRouteDiagnosticPlanStep&, std::string_view) const
{
    return std::nullopt;
}

void SSHProbeResultsModel::copyResults(const std::vector<SSHRouteDiagnosticPlanStep>& planSteps)
{
    // Redaction is fixed on for copied reports. The test for steps comes before the write, so the
    // clipboard keeps its content when there is nothing to report.
    const auto report = SSHRouteDiagnosticReport::make(profile_.displayName(), profile_.routeSummary(), planSteps,
                                                       results_, SSHRouteDiagnosticReport::timestampText(), true);
    if (!report.hasSteps()) {
        setMessage(L10n::string("ssh.diagnostic_plan.no_results"));
        return;
    }
    writePasteboard(report.markdown());
    setMessage(L10n::string(key("results_copied")));
}

void SSHProbeResultsModel::clearResults()
{
    results_.clear();
    setMessage(L10n::string(key("results_cleared")));
}

SSHRouteDiagnosticResultSummary SSHProbeResultsModel::summary(std::size_t stepCount) const
{
    return SSHRouteDiagnosticResultSummary::make(static_cast<std::int64_t>(stepCount), results_);
}

void SSHProbeResultsModel::setMessage(std::string text)
{
    message_ = std::move(text);
    changed.notify();
}

void SSHProbeResultsModel::writePasteboard(const std::string& text) const
{
    if (pasteboard_.write)
        pasteboard_.write(text);
}

// The preview is built from this->profile() because the parameter has already been moved into the
// base, which is initialized first.
SSHConfigPreviewSheetModel::SSHConfigPreviewSheetModel(SSHConnectionProfile profile, SSHSheetPasteboard pasteboard)
    : SSHProbeResultsModel(std::move(profile), "ssh.config_preview", std::move(pasteboard)),
      preview_(SSHConfigMaterializer::preview(this->profile()))
{}

std::vector<SSHRouteDiagnosticPlanStep> SSHConfigPreviewSheetModel::planSteps() const
{
    // The order of the preview's commands fixes the positions under which results are stored and
    // looked up.
    std::vector<SSHRouteDiagnosticPlanStep> steps;
    for (const auto& command : preview_.commands)
        steps.push_back(command.diagnosticStep);
    return steps;
}

std::optional<SSHRouteDiagnosticRecommendation> SSHConfigPreviewSheetModel::recommendation() const
{
    return SSHRouteDiagnosticAdvisor::recommendation(planSteps(), parsedResults());
}

SSHRouteDiagnosticRecommendationDetail
SSHConfigPreviewSheetModel::recommendationDetail(const SSHRouteDiagnosticRecommendation& recommendation) const
{
    return SSHRouteDiagnosticRecommendationDetail::make(recommendation, planSteps(), parsedResults());
}

void SSHConfigPreviewSheetModel::copyConfig()
{
    writePasteboard(preview_.config);
    setMessage(L10n::string("ssh.config_preview.copied"));
}

void SSHConfigPreviewSheetModel::copyCommands(const std::vector<SSHConfigPreviewCommand>& commands)
{
    if (commands.empty())
        return;
    SSHConfigPreview written;
    // The preview is written before the copy, so commands reach the clipboard only once the write
    // has succeeded. A std::exception leaves the clipboard as it was and shows its text.
    try {
        written = SSHConfigMaterializer::writePreview(profile());
    } catch (const std::exception& error) {
        setMessage(L10n::format("ssh.config_preview.write_failed", {std::string(error.what())}));
        return;
    }
    writePasteboard(commandLines(commands));
    // The count picks the wording: with 4 commands in the preview, passing 4 gives commands_copied
    // and passing 1 gives command_copied.
    setMessage(L10n::string(commands.size() == written.commands.size() ? "ssh.config_preview.commands_copied"
                                                                       : "ssh.config_preview.command_copied"));
}

SSHRouteDiagnosticPlanSheetModel::SSHRouteDiagnosticPlanSheetModel(SSHConnectionProfile profile,
                                                                   std::weak_ptr<TerminalWorkspace> workspace,
                                                                   SSHSheetPasteboard pasteboard)
    : SSHProbeResultsModel(std::move(profile), "ssh.diagnostic_plan", std::move(pasteboard)),
      workspace_(std::move(workspace))
{}

std::optional<SSHRouteDiagnosticPlan> SSHRouteDiagnosticPlanSheetModel::plan() const
{
    return SSHRouteProbeGuideBuilder::plan(profile(), SSHConnectionIssueKind::connectionTimedOut);
}

namespace {

// Text as a terminal gives it back: no carriage returns, no blanks at line ends, none around.
std::string plainLines(std::string_view text)
{
    std::string out;
    for (const auto line : text::lines(text)) {
        auto kept = line;
        while (!kept.empty() && (kept.back() == '\r' || kept.back() == ' ' || kept.back() == '\t'))
            kept.remove_suffix(1);
        // An empty out gets no separator, so leading blank lines vanish while inner ones stay: the
        // lines "", "a ", "", "b" become "a", a blank line and "b".
        if (!out.empty())
            out += '\n';
        out += kept;
    }
    return std::string(text::trimmed(out));
}

std::shared_ptr<TerminalSession> localTab(const std::weak_ptr<TerminalWorkspace>& workspace)
{
    // The workspace is locked just for this lookup; the returned shared pointer keeps the tab
    // alive for the caller.
    const auto w = workspace.lock();
    auto tab = w ? w->selectedSession() : nullptr;
    return tab && tab->launchConfiguration.isLocalShell() ? tab : nullptr;
}

} // namespace

bool SSHRouteDiagnosticPlanSheetModel::canStage() const { return localTab(workspace_) != nullptr; }

std::string SSHRouteDiagnosticPlanSheetModel::stageHelp() const
{
    return L10n::string(canStage() ? "ssh.diagnostic_plan.stage.help" : "ssh.diagnostic_plan.stage.requires_local");
}

void SSHRouteDiagnosticPlanSheetModel::copyAllCommands(const std::vector<SSHRouteDiagnosticPlanStep>& steps)
{
    writePasteboard(commandLines(steps));
    setMessage(L10n::string("ssh.diagnostic_plan.copied_all"));
}

void SSHRouteDiagnosticPlanSheetModel::copyStep(const SSHRouteDiagnosticPlanStep& step)
{
    writePasteboard(step.command);
    setMessage(L10n::string("ssh.diagnostic_plan.copied_step"));
}

void SSHRouteDiagnosticPlanSheetModel::stageStep(const SSHRouteDiagnosticPlanStep& step)
{
    // Looked up again here, since the selected tab can change after canStage was asked.
    const auto tab = localTab(workspace_);
    if (!tab) {
        setMessage(L10n::string("ssh.diagnostic_plan.stage.requires_local"));
        return;
    }
    // The process is started before input is sent, so there is a shell to receive it. No line end
    // is added to the command, which leaves it at the prompt for the user to run.
    tab->startProcessIfNeeded();
    tab->controller().sendInput(step.command);
    setMessage(L10n::string("ssh.diagnostic_plan.staged"));
}

// Matches the paste to a finished command block in a local tab. Of several matches the latest
// start wins: the same command with code 1 at 10:00 and code 0 at 10:05 gives 0 if both outputs
// fit. No match gives no code.
std::optional<std::int32_t> SSHRouteDiagnosticPlanSheetModel::exitCodeFor(const SSHRouteDiagnosticPlanStep& step,
                                                                          std::string_view output) const
{
    const auto workspace = workspace_.lock();
    if (!workspace)
        return std::nullopt;
    const auto pasted = plainLines(output);
    const auto command = text::trimmed(step.command);
    const TerminalCommandBlock* latest = nullptr;
    for (const auto& tab : workspace->tabs()) {
        if (!tab || !tab->launchConfiguration.isLocalShell())
            continue;
        for (const auto& block : tab->commandBlocks()) {
            if (!block.exitCode || text::trimmed(block.command) != command
                || (latest && block.startedAt <= latest->startedAt))
                continue;
            // The paste may be the output alone or the output with the prompt lines around it.
            const auto printed = plainLines(block.outputTail);
            // An empty printed text is kept out of the second test because a search for an empty
            // string succeeds at once, which would tie a silent command to whatever was pasted.
            // The paste itself is not blank, as parseClipboard has checked.
            if (printed.find(pasted) != std::string::npos
                || (!printed.empty() && pasted.find(printed) != std::string::npos))
                latest = &block;
        }
    }
    return latest ? latest->exitCode : std::nullopt;
}

} // namespace corvane
