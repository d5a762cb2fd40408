#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/base/TinyAtom.h"

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

// The unpacked form of one cell.
struct CharData {
    int32_t code = 0;                                          // 0 = empty cell; for a cluster, its first scalar
    std::optional<std::vector<uint32_t>> graphemeScalarValues; // clusters of two or more scalars
    int8_t width = 1;                                          // 1 narrow, 2 wide, 0 spacer
    TinyAtom payload;
    uint8_t semanticContentCode = 0; // 0-6; other values read as none
    uint8_t widthStateCode = 0;      // 0 narrow, 1 wide, 2 spacer tail, 3 spacer head
    bool isProtected = false;
    Attribute attribute;

    CharData() = default;
    CharData(const Attribute& attribute, int32_t code, int8_t width);
    // A character given as the scalars of one extended grapheme cluster.
    static CharData withCharacter(const Attribute& attribute, std::span<const uint32_t> scalars, int8_t width);

    void setValue(int32_t code, int8_t width);
    void setCharacter(std::span<const uint32_t> scalars, int8_t width);

    // UTF-8 text of the cell: code 0 gives U+0000; invalid scalars give a single space.
    [[nodiscard]] std::string text() const;
    // The first extended grapheme cluster of the text, or a space when the text is empty.
    [[nodiscard]] std::string character() const;
    [[nodiscard]] bool hasPayload() const noexcept { return payload.code != 0; }
    [[nodiscard]] std::optional<std::any> payloadValue() const { return TinyAtom::value(payload.code); }
    [[nodiscard]] std::string debugDescription() const;

    static const CharData& blank() noexcept;

    static constexpr uint8_t widthStateFor(int8_t width) noexcept { return width == 0 ? 2 : width == 2 ? 1 : 0; }

    friend bool operator==(const CharData&, const CharData&) = default;
};

} // namespace vorlith
