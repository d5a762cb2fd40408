#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/buffer/Unicode.h"
#include "Vorlith/terminal/KittyClipboardProtocol.h"
#include "Vorlith/terminal/KittyKeyboard.h"
#include "Vorlith/terminal/OscPayloadParsers.h"
#include "Vorlith/terminal/TerminalKeyNames.h"

// Entry points for hosts that drive the terminal without the view's own input code.

namespace vorlith {

namespace {

// A scalar of 0, above U+10FFFF or a surrogate is no key.
std::optional<uint32_t> optionalScalar(uint32_t value)
{
    if (value == 0 || !isUnicodeScalar(value))
        return std::nullopt;
    return value;
}

std::optional<KittyFunctionalKey> lookup(const TerminalKeyNameTable& table, std::string_view name)
{
    const auto it = table.find(name);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<bool> Terminal::sendKeyEvent(std::string_view key, std::string_view code, uint32_t modifiers,
                                           int64_t eventType, const std::optional<std::string>& text,
                                           uint32_t shiftedKey, uint32_t baseLayoutKey)
{
    const auto type = kittyKeyboardEventType(eventType);
    if (!type)
        return std::nullopt;
    const KittyKeyboardFlags flags{kittyKeyboardFlags()};

    std::optional<KittyKey> kittyKey;
    if (code.starts_with("Numpad"))
        if (const auto found = lookup(numpadKeyNameTable(), key))
            kittyKey = KittyKey::functional(*found);
    if (!kittyKey)
        if (const auto found = lookup(keyCodeTable(), code))
            kittyKey = KittyKey::functional(*found);
    if (!kittyKey)
        if (const auto found = lookup(keyNameTable(), key))
            kittyKey = KittyKey::functional(*found);
    if (!kittyKey) {
        constexpr uint32_t altCtrlSuper = KittyKeyboardModifiers::alt | KittyKeyboardModifiers::ctrl
                                          | KittyKeyboardModifiers::super;
        const std::vector<uint32_t> scalars = decodeUtf8(key);
        // A malformed name decodes to U+FFFD; only a real single scalar counts.
        const bool oneScalar = scalars.size() == 1 && (scalars[0] != 0xFFFD || key == "\uFFFD");
        if (oneScalar && (!flags.isEmpty() || (modifiers & altCtrlSuper) != 0))
            kittyKey = KittyKey::unicode(scalars[0]);
    }
    if (!kittyKey) {
        if (*type == KittyKeyboardEventType::release)
            return std::nullopt;
        return false; // the caller's ordinary key path
    }

    KittyKeyEvent event;
    event.key = *kittyKey;
    event.modifiers = KittyKeyboardModifiers{modifiers};
    event.eventType = *type;
    event.text = text;
    event.shiftedKey = optionalScalar(shiftedKey);
    event.baseLayoutKey = optionalScalar(baseLayoutKey);
    event.composing = false;
    KittyKeyEncodingModes modes;
    modes.rawValue = (applicationCursor ? KittyKeyEncodingModes::applicationCursor : 0)
                     | (applicationKeypad ? KittyKeyEncodingModes::applicationKeypad : 0)
                     | (backarrowKeyMode ? KittyKeyEncodingModes::backspaceSendsBS : 0);
    const auto bytes = event.encode(flags, modes);
    if (!bytes || bytes->empty())
        return std::nullopt;
    send(*bytes);
    return true;
}

bool Terminal::sendKittyText(std::string_view text)
{
    KittyKeyEvent event;
    event.text = std::string(text);
    KittyKeyEncodingModes modes;
    modes.rawValue = (applicationCursor ? KittyKeyEncodingModes::applicationCursor : 0)
                     | (applicationKeypad ? KittyKeyEncodingModes::applicationKeypad : 0);
    const auto bytes = event.encode(KittyKeyboardFlags{kittyKeyboardFlags()}, modes);
    if (!bytes || bytes->empty())
        return false;
    send(*bytes);
    return true;
}

KittyClipboardProtocol& Terminal::ensureKittyClipboardProtocol()
{
    if (!kittyClipboardProtocol)
        kittyClipboardProtocol = std::make_shared<KittyClipboardProtocol>(*this);
    return *kittyClipboardProtocol;
}

TerminalPasteResult Terminal::kittyClipboardPaste(const TerminalPasteRequest& request, bool allowUnsafe)
{
    return ensureKittyClipboardProtocol().handlePaste(request, allowUnsafe);
}

void Terminal::kittyClipboardCapabilitiesChanged()
{
    ensureKittyClipboardProtocol().capabilitiesChanged();
}

bool Terminal::pasteThroughClipboardProtocol(std::string_view text, bool allowUnsafe)
{
    TerminalPasteRequest request;
    request.text = std::string(text);
    return kittyClipboardPaste(request, allowUnsafe) == TerminalPasteResult::textSent;
}

void Terminal::sendClipboardReply(const std::string& selection, std::span<const uint8_t> data)
{
    sendOscReply("52;" + selection + ";" + osc::encodeBase64(data));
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
