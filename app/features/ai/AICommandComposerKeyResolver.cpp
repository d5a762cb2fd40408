/*
 * Maps a press of one of the submit keys to an action by its modifier bits, and builds the list of
 * names for a model menu. The two parts are independent and keep no state beyond one constant set
 * of key codes.
 */
#include "app/features/ai/AICommandComposerKeyResolver.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

const std::set<std::uint16_t>& AICommandComposerKeyResolver::submitKeyCodes()
{
    static const std::set<std::uint16_t> codes{returnKeyCode, keypadEnterKeyCode};
    return codes;
}

AICommandComposerKeyAction AICommandComposerKeyResolver::resolve(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    if (!submitKeyCodes().contains(keyCode))
        return AICommandComposerKeyAction::passthrough;
    // Bits 17 to 31: Caps Lock (bit 16) and the device-dependent low bits never count.
    const auto masked = static_cast<std::uint32_t>(modifierFlags) & 0xFFFE0000u;
    // Caps Lock alone, 0x10000, masks to 0 and submits; with Shift, 0x30000 masks to 0x20000 and
    // breaks the line; 0x120000 matches neither test.
    if (masked == 0)
        return AICommandComposerKeyAction::submit;
    if (masked == 0x20000u)
        return AICommandComposerKeyAction::insertNewline;
    return AICommandComposerKeyAction::passthrough;
}

std::vector<std::string> modelMenuOptions(const std::vector<std::string>& discovered, AIProviderKind provider,
                                          const std::string& current)
{
    std::vector<std::string> names = discovered;
    names.emplace_back(provider.defaultModel());
    names.push_back(current);
    std::vector<std::string> out;
    for (const auto& name : names) {
        std::string trimmed(text::trimmed(name));
        // The linear search keeps first-seen order: discovered b, a with default a and current c
        // gives b, a, c.
        if (trimmed.empty() || std::find(out.begin(), out.end(), trimmed) != out.end())
            continue;
        out.push_back(std::move(trimmed));
    }
    return out;
}

} // namespace corvane
