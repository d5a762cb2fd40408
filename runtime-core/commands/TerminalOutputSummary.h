#pragma once

#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalOutputInsightKind.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The condensed insights of one command's output.
struct TerminalOutputSummary {
    std::vector<TerminalOutputInsightKind> insightKinds; // each once, in the fixed kind order
    std::optional<std::string> errorLine;
    std::optional<std::string> warningLine;
    std::optional<std::string> url;
    std::optional<std::string> filePath;
    std::optional<std::string> commitHash;
    std::optional<std::string> stackTraceLine;

    [[nodiscard]] bool isEmpty() const;
    // Kinds, then the six fields, one per line (an absent field gives an empty line).
    [[nodiscard]] std::string searchableText() const;
    // "Output error: …" lines for AI prompts; only present fields.
    [[nodiscard]] std::string aiContextText() const;
    // The first non-empty of error, warning, stack trace, path, address and commit.
    [[nodiscard]] std::optional<std::string> primaryDiagnosticLine() const;

    bool operator==(const TerminalOutputSummary&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalOutputSummary fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
