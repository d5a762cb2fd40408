#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlith {

// Encodings a buffer's text can be exported in.
enum class TextEncoding : uint8_t { utf8, ascii, isoLatin1 };

// The UTF-8 text in the encoding; none when a character has no representation in it.
[[nodiscard]] std::optional<std::vector<uint8_t>> encodeText(std::string_view utf8, TextEncoding encoding);

} // namespace vorlith
