#pragma once

#include <cstdint>
#include <functional>

namespace vorlith {

// One screen cell in 64 bits:
//   0-1 kind (0 code point, 1 grapheme id, 2 blank + palette bg, 3 blank + RGB bg)
//   2-25 value, 26-41 attribute id, 42-43 width state, 44 protected,
//   45-60 payload atom, 61-63 semantic content.
// Zero is the blank narrow cell with the default attribute, so cleared memory is a blank line.
struct PackedCell {
    uint64_t rawValue = 0;

    enum Kind : uint8_t { codePoint = 0, grapheme = 1, paletteBlank = 2, rgbBlank = 3 };
    enum WidthState : uint8_t { narrow = 0, wide = 1, spacerTail = 2, spacerHead = 3 };

    static constexpr int valueShift = 2;
    static constexpr int attributeShift = 26;
    static constexpr int widthStateShift = 42;
    static constexpr int protectedShift = 44;
    static constexpr int payloadShift = 45;
    static constexpr int semanticShift = 61;

    static constexpr uint64_t kindMask = 0x3;
    static constexpr uint64_t valueMask = uint64_t{0xFFFFFF} << valueShift;
    static constexpr uint64_t attributeMask = uint64_t{0xFFFF} << attributeShift;
    static constexpr uint64_t widthStateMask = uint64_t{0x3} << widthStateShift;
    static constexpr uint64_t protectedBit = uint64_t{1} << protectedShift;
    static constexpr uint64_t payloadMask = uint64_t{0xFFFF} << payloadShift;
    static constexpr uint64_t semanticMask = uint64_t{0x7} << semanticShift;
    // Kind, value and width state: what emptying a cell clears.
    static constexpr uint64_t characterMask = kindMask | valueMask | widthStateMask;

    [[nodiscard]] constexpr uint8_t kind() const noexcept { return static_cast<uint8_t>(rawValue & kindMask); }
    [[nodiscard]] constexpr uint32_t value() const noexcept
    {
        return static_cast<uint32_t>((rawValue >> valueShift) & 0xFFFFFF);
    }
    [[nodiscard]] constexpr uint16_t attributeId() const noexcept
    {
        return static_cast<uint16_t>(rawValue >> attributeShift);
    }
    [[nodiscard]] constexpr uint8_t widthState() const noexcept
    {
        return static_cast<uint8_t>((rawValue >> widthStateShift) & 0x3);
    }
    [[nodiscard]] constexpr bool isProtected() const noexcept { return (rawValue & protectedBit) != 0; }
    [[nodiscard]] constexpr uint16_t payload() const noexcept
    {
        return static_cast<uint16_t>(rawValue >> payloadShift);
    }
    [[nodiscard]] constexpr uint8_t semantic() const noexcept
    {
        return static_cast<uint8_t>(rawValue >> semanticShift);
    }

    // Column width: 1 narrow, 2 wide, 0 for either spacer.
    [[nodiscard]] constexpr int width() const noexcept
    {
        const uint8_t w = widthState();
        return w == narrow ? 1 : w == wide ? 2 : 0;
    }
    [[nodiscard]] constexpr bool isWide() const noexcept { return widthState() == wide; }
    [[nodiscard]] constexpr bool isSpacerTail() const noexcept { return widthState() == spacerTail; }

    // An empty narrow cell that keeps attribute id, protection, payload and semantic bits.
    [[nodiscard]] constexpr PackedCell emptied() const noexcept { return {rawValue & ~characterMask}; }

    [[nodiscard]] constexpr PackedCell withSemantic(uint8_t code) const noexcept
    {
        return {(rawValue & ~semanticMask) | (uint64_t{code} << semanticShift)};
    }

    static constexpr PackedCell make(uint8_t kind, uint32_t value, uint16_t attributeId, uint8_t widthState,
                                     bool isProtected, uint16_t payload, uint8_t semantic) noexcept
    {
        return {uint64_t{kind} | (uint64_t{value & 0xFFFFFF} << valueShift) | (uint64_t{attributeId} << attributeShift)
                | (uint64_t{widthState & 3u} << widthStateShift) | (isProtected ? protectedBit : 0)
                | (uint64_t{payload} << payloadShift) | (uint64_t{semantic & 7u} << semanticShift)};
    }

    friend constexpr bool operator==(PackedCell, PackedCell) = default;
};

static_assert(sizeof(PackedCell) == 8);

// Compact attribute key of the renderer's caches; its users decide what it encodes.
struct PackedAttributeKey {
    uint32_t rawValue = 0;
    friend constexpr bool operator==(PackedAttributeKey, PackedAttributeKey) = default;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::PackedCell> {
    size_t operator()(vorlith::PackedCell c) const noexcept { return std::hash<uint64_t>{}(c.rawValue); }
};
template <>
struct std::hash<vorlith::PackedAttributeKey> {
    size_t operator()(vorlith::PackedAttributeKey k) const noexcept { return std::hash<uint32_t>{}(k.rawValue); }
};
