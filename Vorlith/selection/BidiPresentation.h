#pragma once

#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>

namespace vorlith {

// The host's switch over bidirectional layout: respect the line states, or show every row in
// logical order (no reordering, no mirroring, one-to-one mouse columns, no arrow-key swap).
enum class BidiHostPolicy : uint8_t { respectTerminal, legacyLeftToRight };

// How one paragraph, given the state of its first line, is shown.
enum class BidiRowTreatment : uint8_t {
    logicalOrder,          // cells left to right as stored
    mirroredRow,           // explicit right-to-left: the whole row mirrored
    paragraphWithFallback, // implicit: laid out with the fallback direction as base
    paragraphAutodetected, // implicit: base from the first strong character, else the fallback
};

[[nodiscard]] constexpr BidiRowTreatment bidiRowTreatment(BidiHostPolicy policy,
                                                          const BidiPresentationState& state) noexcept
{
    if (policy == BidiHostPolicy::legacyLeftToRight)
        return BidiRowTreatment::logicalOrder;
    if (state.supportMode == BidiSupportMode::explicit_)
        return state.fallbackDirection == BidiDirection::rightToLeft ? BidiRowTreatment::mirroredRow
                                                                     : BidiRowTreatment::logicalOrder;
    return state.autodetectDirection ? BidiRowTreatment::paragraphAutodetected
                                     : BidiRowTreatment::paragraphWithFallback;
}

} // namespace vorlith
