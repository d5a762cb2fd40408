/*
 * Screens pasted bytes, then rewrites and optionally frames them for the program. sanitize first
 * asks isUnsafe whether to refuse the paste, unless the caller allows it, and then filters byte by
 * byte.
 */
#include "Vorlith/terminal/input/TerminalPasteControls.h"

#include <algorithm>
#include <array>

namespace vorlith {

namespace {

constexpr std::array<uint8_t, 6> pasteStart{0x1B, '[', '2', '0', '0', '~'};
constexpr std::array<uint8_t, 6> pasteEnd{0x1B, '[', '2', '0', '1', '~'};

} // namespace

const std::set<uint8_t>& alwaysReplacedPasteBytes()
{
    static const std::set<uint8_t> bytes{0x00, 0x04, 0x05, 0x08, 0x1B, 0x7F};
    return bytes;
}

bool TerminalPasteControls::isUnsafe(std::span<const uint8_t> text, bool bracketed) noexcept
{
    if (!bracketed && std::find(text.begin(), text.end(), uint8_t{0x0A}) != text.end())
        return true;
    return std::search(text.begin(), text.end(), pasteEnd.begin(), pasteEnd.end()) != text.end();
}

std::optional<std::vector<uint8_t>> TerminalPasteControls::sanitize(std::span<const uint8_t> text, bool bracketed,
                                                                    const std::set<uint8_t>& controlBytes,
                                                                    bool allowUnsafe)
{
    if (!allowUnsafe && isUnsafe(text, bracketed))
        return std::nullopt;
    const std::set<uint8_t>& always = alwaysReplacedPasteBytes();
    std::vector<uint8_t> out;
    // The 12 extra bytes are the two six-byte markers.
    out.reserve(text.size() + (bracketed ? 12 : 0));
    if (bracketed)
        out.insert(out.end(), pasteStart.begin(), pasteStart.end());
    // Replacement is tested before the line feed rule, so a line feed listed in controlBytes
    // becomes a space, not CR. ESC is replaced too, so an end marker inside an allowed paste turns
    // into plain text and cannot close the frame early. The real markers are added outside this
    // loop to keep their ESC.
    for (const uint8_t byte : text) {
        if (always.count(byte) > 0 || controlBytes.count(byte) > 0)
            out.push_back(' ');
        else if (!bracketed && byte == 0x0A)
            out.push_back(0x0D);
        else
            out.push_back(byte);
    }
    if (bracketed)
        out.insert(out.end(), pasteEnd.begin(), pasteEnd.end());
    return out;
}

} // namespace vorlith
