#pragma once

#include "app/features/learned/RunbookReplayScript.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "common/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalSession;

// What a runbook says about its tab.
struct RunbookTab {
    std::string displayTitle{};
    std::optional<std::string> displaySubtitle{};
    TerminalEnvironmentKind environmentKind = TerminalEnvironmentKind::local;

    [[nodiscard]] static RunbookTab of(const TerminalSession& session);
};

namespace RunbookMarkdownExporter {

// The Markdown runbook of a tab's blocks, in the order given: a header with the tab, the filter
// and the failure diagnostics, the note, the replay script and one section per block. Empty
// when there are no blocks.
[[nodiscard]] std::string markdown(const RunbookTab& tab, const std::vector<TerminalCommandBlock>& blocks,
                                   const std::string& query, bool failuresOnly, const std::string& note,
                                   bool redactSensitiveData, bool includeReplayScript, bool parameterizeReplayScript,
                                   bool confirmReplaySteps, const RunbookReplayVariableOverrides& overrides,
                                   Date now = Date::now());
[[nodiscard]] std::string markdown(const TerminalSession& tab, const std::vector<TerminalCommandBlock>& blocks,
                                   const std::string& query, bool failuresOnly, const std::string& note,
                                   bool redactSensitiveData, bool includeReplayScript, bool parameterizeReplayScript,
                                   bool confirmReplaySteps, const RunbookReplayVariableOverrides& overrides);

// "corvane-<slug of the title>-<local yyyyMMdd-HHmmss>.md".
[[nodiscard]] std::string suggestedFileName(const std::string& displayTitle, Date now = Date::now());
[[nodiscard]] std::string suggestedFileName(const TerminalSession& tab);

// "2025-01-31T09:15:02.123Z".
[[nodiscard]] std::string internetDateTime(Date date);

} // namespace RunbookMarkdownExporter

} // namespace corvane
