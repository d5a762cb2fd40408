#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns text into exactly one shell word, for typing a selection into a shell as an argument.
namespace corvane::TerminalShellArgumentEscaper {

// One word for the text: text the user already quoted or escaped (every unquoted character
// safe) stays as it is, everything else is single-quoted. Quoted text that begins with "-"
// gets "./" in front so that no command reads it as an option. None for absent, blank or
// multi-line text.
[[nodiscard]] std::optional<std::string> escape(const std::optional<std::string_view>& text);
// The text in single quotes, each "'" written as '\''. Nothing is trimmed.
[[nodiscard]] std::string singleQuoted(std::string_view text);
// A space, then escape(text); none when escape gives none.
[[nodiscard]] std::optional<std::string> spacePrefixedArguments(const std::optional<std::string_view>& text);

// White space and line breaks cut from both ends (also on text that is not valid UTF-8).
[[nodiscard]] std::string_view trimmedText(std::string_view text);
// Whether the text holds a line break (U+000A...U+000D, U+0085, U+2028, U+2029).
[[nodiscard]] bool containsLineBreak(std::string_view text);

} // namespace corvane::TerminalShellArgumentEscaper
