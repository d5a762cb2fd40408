#pragma once

#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// OSC 5522 message grammar: metadata items, the streaming base64 decoder, MIME-type and id
// rules, and the replies.

namespace vorlith {

enum class KittyClipboardOperation : uint8_t { read, write, wdata, walias };

[[nodiscard]] std::string_view toString(KittyClipboardOperation operation) noexcept;
[[nodiscard]] std::optional<KittyClipboardOperation> kittyClipboardOperationFromString(std::string_view text) noexcept;

struct KittyClipboardMetadata {
    KittyClipboardOperation operation = KittyClipboardOperation::read;
    KittyClipboardLocation location = KittyClipboardLocation::standard;
    std::string id;
    std::string mime;
    std::string name;
    std::string password;

    struct InvalidValue {
        KittyClipboardOperation operation;
        std::string id;
    };
    struct InvalidSyntax {};
    using ParseResult = std::variant<KittyClipboardMetadata, InvalidValue, InvalidSyntax>;

    // The bytes before the first ";" of a message.
    [[nodiscard]] static ParseResult parse(std::string_view metadata);
};

// One OSC 5522 body cut at its first ";": no payload without one, an empty one when ";" ends it.
struct KittyClipboardMessage {
    std::string_view metadata;
    std::optional<std::string_view> payload;

    [[nodiscard]] static KittyClipboardMessage split(std::string_view body) noexcept;
};

// Base64 taken one run at a time; a quartet may be split between runs.
struct KittyClipboardBase64Decoder {
    enum class Result : uint8_t { ok, tooLarge, invalid };

    uint32_t accumulator = 0;
    int quartetCount = 0;
    int padding = 0;
    std::vector<uint8_t> decoded;

    // limit bounds decoded.size(); the bytes of a run are kept even when it is too large.
    Result decode(std::string_view run, size_t limit);
    [[nodiscard]] bool atQuartetBoundary() const noexcept { return quartetCount == 0; }
};

// Letters, digits and "+-._", at most 512 of them.
[[nodiscard]] std::string sanitizeKittyClipboardId(std::string_view value);
// 3-255 bytes, one inner "/", the rest letters, digits and "!#$&+-.^_".
[[nodiscard]] bool isValidKittyClipboardMimeType(std::string_view mime) noexcept;
// ASCII capitals lowered, nothing else.
[[nodiscard]] std::string lowerKittyClipboardMimeType(std::string_view mime);
// Pieces between the whitespace bytes 9-13 and 32, empty ones skipped; visit answers false to stop.
void forEachKittyClipboardWord(std::span<const uint8_t> text, const std::function<bool(std::string_view)>& visit);

enum class KittyClipboardStatus : uint8_t { ok, data, done, eperm, enosys, ebusy, einval, eio, efbig };
[[nodiscard]] std::string_view toString(KittyClipboardStatus status) noexcept;

// "read" or "write" with a status (and the id when there is one), framed ESC ] ... ESC \.
[[nodiscard]] std::vector<uint8_t> kittyClipboardReply(KittyClipboardOperation operation, KittyClipboardStatus status,
                                                       std::string_view id);
// The list of MIME types: OK, one DATA with mime "." and the types, DONE. The location is written
// only for primary; the token only when not empty.
[[nodiscard]] std::vector<uint8_t> kittyClipboardListReply(const std::vector<std::string>& mimeTypes,
                                                           KittyClipboardLocation location, std::string_view id,
                                                           std::string_view token);
// OK, DATA slices of at most 4096 bytes per representation, DONE.
[[nodiscard]] std::vector<uint8_t> kittyClipboardDataReply(std::string_view id,
                                                           const std::vector<KittyClipboardRepresentation>& data);

} // namespace vorlith
