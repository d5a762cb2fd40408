#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/terminal/TerminalOptions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small parsers shared by the OSC handlers: text decoding, numbers, lists, Base64 and the
// option records some sequences carry. All are pure functions of their input.

namespace vorlith {

// The options of an OSC 133 prompt sequence.
struct SemanticPromptOptions {
    SemanticPromptKind kind = SemanticPromptKind::initial;
    std::optional<SemanticPromptClickMode> clickEvents;
    std::optional<SemanticPromptClickMode> cursorClick;
    bool specialKey = false;

    friend bool operator==(const SemanticPromptOptions&, const SemanticPromptOptions&) = default;
};

namespace osc {

// The bytes as text when they are valid UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF); none otherwise.
[[nodiscard]] std::optional<std::string> utf8Text(std::span<const uint8_t> bytes);
// The bytes as text when every byte is below 0x80; none otherwise.
[[nodiscard]] std::optional<std::string> asciiText(std::span<const uint8_t> bytes);

// A decimal integer: an optional "+" or "-", then one or more digits; none on any other
// character or on overflow.
[[nodiscard]] std::optional<int64_t> parseDecimal(std::string_view text) noexcept;

// The parts between separators; empty parts are kept unless dropEmpty.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator, bool dropEmpty = false);

// Standard Base64 with padding, no line breaks (the shared codec, over bytes).
[[nodiscard]] std::string encodeBase64(std::span<const uint8_t> bytes);
// Strict standard Base64: padding required, no spaces or line breaks; empty input decodes to
// no bytes.
[[nodiscard]] std::optional<std::vector<uint8_t>> decodeBase64(std::span<const uint8_t> text);

// An inline image's requested width or height ("auto", "N%", "Npx" or N cells); anything out
// of range is auto.
[[nodiscard]] ImageSizeRequest parseImageSizeRequest(std::optional<std::string_view> value);

[[nodiscard]] inline std::span<const uint8_t> bytesOf(std::string_view text) noexcept
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

[[nodiscard]] inline std::string_view textOf(std::span<const uint8_t> bytes) noexcept
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace osc
} // namespace vorlith
