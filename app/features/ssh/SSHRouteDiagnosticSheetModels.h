#pragma once

#include "app/features/ssh/SSHConfigPreview.h"
#include "app/features/ssh/SSHRouteDiagnosticResults.h"
#include "common/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalWorkspace;

// The clipboard as the SSH sheets use it: plain text only.
struct SSHSheetPasteboard {
    std::function<void(const std::string& text)> write{};
    std::function<std::optional<std::string>()> read{};
};

// Probe results read from pasted output while a sheet is open, by the zero-based position of
// their step, and the sheet's one feedback line. `keyPrefix` ("ssh.config_preview" or
// "ssh.diagnostic_plan") picks the sheet's own messages.
class SSHProbeResultsModel {
public:
    SSHProbeResultsModel(SSHConnectionProfile profile, std::string keyPrefix, SSHSheetPasteboard pasteboard);

    [[nodiscard]] const SSHConnectionProfile& profile() const { return profile_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] const SSHRouteDiagnosticResults& parsedResults() const { return results_; }
    [[nodiscard]] const SSHRouteDiagnosticStepResult* result(std::int64_t index) const;
    // Fires after every change of the message or the results.
    Signal<> changed;

    // The whole clipboard text is this step's output; blank text changes nothing. The exit status
    // goes with it when the sheet knows the run that printed it.
    void parseClipboard(const SSHRouteDiagnosticPlanStep& step, std::int64_t index);
    // The Markdown report of the results, always redacted; nothing copied without a result.
    void copyResults(const std::vector<SSHRouteDiagnosticPlanStep>& planSteps);
    void clearResults();
    [[nodiscard]] SSHRouteDiagnosticResultSummary summary(std::size_t stepCount) const;

protected:
    ~SSHProbeResultsModel() = default;
    // The exit status of the run of `step` that printed `output`, when known.
    [[nodiscard]] virtual std::optional<std::int32_t> exitCodeFor(const SSHRouteDiagnosticPlanStep& step,
                                                                  std::string_view output) const;
    void setMessage(std::string text);
    void writePasteboard(const std::string& text) const;
    [[nodiscard]] std::string key(std::string_view name) const { return keyPrefix_ + "." + std::string(name); }

private:
    SSHConnectionProfile profile_;
    std::string keyPrefix_;
    SSHSheetPasteboard pasteboard_;
    std::string message_{};
    SSHRouteDiagnosticResults results_{};
};

// The configuration preview sheet: the generated configuration, its figures and the probe
// commands, built once when the sheet opens.
class SSHConfigPreviewSheetModel : public SSHProbeResultsModel {
public:
    SSHConfigPreviewSheetModel(SSHConnectionProfile profile, SSHSheetPasteboard pasteboard);

    [[nodiscard]] const SSHConfigPreview& preview() const { return preview_; }
    [[nodiscard]] std::vector<SSHRouteDiagnosticPlanStep> planSteps() const;
    [[nodiscard]] std::optional<SSHRouteDiagnosticRecommendation> recommendation() const;
    [[nodiscard]] SSHRouteDiagnosticRecommendationDetail
    recommendationDetail(const SSHRouteDiagnosticRecommendation& recommendation) const;

    void copyConfig();
    // Writes the configuration file first, since the commands name it.
    void copyCommands(const std::vector<SSHConfigPreviewCommand>& commands);
    void parseClipboard(const SSHConfigPreviewCommand& command, std::int64_t index)
    {
        SSHProbeResultsModel::parseClipboard(command.diagnosticStep, index);
    }
    void copyResults() { SSHProbeResultsModel::copyResults(planSteps()); }

private:
    SSHConfigPreview preview_;
};

// The route-diagnostic plan sheet: the plan's steps for a connection that timed out, copied or
// typed into the selected local tab, their pasted output read back.
class SSHRouteDiagnosticPlanSheetModel : public SSHProbeResultsModel {
public:
    SSHRouteDiagnosticPlanSheetModel(SSHConnectionProfile profile, std::weak_ptr<TerminalWorkspace> workspace,
                                     SSHSheetPasteboard pasteboard);

    // Asked again each time; none for a profile without a host.
    [[nodiscard]] std::optional<SSHRouteDiagnosticPlan> plan() const;
    // Whether the selected tab is a local shell that a step can be typed into.
    [[nodiscard]] bool canStage() const;
    [[nodiscard]] std::string stageHelp() const;

    void copyAllCommands(const std::vector<SSHRouteDiagnosticPlanStep>& steps);
    void copyStep(const SSHRouteDiagnosticPlanStep& step);
    // Types the command at the selected local tab's prompt, without Return.
    void stageStep(const SSHRouteDiagnosticPlanStep& step);

protected:
    // A step run in one of the workspace's local tabs: the status of its latest command block
    // whose output the pasted text is.
    [[nodiscard]] std::optional<std::int32_t> exitCodeFor(const SSHRouteDiagnosticPlanStep& step,
                                                          std::string_view output) const override;

private:
    std::weak_ptr<TerminalWorkspace> workspace_;
};

} // namespace corvane
