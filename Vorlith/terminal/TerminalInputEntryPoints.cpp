#include "Vorlith/terminal/Terminal.h"

#include "common/Base64.h"

#include <array>

// Entry points for hosts that drive the terminal without the view's own input code.

namespace vorlith {

void Terminal::sendClipboardReply(const std::string& selection, std::span<const uint8_t> data)
{
    static constexpr std::array<uint8_t, 2> osc7{0x1B, ']'};
    static constexpr std::array<uint8_t, 1> osc8{0x9D};
    static constexpr std::array<uint8_t, 2> st7{0x1B, '\\'};
    static constexpr std::array<uint8_t, 1> st8{0x9C};
    const std::string text = "52;" + selection + ";"
                             + corvane::base64Encode({reinterpret_cast<const char*>(data.data()), data.size()});
    if (cc.send8bit)
        sendResponse(osc8, text, st8);
    else
        sendResponse(osc7, text, st7);
}

uint32_t Terminal::inputModeBits() const noexcept
{
    const int64_t flags = isAlternateBufferActive() ? keyboardModeAlt.flags : keyboardModeNormal.flags;
    uint32_t bits = 0;
    bits |= applicationCursor ? 1u : 0u;
    bits |= applicationKeypad ? 2u : 0u;
    bits |= bracketedPasteMode ? 4u : 0u;
    bits |= kittyPasteEventsEnabled ? 8u : 0u;
    bits |= (static_cast<uint32_t>(flags) & 0xFFFFFFu) << 8;
    return bits;
}

} // namespace vorlith
