#pragma once

#include "runtime-core/commands/TerminalOutputInsight.h"
#include "runtime-core/commands/TerminalOutputSummary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Picks errors, warnings, stack traces, addresses, paths, commit hashes, JSON and YAML out of
// command output. Pure functions; safe on any thread. At most three insights per kind.
namespace TerminalOutputInsightAnalyzer {

[[nodiscard]] std::vector<TerminalOutputInsight> insights(std::string_view in);
// Absent when nothing is found.
[[nodiscard]] std::optional<TerminalOutputSummary> outputSummary(std::string_view in);
// Every insight as a readable multi-line text; empty when there is none.
[[nodiscard]] std::string summary(std::string_view in);
// The document pretty-printed with sorted keys, when the text is JSON.
[[nodiscard]] std::optional<std::string> formattedJSON(std::string_view in);

} // namespace TerminalOutputInsightAnalyzer

} // namespace corvane
