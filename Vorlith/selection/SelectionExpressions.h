#pragma once

#include "Vorlith/selection/SelectionCharacters.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

// The double-click expression rules over the characters of one logical line. Each answers the
// half-open index range of the expression around index i, or none. Every rule runs in time
// linear in the characters it is given (the URL rule: linear per candidate scheme marker that
// starts at or before i), so callers bound the work by bounding the span.

namespace vorlith {

using IndexRange = std::pair<size_t, size_t>;

[[nodiscard]] std::optional<IndexRange> urlRange(std::span<const CellCharacter> chars, size_t i);
[[nodiscard]] std::optional<IndexRange> pathRange(std::span<const CellCharacter> chars, size_t i);
[[nodiscard]] std::optional<IndexRange> quotedRange(std::span<const CellCharacter> chars, size_t i);
// The end of a URL from s after dropping trailing punctuation and unbalanced closers; the trim
// stops early (answering at most `floor`) once it reaches `floor`.
[[nodiscard]] size_t trimURLEnd(std::span<const CellCharacter> chars, size_t s, size_t e, size_t floor = 0);
// The quote q at p opens or closes a string: not escaped, and no apostrophe inside a word.
[[nodiscard]] bool isQuoteDelimiter(std::span<const CellCharacter> chars, size_t p, char32_t q);

} // namespace vorlith
