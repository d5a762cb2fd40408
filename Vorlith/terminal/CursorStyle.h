#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlith {

enum class CursorStyle : uint8_t { blinkBlock, steadyBlock, blinkUnderline, steadyUnderline, blinkBar, steadyBar };

// Every style, in declaration order.
inline constexpr std::array<CursorStyle, 6> allCursorStyles{
    CursorStyle::blinkBlock,      CursorStyle::steadyBlock, CursorStyle::blinkUnderline,
    CursorStyle::steadyUnderline, CursorStyle::blinkBar,    CursorStyle::steadyBar,
};

[[nodiscard]] std::string_view toString(CursorStyle style) noexcept;    // the identifier, "blinkBlock"
[[nodiscard]] std::string_view description(CursorStyle style) noexcept; // "Blinking Block"
// The style whose identifier equals the text exactly; none otherwise.
[[nodiscard]] std::optional<CursorStyle> cursorStyleFromString(std::string_view identifier) noexcept;

} // namespace vorlith
