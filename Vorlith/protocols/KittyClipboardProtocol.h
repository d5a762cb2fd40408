#pragma once

#include "Vorlith/terminal/TerminalProtocols.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlith {

class Terminal;

// The OSC 5522 clipboard protocol of one terminal, as far as pastes need it: the host's
// capabilities, paste events and the one-use tokens they hand out. The terminal makes it on
// first use (through its protocols) and owns it; every member is used with the terminal's lock held.
class KittyClipboardProtocol final : public TerminalClipboardProtocol {
public:
    static constexpr size_t maximumPasteTokens = 32;
    static constexpr uint64_t maximumPasteTokenLifetimeNanoseconds = 30'000'000'000;

    // Reads the host's capabilities (none without a host).
    explicit KittyClipboardProtocol(Terminal& terminal);
    KittyClipboardProtocol(const KittyClipboardProtocol&) = delete;
    KittyClipboardProtocol& operator=(const KittyClipboardProtocol&) = delete;

    // Re-reads the host's capabilities. Tokens of a location no longer readable are dropped;
    // a change in reading and writing the standard clipboard turns mode 5522 off.
    void capabilitiesChanged() override;
    // The terminal's policy and, after a refresh, the host's capabilities allow the access.
    [[nodiscard]] bool isAllowed(KittyClipboardPermissionDirection direction, KittyClipboardLocation location);
    // The program asked for paste events and both the policy and the host allow them.
    [[nodiscard]] bool pasteEventsPossible(KittyClipboardLocation location);

    bool sendPasteEventIfPossible(const TerminalClipboardSnapshot& snapshot) override;
    // The list of the snapshot's MIME types with a fresh token; false when not delivered.
    bool sendPasteEvent(const TerminalClipboardSnapshot& snapshot);

    void reset() override;
    void detach() noexcept override;

    [[nodiscard]] KittyClipboardCapabilities lastCapabilities() const noexcept override { return lastCapabilities_; }
    [[nodiscard]] size_t pasteTokenCount() const noexcept override { return tokens_.size(); }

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
