#pragma once

#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalOutputInsightKind.h"

#include <string>

namespace corvane {

// One finding in command output: the matched text (or the start of the line) and the whole
// trimmed line it came from.
struct TerminalOutputInsight {
    TerminalOutputInsightKind kind = TerminalOutputInsightKind::error;
    std::string value;
    std::string line;

    // "kind:value:line".
    [[nodiscard]] std::string id() const { return std::string(toString(kind)) + ":" + value + ":" + line; }

    bool operator==(const TerminalOutputInsight&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalOutputInsight fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
