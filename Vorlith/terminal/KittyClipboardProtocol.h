#pragma once

#include "Vorlith/terminal/KittyClipboardTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlith {

class Terminal;

// The OSC 5522 clipboard protocol of one terminal, as far as pastes need it: the host's
// capabilities, paste events and the one-use tokens they hand out. The terminal makes it on
// first use and owns it; every member is used with the terminal's lock held.
class KittyClipboardProtocol {
public:
    static constexpr size_t maximumPasteTokens = 32;
    static constexpr uint64_t maximumPasteTokenLifetimeNanoseconds = 30'000'000'000;

    // Reads the host's capabilities (none without a host).
    explicit KittyClipboardProtocol(Terminal& terminal);
    KittyClipboardProtocol(const KittyClipboardProtocol&) = delete;
    KittyClipboardProtocol& operator=(const KittyClipboardProtocol&) = delete;

    // Re-reads the host's capabilities. Tokens of a location no longer readable are dropped;
    // a change in reading and writing the standard clipboard turns mode 5522 off.
    void capabilitiesChanged();
    // The terminal's policy and, after a refresh, the host's capabilities allow the access.
    [[nodiscard]] bool isAllowed(KittyClipboardPermissionDirection direction, KittyClipboardLocation location);
    // The program asked for paste events and both the policy and the host allow them.
    [[nodiscard]] bool pasteEventsPossible(KittyClipboardLocation location);

    // A snapshot goes out as a paste event when possible; otherwise the text is sanitised and
    // sent as typed input (rejected when unsafe and not allowed).
    TerminalPasteResult handlePaste(const TerminalPasteRequest& request, bool allowUnsafe);
    // The list of the snapshot's MIME types with a fresh token; false when not delivered.
    bool sendPasteEvent(const TerminalClipboardSnapshot& snapshot);

    // Forgets every token (full reset).
    void reset();
    // The terminal is going away; later calls do nothing.
    void detach() noexcept;

    [[nodiscard]] KittyClipboardCapabilities lastCapabilities() const noexcept { return lastCapabilities_; }
    [[nodiscard]] size_t pasteTokenCount() const noexcept { return tokens_.size(); }

private:
    struct PasteToken {
        std::vector<uint8_t> token;
        KittyClipboardLocation location = KittyClipboardLocation::standard;
        TerminalClipboardSnapshot snapshot;
        uint64_t deadline = 0; // nanoseconds on the terminal's clock
    };

    void registerToken(const std::string& token, const TerminalClipboardSnapshot& snapshot);
    void expireTokens(uint64_t now);
    [[nodiscard]] uint64_t now() const;

    Terminal* terminal_;
    std::vector<PasteToken> tokens_;
    KittyClipboardCapabilities lastCapabilities_;
};

} // namespace vorlith
