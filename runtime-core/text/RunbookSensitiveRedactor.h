#pragma once

#include <string>
#include <string_view>

// Replaces secrets in free text (command lines, output, notes, diagnostics) by "[REDACTED]": private-key
// blocks, bearer credentials, key-value and option secrets, URL passwords, and the key formats of common
// services. One fixed, ordered rule list compiled once per process; safe from any thread.
namespace corvane::RunbookSensitiveRedactor {

[[nodiscard]] std::string redact(std::string_view text);

// False for the empty text; otherwise whether `redact` changes the text.
[[nodiscard]] bool containsSensitiveData(std::string_view text);

} // namespace corvane::RunbookSensitiveRedactor
