/*
 * Reduces a buffer cell to its first scalar plus a flag telling whether that scalar is the whole
 * character, and sorts such values into the classes the selection rules scan by. cellCharacter
 * does the reading, and the predicates depend on nothing but its result. Tests for given
 * characters or ASCII ranges reject a cluster of several scalars, while the letter and number
 * tests look at its first scalar alone.
 */
#include "Vorlith/selection/SelectionCharacters.h"

#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/CellArena.h"

#include <unicode/uchar.h>

#include <string_view>

namespace vorlith {

namespace {

bool isOneOf(const CellCharacter& c, std::u32string_view set)
{
    return c.single && set.find(c.scalar) != std::u32string_view::npos;
}

bool isAscii(const CellCharacter& c) { return c.single && c.scalar < 0x80; }

} // namespace

CellCharacter cellCharacter(const BufferLine& line, int64_t column)
{
    // A column outside the line reads as NUL, just like a blank cell, so scans may step past
    // either end.
    if (column < 0 || column >= line.count())
        return {};
    const PackedCell cell = line.packedCell(column);
    if (cell.kind() == PackedCell::codePoint)
        return {cell.value(), true};
    if (cell.kind() != PackedCell::grapheme)
        return {};
    const std::vector<uint32_t>* cluster = line.arena().grapheme(cell.value());
    if (!cluster || cluster->empty())
        return {U' ', true};
    return {(*cluster)[0], cluster->size() == 1};
}

bool isNulCharacter(const CellCharacter& c) { return c.is(0); }

bool isSpaceCharacter(const CellCharacter& c) { return c.is(U' '); }

bool isLetterOrNumber(const CellCharacter& c)
{
    // The single flag is left out on purpose of the class: "e" plus a combining accent still
    // counts as a letter and does not split a word.
    return (U_GET_GC_MASK(static_cast<UChar32>(c.scalar)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isLetter(const CellCharacter& c) { return (U_GET_GC_MASK(static_cast<UChar32>(c.scalar)) & U_GC_L_MASK) != 0; }

bool isWordCharacter(const CellCharacter& c) { return isLetterOrNumber(c) || isOneOf(c, U"._-"); }

bool isUrlCharacter(const CellCharacter& c)
{
    if (isAscii(c))
        return c.scalar >= 33 && c.scalar <= 126 && !isOneOf(c, U"<>\"'`{}|\\^");
    return isLetterOrNumber(c);
}

bool isSchemeCharacter(const CellCharacter& c) { return isAsciiLetter(c) || isAsciiDigit(c) || isOneOf(c, U"+.-"); }

bool isPathCharacter(const CellCharacter& c) { return isLetterOrNumber(c) || isOneOf(c, U":/._-~+@"); }

bool isQuoteCharacter(const CellCharacter& c) { return isOneOf(c, U"\"'`"); }

bool isAsciiDigit(const CellCharacter& c) { return c.single && c.scalar >= U'0' && c.scalar <= U'9'; }

bool isAsciiLetter(const CellCharacter& c)
{
    return c.single && ((c.scalar >= U'a' && c.scalar <= U'z') || (c.scalar >= U'A' && c.scalar <= U'Z'));
}

} // namespace vorlith
