#pragma once

#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text rules shared by agent detection, command records and output insight. All texts are
// UTF-8; "characters" are user-perceived characters (grapheme clusters) as ICU breaks them.
namespace corvane::text {

// White space and line breaks: general categories Zs, Zl, Zp, U+0009...U+000D and U+0085.
[[nodiscard]] bool isWhitespaceOrNewline(char32_t c);
// Line breaks: U+000A...U+000D, U+0085, U+2028, U+2029.
[[nodiscard]] bool isNewline(char32_t c);

using corvane::isValidUtf8;
// Invalid sequences become U+FFFD.
[[nodiscard]] std::string repairedUtf8(std::string_view bytes);

// Without leading and trailing white space and line breaks. Input must be valid UTF-8.
[[nodiscard]] std::string_view trimmed(std::string_view text);
// Words between white space and line breaks; empty ones dropped.
[[nodiscard]] std::vector<std::string_view> tokens(std::string_view text);
// Lines between line breaks, one break per separator, so CR LF leaves an empty line.
[[nodiscard]] std::vector<std::string_view> lines(std::string_view text);

// The first or last `count` grapheme clusters (the whole text when it has fewer).
[[nodiscard]] std::string_view graphemePrefix(std::string_view text, std::size_t count);
[[nodiscard]] std::string_view graphemeSuffix(std::string_view text, std::size_t count);
// Number of grapheme clusters.
[[nodiscard]] std::size_t graphemeCount(std::string_view text);

// Canonical composition (NFC), so canonically equivalent texts compare equal as bytes.
[[nodiscard]] std::string nfc(std::string_view text);
// Full Unicode lower-case mapping, locale independent.
[[nodiscard]] std::string lowercased(std::string_view text);

[[nodiscard]] std::u16string toUtf16(std::string_view text);
[[nodiscard]] std::string toUtf8(std::u16string_view text);

// Last component of a path: a trailing slash is ignored; "/" stays "/".
[[nodiscard]] std::string_view lastPathComponent(std::string_view path);

} // namespace corvane::text
