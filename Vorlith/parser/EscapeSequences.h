/*
 * Keeps the byte strings for special keys and paste brackets as compile-time constants and exposes
 * them as read-only spans. The arrays in detail own the bytes for the whole run, and each public
 * span only points at one, so copying a span is cheap and it cannot outlive its data. Lengths come
 * from brace lists, so there is no terminating zero and size() is the exact count to send. Arrows,
 * Home and End have an Application and a Normal form; nothing here chooses between them, so the
 * caller must.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Byte sequences that keys and pastes send to the program.
namespace vorlith::EscapeSequences {

using Bytes = std::span<const std::uint8_t>;

namespace detail {
inline constexpr std::uint8_t lineFeed[] = {0x0A};
inline constexpr std::uint8_t carriageReturn[] = {0x0D};
inline constexpr std::uint8_t escape[] = {0x1B};
inline constexpr std::uint8_t del[] = {0x7F};
inline constexpr std::uint8_t tab[] = {0x09};
inline constexpr std::uint8_t deleteKey[] = {0x1B, '[', '3', '~'};
// Application forms start with ESC O and Normal forms with ESC [, with the same final letter: up
// is 1B 4F 41 or 1B 5B 41.
inline constexpr std::uint8_t upApplication[] = {0x1B, 'O', 'A'};
inline constexpr std::uint8_t upNormal[] = {0x1B, '[', 'A'};
inline constexpr std::uint8_t downApplication[] = {0x1B, 'O', 'B'};
inline constexpr std::uint8_t downNormal[] = {0x1B, '[', 'B'};
// Left ends in D and right in C, so the letters do not follow the declaration order.
inline constexpr std::uint8_t leftApplication[] = {0x1B, 'O', 'D'};
inline constexpr std::uint8_t leftNormal[] = {0x1B, '[', 'D'};
inline constexpr std::uint8_t rightApplication[] = {0x1B, 'O', 'C'};
inline constexpr std::uint8_t rightNormal[] = {0x1B, '[', 'C'};
inline constexpr std::uint8_t homeApplication[] = {0x1B, 'O', 'H'};
inline constexpr std::uint8_t homeNormal[] = {0x1B, '[', 'H'};
inline constexpr std::uint8_t endApplication[] = {0x1B, 'O', 'F'};
inline constexpr std::uint8_t endNormal[] = {0x1B, '[', 'F'};
inline constexpr std::uint8_t backTab[] = {0x1B, '[', 'Z'};
inline constexpr std::uint8_t pageUp[] = {0x1B, '[', '5', '~'};
inline constexpr std::uint8_t pageDown[] = {0x1B, '[', '6', '~'};
inline constexpr std::uint8_t insertKey[] = {0x1B, '[', '2', '~'};
// Word moves are ESC plus a letter, the Meta-b and Meta-f that readline-style editors bind, not
// cursor-key sequences.
inline constexpr std::uint8_t wordLeft[] = {0x1B, 'b'};
inline constexpr std::uint8_t wordRight[] = {0x1B, 'f'};
// The 1 fills the first parameter so that the modifier lands in the second; 5 is 1 plus 4 for Ctrl
// in xterm's scheme.
inline constexpr std::uint8_t controlLeft[] = {0x1B, '[', '1', ';', '5', 'D'};
inline constexpr std::uint8_t controlRight[] = {0x1B, '[', '1', ';', '5', 'C'};
// Differs from the end marker only in its last digit, 200 against 201.
inline constexpr std::uint8_t bracketedPasteStart[] = {0x1B, '[', '2', '0', '0', '~'};
inline constexpr std::uint8_t bracketedPasteEnd[] = {0x1B, '[', '2', '0', '1', '~'};
inline constexpr std::uint8_t f1[] = {0x1B, 'O', 'P'};
inline constexpr std::uint8_t f2[] = {0x1B, 'O', 'Q'};
inline constexpr std::uint8_t f3[] = {0x1B, 'O', 'R'};
inline constexpr std::uint8_t f4[] = {0x1B, 'O', 'S'};
// The numbers skip 16 and 22, so they can't be computed from the key index: functionKeys[5] is F6
// and sends 17.
inline constexpr std::uint8_t f5[] = {0x1B, '[', '1', '5', '~'};
inline constexpr std::uint8_t f6[] = {0x1B, '[', '1', '7', '~'};
inline constexpr std::uint8_t f7[] = {0x1B, '[', '1', '8', '~'};
inline constexpr std::uint8_t f8[] = {0x1B, '[', '1', '9', '~'};
inline constexpr std::uint8_t f9[] = {0x1B, '[', '2', '0', '~'};
inline constexpr std::uint8_t f10[] = {0x1B, '[', '2', '1', '~'};
inline constexpr std::uint8_t f11[] = {0x1B, '[', '2', '3', '~'};
inline constexpr std::uint8_t f12[] = {0x1B, '[', '2', '4', '~'};
} // namespace detail

inline constexpr Bytes lineFeedByte{detail::lineFeed};
inline constexpr Bytes carriageReturnByte{detail::carriageReturn};
inline constexpr Bytes escapeByte{detail::escape};
// One byte, 0x7F, unlike deleteKey below, which is the four-byte ESC [ 3 ~.
inline constexpr Bytes deleteByte{detail::del};
// The detail:: qualifier is required where names match, since a bare deleteKey would name the span
// being initialized.
inline constexpr Bytes deleteKey{detail::deleteKey};
inline constexpr Bytes upApplication{detail::upApplication};
inline constexpr Bytes upNormal{detail::upNormal};
inline constexpr Bytes downApplication{detail::downApplication};
inline constexpr Bytes downNormal{detail::downNormal};
inline constexpr Bytes leftApplication{detail::leftApplication};
inline constexpr Bytes leftNormal{detail::leftNormal};
inline constexpr Bytes rightApplication{detail::rightApplication};
inline constexpr Bytes rightNormal{detail::rightNormal};
inline constexpr Bytes homeApplication{detail::homeApplication};
inline constexpr Bytes homeNormal{detail::homeNormal};
inline constexpr Bytes endApplication{detail::endApplication};
inline constexpr Bytes endNormal{detail::endNormal};
inline constexpr Bytes tabByte{detail::tab};
inline constexpr Bytes backTab{detail::backTab};
inline constexpr Bytes pageUp{detail::pageUp};
inline constexpr Bytes pageDown{detail::pageDown};
inline constexpr Bytes insertKey{detail::insertKey};
inline constexpr Bytes wordLeft{detail::wordLeft};
inline constexpr Bytes wordRight{detail::wordRight};
inline constexpr Bytes controlLeft{detail::controlLeft};
inline constexpr Bytes controlRight{detail::controlRight};
inline constexpr Bytes bracketedPasteStart{detail::bracketedPasteStart};
inline constexpr Bytes bracketedPasteEnd{detail::bracketedPasteEnd};
// F1 to F12.
inline constexpr std::array<Bytes, 12> functionKeys{
    Bytes{detail::f1}, Bytes{detail::f2}, Bytes{detail::f3}, Bytes{detail::f4},  Bytes{detail::f5},  Bytes{detail::f6},
    Bytes{detail::f7}, Bytes{detail::f8}, Bytes{detail::f9}, Bytes{detail::f10}, Bytes{detail::f11}, Bytes{detail::f12},
};

} // namespace vorlith::EscapeSequences
