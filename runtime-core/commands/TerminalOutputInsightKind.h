#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <string>

namespace corvane {

// What output insight finds in a command's output. The table order is the fixed kind order.
enum class TerminalOutputInsightKind { error, warning, url, filePath, json, yaml, stackTrace, commitHash };

template <>
struct EnumTable<TerminalOutputInsightKind> {
    static constexpr std::array<std::pair<TerminalOutputInsightKind, std::string_view>, 8> entries{{
        {TerminalOutputInsightKind::error, "error"},
        {TerminalOutputInsightKind::warning, "warning"},
        {TerminalOutputInsightKind::url, "url"},
        {TerminalOutputInsightKind::filePath, "filePath"},
        {TerminalOutputInsightKind::json, "json"},
        {TerminalOutputInsightKind::yaml, "yaml"},
        {TerminalOutputInsightKind::stackTrace, "stackTrace"},
        {TerminalOutputInsightKind::commitHash, "commitHash"},
    }};
};

// Every kind, in the fixed kind order.
inline constexpr std::array<TerminalOutputInsightKind, 8> allTerminalOutputInsightKinds{
    TerminalOutputInsightKind::error,      TerminalOutputInsightKind::warning,    TerminalOutputInsightKind::url,
    TerminalOutputInsightKind::filePath,   TerminalOutputInsightKind::json,       TerminalOutputInsightKind::yaml,
    TerminalOutputInsightKind::stackTrace, TerminalOutputInsightKind::commitHash,
};

// Localization key of the kind's display name.
[[nodiscard]] inline std::string labelKey(TerminalOutputInsightKind kind)
{
    return "output_insight." + std::string(toString(kind));
}

} // namespace corvane
