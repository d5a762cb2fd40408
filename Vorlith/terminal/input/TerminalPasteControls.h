#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace vorlith {

// Bytes a paste always turns into spaces, whatever the host asks for: NUL, Ctrl-D, Ctrl-E,
// backspace, ESC and DEL.
[[nodiscard]] const std::set<uint8_t>& alwaysReplacedPasteBytes();

// Makes pasted text safe to hand to the program: it cannot act as keystrokes or escape
// sequences the user did not mean.
class TerminalPasteControls {
public:
    TerminalPasteControls() = delete;

    // Unbracketed text with a line feed, or text holding the bracketed-paste end marker.
    [[nodiscard]] static bool isUnsafe(std::span<const uint8_t> text, bool bracketed) noexcept;

    // None when the text is unsafe and allowUnsafe is false. Otherwise the bytes to send: every
    // byte in alwaysReplacedPasteBytes or in controlBytes becomes a space, LF becomes CR outside
    // a bracketed paste, and a bracketed paste is framed by ESC [200~ and ESC [201~.
    [[nodiscard]] static std::optional<std::vector<uint8_t>>
    sanitize(std::span<const uint8_t> text, bool bracketed, const std::set<uint8_t>& controlBytes, bool allowUnsafe);
};

} // namespace vorlith
