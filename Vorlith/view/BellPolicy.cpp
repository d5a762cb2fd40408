/*
 * Decides whether a bell may ring and converts bell styles to and from text. The conversions share
 * one constant table, while the policy keeps its style, last delivery time and refusal count under
 * a single mutex.
 */
#include "Vorlith/view/BellPolicy.h"

#include <array>

namespace vorlith {

namespace {

struct BellStyleEntry {
    BellStyle style;
    std::string_view raw;
    std::string_view display;
};

// toString and displayName index this table with the enumerator's value, so each row must stand at
// the position of its style.
constexpr std::array<BellStyleEntry, 4> bellStyleTable{{
    {BellStyle::none, "none", "None"},
    {BellStyle::sound, "sound", "Sound"},
    {BellStyle::visual, "visual", "Visual"},
    {BellStyle::soundAndVisual, "soundAndVisual", "Sound and Visual"},
}};

constexpr std::array<BellStyle, 4> bellStyles{BellStyle::none, BellStyle::sound, BellStyle::visual,
                                              BellStyle::soundAndVisual};

} // namespace

std::span<const BellStyle> allBellStyles() noexcept { return bellStyles; }

std::string_view toString(BellStyle style) noexcept { return bellStyleTable[static_cast<size_t>(style)].raw; }

std::optional<BellStyle> bellStyleFromString(std::string_view text) noexcept
{
    for (const auto& entry : bellStyleTable)
        if (entry.raw == text)
            return entry.style;
    return std::nullopt;
}

std::string_view displayName(BellStyle style) noexcept { return bellStyleTable[static_cast<size_t>(style)].display; }

bool BellPolicy::shouldDeliver(uint64_t nowNs)
{
    std::lock_guard guard(lock_);
    // Zero means no ring has been delivered since the last style change, so the next one passes.
    // After a ring at 1,000,000,000 ns, a call at 1,050,000,000 is refused and one at
    // 1,100,000,000 passes.
    if (style_ == BellStyle::none || (lastDeliveryNs_ != 0 && nowNs - lastDeliveryNs_ < minimumSpacingNs)) {
        ++suppressedCount_;
        return false;
    }
    lastDeliveryNs_ = nowNs;
    return true;
}

void BellPolicy::setStyle(BellStyle style)
{
    std::lock_guard guard(lock_);
    if (style == style_)
        return;
    style_ = style;
    // Forgetting the last ring lets the new style sound at once.
    lastDeliveryNs_ = 0;
}

BellStyle BellPolicy::style()
{
    std::lock_guard guard(lock_);
    return style_;
}

int64_t BellPolicy::suppressedCount()
{
    std::lock_guard guard(lock_);
    return suppressedCount_;
}

} // namespace vorlith
