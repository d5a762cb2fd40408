#pragma once

#include "app/features/learned/LearnedCommandRecord.h"
#include "app/model/session/TerminalCommandBlock.h"

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// Whether a finished command block may be learned. Pure functions of the block and its text.
namespace LearnedCommandEligibility {

inline constexpr std::array<std::string_view, 11> secretVariableNames{
    "api_key", "apikey", "api_token", "access_key", "access_token", "auth_token",
    "secret",  "token",  "password",  "passwd",     "private_key",
};
inline constexpr std::array<std::string_view, 12> interactivePrograms{
    "bash", "fish", "less", "man", "more", "nano", "ssh", "su", "top", "vim", "vi", "zsh",
};

// Ended, one line, not of low boundary confidence, not interactive, without secrets, not
// dangerous, not a move of the shell and not an interactive program.
[[nodiscard]] bool isEligible(const TerminalCommandBlock& block);
// The program a line runs, lower-cased ("sudo" skips its options); empty without words.
[[nodiscard]] std::string programName(std::string_view command);
// A secret-like variable name, not continuing an identifier, followed by "=".
[[nodiscard]] bool containsSecretAssignment(std::string_view command);
// "cd", "exit", "clear" and the like, or a line that starts with "cd ", "ssh ", ...
[[nodiscard]] bool isLowInformationCommand(std::string_view command);

} // namespace LearnedCommandEligibility

namespace LearnedCommandClassifier {
// The category of a normalized command line, from its program name and a few words.
[[nodiscard]] LearnedCommandCategory category(std::string_view command);
} // namespace LearnedCommandClassifier

} // namespace corvane
