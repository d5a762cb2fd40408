#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

// Value types that cross the host boundary for the OSC 5522 clipboard protocol.

enum class KittyClipboardLocation : uint8_t { standard, primary };

// What the host can do right now.
struct KittyClipboardCapabilities {
    uint8_t rawValue = 0;

    static constexpr uint8_t readStandard = 1;
    static constexpr uint8_t writeStandard = 2;
    static constexpr uint8_t readPrimary = 4;
    static constexpr uint8_t writePrimary = 8;
    static constexpr uint8_t standard = 3;
    static constexpr uint8_t all = 15;

    [[nodiscard]] constexpr bool contains(uint8_t bits) const noexcept { return (rawValue & bits) == bits; }
    [[nodiscard]] constexpr bool isEmpty() const noexcept { return rawValue == 0; }
    friend constexpr bool operator==(KittyClipboardCapabilities, KittyClipboardCapabilities) = default;
};

// What the embedder allows; part of the terminal options.
struct KittyClipboardPolicy {
    uint8_t rawValue = 0;

    static constexpr uint8_t read = 1;
    static constexpr uint8_t write = 2;
    static constexpr uint8_t all = 3;

    [[nodiscard]] constexpr bool contains(uint8_t bits) const noexcept { return (rawValue & bits) == bits; }
    [[nodiscard]] constexpr bool isEmpty() const noexcept { return rawValue == 0; }
    friend constexpr bool operator==(KittyClipboardPolicy, KittyClipboardPolicy) = default;
};

enum class KittyClipboardPermissionDirection : uint8_t { read, write };

struct KittyClipboardPermissionRequest {
    KittyClipboardPermissionDirection direction = KittyClipboardPermissionDirection::read;
    KittyClipboardLocation location = KittyClipboardLocation::standard;
    std::string name;
    std::vector<std::string> mimeTypes;
    bool canRememberPassword = false;
};

// allow(rememberPassword) or deny.
struct KittyClipboardPermissionResult {
    enum class Kind : uint8_t { allow, deny };
    Kind kind = Kind::deny;
    bool rememberPassword = false;

    friend bool operator==(const KittyClipboardPermissionResult&, const KittyClipboardPermissionResult&) = default;
};

struct KittyClipboardRepresentation {
    std::string mimeType;
    std::vector<uint8_t> data;
    friend bool operator==(const KittyClipboardRepresentation&, const KittyClipboardRepresentation&) = default;
};

struct KittyClipboardAlias {
    std::string name;
    std::string target;
    friend bool operator==(const KittyClipboardAlias&, const KittyClipboardAlias&) = default;
};

struct KittyClipboardWriteContent {
    std::vector<KittyClipboardRepresentation> representations;
    std::vector<KittyClipboardAlias> aliases;

    // What goes on a pasteboard: every representation, then each alias named unlike everything
    // before it, carrying the data of the first representation of its target (MIME types
    // compared with ASCII capitals lowered); an alias without such a target is left out.
    [[nodiscard]] std::vector<KittyClipboardRepresentation> resolvedRepresentations() const;
    friend bool operator==(const KittyClipboardWriteContent&, const KittyClipboardWriteContent&) = default;
};

// data(bytes), unavailable, denied or busy.
struct KittyClipboardReadResult {
    enum class Kind : uint8_t { data, unavailable, denied, busy };
    Kind kind = Kind::unavailable;
    std::vector<uint8_t> data; // only for Kind::data

    friend bool operator==(const KittyClipboardReadResult&, const KittyClipboardReadResult&) = default;
};

// The order is fixed: replies map it by position.
enum class KittyClipboardWriteResult : uint8_t { success, denied, unsupported, busy, invalidData, ioError, tooLarge };

// A host's promise of one clipboard's contents at one moment. identity marks those contents;
// read answers false when it will not call its completion.
struct TerminalClipboardSnapshot {
    KittyClipboardLocation location = KittyClipboardLocation::standard;
    std::vector<std::string> mimeTypes;
    uint64_t identity = 0;
    std::optional<double> expiresAfter; // seconds
    std::function<bool(const std::string& mimeType, std::function<void(KittyClipboardReadResult)> completion)> read;
};

// One paste offered to the program.
struct TerminalPasteRequest {
    std::optional<std::string> text;
    std::optional<TerminalClipboardSnapshot> snapshot;
};

enum class TerminalPasteResult : uint8_t { eventSent, textSent, rejected, failed };

} // namespace vorlith
