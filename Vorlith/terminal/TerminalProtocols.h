#pragma once

#include "Vorlith/terminal/input/KittyClipboardTypes.h"
#include "Vorlith/terminal/input/KittyKeyEvent.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The protocols the terminal hands work to. They live above it (protocols/) and reach it
// through its public API; the terminal knows them only through these interfaces, given to it
// by whoever makes it (Terminal::setProtocols). Without them, sixel data is dropped, key events
// go the caller's ordinary way and the OSC 5522 clipboard protocol is off.

namespace vorlith {

class DcsHandler;
class Terminal;

// The OSC 5522 clipboard protocol of one terminal: its messages, the host's capabilities,
// paste events and the one-use tokens they hand out. Used with the terminal's lock held.
class TerminalClipboardProtocol {
public:
    virtual ~TerminalClipboardProtocol() = default;

    // One OSC 5522 body, the bytes after "5522;".
    virtual void handleOsc(std::span<const uint8_t> body) = 0;
    // Re-reads the host's capabilities; a change may turn mode 5522 off.
    virtual void capabilitiesChanged() = 0;
    [[nodiscard]] virtual KittyClipboardCapabilities lastCapabilities() const noexcept = 0;
    // The snapshot as a paste event, when the program asked for them and the policy and the
    // host allow it; false when none went out.
    virtual bool sendPasteEventIfPossible(const TerminalClipboardSnapshot& snapshot) = 0;
    // Forgets grants, tokens, the open write and pending reads (full reset).
    virtual void reset() = 0;
    // The terminal is going away; later calls do nothing.
    virtual void detach() noexcept = 0;
    [[nodiscard]] virtual size_t pasteTokenCount() const noexcept = 0;
};

class TerminalProtocols {
public:
    virtual ~TerminalProtocols() = default;

    // The handler of a sixel image (DCS q), whatever its parameters.
    [[nodiscard]] virtual std::shared_ptr<DcsHandler> sixelHandler(Terminal& terminal) = 0;
    // The bytes of a key event under the flags and modes; none when the event is not reported.
    // Never an empty result.
    [[nodiscard]] virtual std::optional<std::vector<uint8_t>>
    encodeKey(const KittyKeyEvent& event, KittyKeyboardFlags flags, KittyKeyEncodingModes modes) = 0;
    // The terminal's clipboard protocol, made once, on first use.
    [[nodiscard]] virtual std::shared_ptr<TerminalClipboardProtocol> clipboardProtocol(Terminal& terminal) = 0;
    // The terminal's kitty graphics store, made once, on first use; none: APC G is ignored.
    [[nodiscard]] virtual std::shared_ptr<TerminalKittyGraphics> kittyGraphics(Terminal&) { return nullptr; }
};

} // namespace vorlith
