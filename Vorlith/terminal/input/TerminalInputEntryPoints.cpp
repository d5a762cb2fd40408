/*
 * Lets a host send keys, text, pastes and clipboard replies, and supplies the clipboard token, the
 * clock and a word of input modes. Key and text calls build a KittyKeyEvent and have protocols_
 * encode it under the current flags and modes; without protocols_ they send nothing. Pastes try
 * the lazily created clipboard protocol first and fall back to sanitised text.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/unicode/Unicode.h"
#include "Vorlith/terminal/TerminalProtocols.h"
#include "Vorlith/terminal/osc/OscPayloadParsers.h"
#include "Vorlith/terminal/input/TerminalKeyNames.h"
#include "Vorlith/terminal/input/TerminalPasteControls.h"
#include "common/Crypto.h"

#include <array>
#include <chrono>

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

// A steady clock is unaffected by changes to the wall time; its origin is arbitrary, so only
// differences between readings mean anything.
uint64_t monotonicNanoseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace

// True means bytes were sent and false that the caller should use its ordinary key path. None
// means neither: an unknown event type, a release without an encodable key, or an event the
// encoder gives no bytes for.
std::optional<bool> Terminal::sendKeyEvent(std::string_view key, std::string_view code, uint32_t modifiers,
                                           int64_t eventType, const std::optional<std::string>& text,
                                           uint32_t shiftedKey, uint32_t baseLayoutKey)
{
    const auto type = kittyKeyboardEventType(eventType);
    if (!type)
        return std::nullopt;
    if (!protocols_) // no encoder: the caller's ordinary key path
        return *type == KittyKeyboardEventType::release ? std::nullopt : std::optional<bool>(false);
    const KittyKeyboardFlags flags{kittyKeyboardFlags()};

    std::optional<KittyKey> kittyKey;
    // For Numpad codes the keypad table is asked first, by key name; a miss falls through to the
    // code table, then to the key name table.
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
        const std::vector<uint32_t> scalars = utf8Scalars(key);
        // A malformed name decodes to U+FFFD; only a real single scalar counts.
        const bool oneScalar = scalars.size() == 1 && (scalars[0] != 0xFFFD || key == "\uFFFD");
        // Without flags a lone character needs alt, ctrl or super to be encoded: plain "a", or "A"
        // with shift alone, is left to the ordinary path, while modifiers 4 (ctrl) makes it a
        // unicode key.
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
    KittyKeyEncodingModes keyModes;
    keyModes.rawValue = (modes.applicationCursor ? KittyKeyEncodingModes::applicationCursor : 0)
                        | (modes.applicationKeypad ? KittyKeyEncodingModes::applicationKeypad : 0)
                        | (modes.backarrowKeyMode ? KittyKeyEncodingModes::backspaceSendsBS : 0);
    const auto bytes = protocols_->encodeKey(event, flags, keyModes);
    if (!bytes || bytes->empty())
        return std::nullopt;
    send(*bytes);
    return true;
}

// Leaves event.key at none, so the encoder gets only text and the backspace mode has nothing to
// act on. False means nothing was sent.
bool Terminal::sendKittyText(std::string_view text)
{
    if (!protocols_)
        return false;
    KittyKeyEvent event;
    event.text = std::string(text);
    KittyKeyEncodingModes keyModes;
    keyModes.rawValue = (modes.applicationCursor ? KittyKeyEncodingModes::applicationCursor : 0)
                        | (modes.applicationKeypad ? KittyKeyEncodingModes::applicationKeypad : 0);
    const auto bytes = protocols_->encodeKey(event, KittyKeyboardFlags{kittyKeyboardFlags()}, keyModes);
    if (!bytes || bytes->empty())
        return false;
    send(*bytes);
    return true;
}

std::optional<std::string> Terminal::defaultClipboardTokenGenerator()
{
    static constexpr std::string_view alphabet = "23456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static_assert(alphabet.size() == 57);
    constexpr size_t length = 22;
    constexpr uint8_t limit = 4 * 57; // bytes from here on would favour the first characters
    std::string token;
    std::array<uint8_t, 32> block{};
    while (token.size() < length) {
        if (!corvane::secureRandomBytes(block.data(), block.size()))
            return std::nullopt;
        for (const uint8_t byte : block) {
            // 227 maps to index 56, but 228 to 255 would map to 0 to 27 once more, so they are
            // dropped. If a block yields too few characters, the outer loop fetches another.
            if (byte >= limit)
                continue;
            token.push_back(alphabet[byte % alphabet.size()]);
            if (token.size() == length)
                break;
        }
    }
    return token;
}

uint64_t Terminal::defaultClipboardClock() { return monotonicNanoseconds(); }

// Creates the protocol on first use and keeps it. The result is null while protocols_ is null or
// has supplied none, so callers must test it.
TerminalClipboardProtocol* Terminal::ensureKittyClipboardProtocol()
{
    if (!kittyClipboardProtocol && protocols_)
        kittyClipboardProtocol = protocols_->clipboardProtocol(*this);
    return kittyClipboardProtocol.get();
}

TerminalPasteResult Terminal::kittyClipboardPaste(const TerminalPasteRequest& request, bool allowUnsafe)
{
    // A snapshot goes out as a paste event when possible; otherwise the text is sanitised and
    // sent as typed input (rejected when unsafe and not allowed).
    TerminalClipboardProtocol* protocol = ensureKittyClipboardProtocol();
    if (request.snapshot && protocol && protocol->sendPasteEventIfPossible(*request.snapshot))
        return TerminalPasteResult::eventSent;
    // A snapshot that was not sent needs text to fall back on. Absent text fails here, whereas
    // empty text still goes to sanitize.
    if (!request.text)
        return TerminalPasteResult::failed;
    const auto host = delegate();
    const std::set<uint8_t> controlBytes = host ? host->pasteControlBytes(*this) : standardPasteControlBytes();
    const auto* bytes = reinterpret_cast<const uint8_t*>(request.text->data());
    const auto prepared = TerminalPasteControls::sanitize({bytes, request.text->size()}, modes.bracketedPasteMode,
                                                          controlBytes, allowUnsafe);
    if (!prepared)
        return TerminalPasteResult::rejected;
    send(*prepared);
    return TerminalPasteResult::textSent;
}

void Terminal::kittyClipboardCapabilitiesChanged()
{
    if (TerminalClipboardProtocol* protocol = ensureKittyClipboardProtocol())
        protocol->capabilitiesChanged();
}

// The request has no snapshot, so the text can only go out as sanitised input; false means it was
// rejected.
bool Terminal::pasteThroughClipboardProtocol(std::string_view text, bool allowUnsafe)
{
    TerminalPasteRequest request;
    request.text = std::string(text);
    return kittyClipboardPaste(request, allowUnsafe) == TerminalPasteResult::textSent;
}

void Terminal::sendClipboardReply(const std::string& selection, std::span<const uint8_t> data)
{
    // Base64 keeps bytes such as ESC or BEL in the data from ending the OSC string early.
    sendOscReply("52;" + selection + ";" + osc::encodeBase64(data));
}

// Bits 0 to 3 hold modes, and bits 8 to 31 the low 24 bits of the active buffer's keyboard flags:
// bracketed paste with flags 1 gives 4 + 256 = 260.
uint32_t Terminal::inputModeBits() const noexcept
{
    const int64_t flags = isAlternateBufferActive() ? keyboard.keyboardModeAlt.flags
                                                    : keyboard.keyboardModeNormal.flags;
    uint32_t bits = 0;
    bits |= modes.applicationCursor ? 1u : 0u;
    bits |= modes.applicationKeypad ? 2u : 0u;
    bits |= modes.bracketedPasteMode ? 4u : 0u;
    bits |= kittyPasteEventsEnabled ? 8u : 0u;
    bits |= (static_cast<uint32_t>(flags) & 0xFFFFFFu) << 8;
    return bits;
}

} // namespace vorlith
