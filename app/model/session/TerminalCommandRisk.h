#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class TerminalCommandRiskLevel { readOnly, mutating, dangerous, unknown };

template <>
struct EnumTable<TerminalCommandRiskLevel> {
    static constexpr std::array<std::pair<TerminalCommandRiskLevel, std::string_view>, 4> entries{{
        {TerminalCommandRiskLevel::readOnly, "read_only"},
        {TerminalCommandRiskLevel::mutating, "mutating"},
        {TerminalCommandRiskLevel::dangerous, "dangerous"},
        {TerminalCommandRiskLevel::unknown, "unknown"},
    }};
};

// A command's risk: its level and the raw texts of the reasons found.
struct TerminalCommandRiskProfile {
    TerminalCommandRiskLevel level = TerminalCommandRiskLevel::unknown;
    std::vector<std::string> reasons{};
    bool operator==(const TerminalCommandRiskProfile&) const = default;
};

// The command-risk analysis lives with the command diagnostics, which install it here; until
// then every command is of unknown risk with no reasons.
namespace TerminalCommandRiskAnalyzer {
using Analyzer = std::function<TerminalCommandRiskProfile(std::string_view command)>;
void install(Analyzer analyzer);
[[nodiscard]] TerminalCommandRiskProfile analyze(std::string_view command);
} // namespace TerminalCommandRiskAnalyzer

} // namespace corvane
