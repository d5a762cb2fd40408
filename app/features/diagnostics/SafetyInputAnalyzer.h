#pragma once

#include "app/model/session/TerminalTypedLine.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A rule that asks for confirmation before a command line runs: built in (with a name key) or
// the user's own (with a display name).
struct SafetyDangerousCommandRule {
    std::optional<std::string> nameKey;
    std::optional<std::string> displayName;
    std::function<bool(std::string_view commandLine)> matches;

    // "safety.rule.custom" with the display name, else the name key's text, else
    // "safety.rule.custom_fallback".
    [[nodiscard]] std::string localizedName() const;
};

// What the input gate needs to rebuild the command line being typed and to judge pastes and
// submitted lines. Stateless: the typed-line buffer belongs to the caller.
namespace SafetyInputAnalyzer {

inline constexpr std::size_t maxPendingSafetyInputBytes = 8192;
inline constexpr std::size_t maximumPreviewCharacters = 4000;

// The typed line as the bytes tell it (TerminalTypedLine).
using TypedLine = TerminalTypedLine;

// The typed line after `input`: empty for input that is not the user's or without a positive
// limit; ETX, LF and CR empty it (and it is known again), BS and DEL drop its last character,
// bytes from 0x20 are appended, and so is a bracketed paste's text; Ctrl+D and Ctrl+L change
// nothing; any other control byte or escape sequence makes it unknown. Only the newest `limit`
// bytes remain.
[[nodiscard]] TypedLine updatedTypedLine(const TypedLine& line, std::string_view input, bool isUserInput,
                                         std::int64_t limit = maxPendingSafetyInputBytes);
// Where `input` submits the line: its first CR or LF outside a bracketed paste; npos when it
// submits none.
[[nodiscard]] std::size_t submissionEnd(std::string_view input);
// The typed line's text after `input`, as updatedTypedLine gives it for a known line.
[[nodiscard]] std::string updatedInputLine(std::string_view line, std::string_view input, bool isUserInput,
                                           std::int64_t limit = maxPendingSafetyInputBytes);
// The line `input` submits (the typed line and the input up to its first CR or LF), trimmed;
// none when the input ends no line or the bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> submittedCommandLine(std::string_view line, std::string_view input);
// The command-risk normalization: lower-cased, white-space runs one blank, trimmed.
[[nodiscard]] std::string normalizedCommand(std::string_view command);
// Lines that hold more than white space.
[[nodiscard]] std::size_t nonEmptyLineCount(std::string_view text);
// At least two characters and more than one non-empty line.
[[nodiscard]] bool isMultilinePaste(std::string_view text);

// A chunk of input as the user pasted it, before it was encoded for the program: without the
// bracketed-paste markers around it, or, unbracketed, with its carriage returns back as line
// feeds. `bracketed`: the program asked for bracketed paste and holds the lines as one input.
struct PastedText {
    std::string text;
    bool bracketed = false;
};
[[nodiscard]] PastedText pastedText(std::string_view bytes);

[[nodiscard]] const std::vector<SafetyDangerousCommandRule>& builtInRules();
// One rule per line: "#" comments, "regex:" patterns (case-insensitive, on the line as typed),
// else a substring of the normalized line. Lines that give no rule are skipped.
[[nodiscard]] std::vector<SafetyDangerousCommandRule> customRules(std::string_view text);
[[nodiscard]] std::optional<SafetyDangerousCommandRule> customRule(std::string_view line);
// The built-in rules first, then the custom ones.
[[nodiscard]] std::optional<SafetyDangerousCommandRule> analyze(std::string_view commandLine,
                                                                std::string_view customRuleText);

// At most 4000 characters, else the first 4000, a line feed and "...".
[[nodiscard]] std::string previewText(std::string_view text);
// Every marker of the application's own remote shell-integration snippet is present.
[[nodiscard]] bool containsRemoteIntegrationHooks(std::string_view text);
[[nodiscard]] std::string multilineTitle(std::string_view text);
// `bracketed`: the reason says the program holds the lines until Return instead of that each
// may run at once.
[[nodiscard]] std::string multilineMessage(std::string_view text, bool bracketed = false);
[[nodiscard]] std::string multilineActionTitle(std::string_view text);

} // namespace SafetyInputAnalyzer

} // namespace corvane
