#pragma once

#include "Vorlith/unicode/Utf8.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorlith {

// The scalars of the first extended grapheme cluster of the text.
[[nodiscard]] std::vector<uint32_t> firstGraphemeCluster(std::span<const uint32_t> scalars);

} // namespace vorlith
