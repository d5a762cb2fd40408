#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace vorlith {

// One kitty graphics command's control keys, every key resolved to its value or default.
// Character keys hold the character's code (0-255).
struct KittyGraphicsControl {
    uint32_t action = 't';                     // a
    int64_t suppressResponses = 0;             // q: 0, 1 or 2
    int64_t format = 32;                       // f
    uint32_t transmission = 'd';               // t
    int64_t width = 0;                         // s
    int64_t height = 0;                        // v
    int64_t cropX = 0;                         // x
    int64_t cropY = 0;                         // y
    int64_t cropWidth = 0;                     // w
    int64_t cropHeight = 0;                    // h
    int64_t dataSize = 0;                      // S
    int64_t dataOffset = 0;                    // O
    std::optional<uint32_t> imageId;           // i
    std::optional<uint32_t> imageNumber;       // I
    std::optional<uint32_t> placementId;       // p
    std::optional<uint32_t> parentImageId;     // P
    std::optional<uint32_t> parentPlacementId; // Q
    int64_t offsetH = 0;                       // H, signed
    int64_t offsetV = 0;                       // V, signed
    int64_t pixelOffsetX = 0;                  // X
    int64_t pixelOffsetY = 0;                  // Y
    int64_t unicodePlaceholder = 0;            // U
    int64_t zIndex = 0;                        // z, signed
    int64_t more = 0;                          // m: 0 or 1
    std::optional<uint32_t> compression;       // o
    int64_t columns = 0;                       // c
    int64_t rows = 0;                          // r
    int64_t cursorPolicy = 0;                  // C
    std::optional<uint32_t> deleteMode;        // d
    uint32_t usage = 0;                        // N

    struct Parsed;
    // The command after the G of an APC body; none when the control part is rejected.
    [[nodiscard]] static std::optional<Parsed> parse(std::span<const uint8_t> body);

    friend bool operator==(const KittyGraphicsControl&, const KittyGraphicsControl&) = default;
};

struct KittyGraphicsControl::Parsed {
    KittyGraphicsControl control;
    std::span<const uint8_t> payload; // base64 text, a slice of the body
};

} // namespace vorlith
