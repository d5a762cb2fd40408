#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Standard alphabet with padding.
[[nodiscard]] std::string base64Encode(std::string_view bytes);
// The same text appended to out.
void appendBase64(std::string& out, std::string_view bytes);
// Strict: standard alphabet, padding required, no whitespace. nullopt on anything else.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);
// Skips every character outside the alphabet and '=' (line breaks, spaces, anything else);
// what is left must be whole groups of four, '=' only at the end. nullopt otherwise.
[[nodiscard]] std::optional<std::string> base64DecodeIgnoringUnknown(std::string_view text);

} // namespace corvane
