#pragma once

#include "app/runtime/TerminalToolError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a tool request types: named keys, and the one input a request carries.
namespace corvane::TerminalToolInput {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a named key ("enter", "ctrl-c", "up", ...): trimmed, lower-cased and with "_"
// read as "-". Absent for a name not in the table.
[[nodiscard]] std::optional<Bytes> namedKeyBytes(std::string_view name);

// Every key name `namedKeyBytes` knows, joined with ", ", for telling a caller what it may send.
[[nodiscard]] std::string namedKeyList();

// Non-empty `bytes` first, then a non-empty `key` (absent when it names no key; the text is
// then not consulted), then the UTF-8 of `text`; absent when none applies.
[[nodiscard]] std::optional<Bytes> inputBytes(const std::optional<std::string>& text,
                                              const std::optional<std::string>& key, const std::optional<Bytes>& bytes);

// The button whose text equals `text` exactly ("left", "middle", "right").
[[nodiscard]] std::optional<TerminalToolMouseButton> mouseButton(std::string_view text);
[[nodiscard]] std::string_view mouseButtonText(TerminalToolMouseButton button);

} // namespace corvane::TerminalToolInput
