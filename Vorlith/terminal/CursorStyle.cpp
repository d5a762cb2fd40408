/*
 * Ties each cursor style to its identifier and display text through one constant table. toString
 * and description index it by the enum's numeric value, while cursorStyleFromString scans it for
 * an exact match.
 */
#include "Vorlith/terminal/CursorStyle.h"

namespace vorlith {

namespace {

struct CursorStyleName {
    CursorStyle style;
    std::string_view identifier;
    std::string_view description;
};

// Rows must follow the enum's declaration order, because the two lookups below use the style's
// value as the index: steadyBlock is 1 and reads row 1.
constexpr std::array<CursorStyleName, 6> cursorStyleNames{{
    {CursorStyle::blinkBlock, "blinkBlock", "Blinking Block"},
    {CursorStyle::steadyBlock, "steadyBlock", "Steady Block"},
    {CursorStyle::blinkUnderline, "blinkUnderline", "Blinking Underline"},
    {CursorStyle::steadyUnderline, "steadyUnderline", "Steady Underline"},
    {CursorStyle::blinkBar, "blinkBar", "Blinking Bar"},
    {CursorStyle::steadyBar, "steadyBar", "Steady Bar"},
}};

} // namespace

std::string_view toString(CursorStyle style) noexcept
{
    return cursorStyleNames[static_cast<size_t>(style)].identifier;
}

std::string_view description(CursorStyle style) noexcept
{
    return cursorStyleNames[static_cast<size_t>(style)].description;
}

std::optional<CursorStyle> cursorStyleFromString(std::string_view identifier) noexcept
{
    for (const auto& name : cursorStyleNames) {
        if (name.identifier == identifier)
            return name.style;
    }
    return std::nullopt;
}

} // namespace vorlith
