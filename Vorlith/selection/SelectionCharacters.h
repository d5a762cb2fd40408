#pragma once

#include <cstdint>

namespace vorlith {

class BufferLine;

// The character a cell shows, as the selection gestures classify it: its first scalar, and
// whether that scalar is the whole character (a cluster with combining marks is not equal to
// its base letter). A never-written or blank cell reads as NUL; a cell with empty text as a space.
struct CellCharacter {
    char32_t scalar = 0;
    bool single = true;

    [[nodiscard]] constexpr bool is(char32_t c) const noexcept { return single && scalar == c; }
    friend constexpr bool operator==(const CellCharacter&, const CellCharacter&) = default;
};

[[nodiscard]] CellCharacter cellCharacter(const BufferLine& line, int64_t column);

// Character classes of the word and expression rules.
[[nodiscard]] bool isNulCharacter(const CellCharacter& c);
[[nodiscard]] bool isSpaceCharacter(const CellCharacter& c);
[[nodiscard]] bool isLetterOrNumber(const CellCharacter& c);
[[nodiscard]] bool isLetter(const CellCharacter& c);
// Letters, numbers, ".", "_", "-".
[[nodiscard]] bool isWordCharacter(const CellCharacter& c);
// ASCII 33-126 except < > " ' ` { } | \ ^, or a non-ASCII letter or number.
[[nodiscard]] bool isUrlCharacter(const CellCharacter& c);
// ASCII letters, digits, "+", ".", "-".
[[nodiscard]] bool isSchemeCharacter(const CellCharacter& c);
// Letters, numbers, ":" and "/._-~+@".
[[nodiscard]] bool isPathCharacter(const CellCharacter& c);
[[nodiscard]] bool isQuoteCharacter(const CellCharacter& c);
[[nodiscard]] bool isAsciiDigit(const CellCharacter& c);
[[nodiscard]] bool isAsciiLetter(const CellCharacter& c);

} // namespace vorlith
