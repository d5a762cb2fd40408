#pragma once

#include <optional>

namespace vorlith {

// The visibility a terminal reports; the raw value is the number sent in the report.
enum class TerminalVisibility : int {
    potentiallyVisible = 1,
    notVisible = 2,
};

[[nodiscard]] constexpr std::optional<TerminalVisibility> terminalVisibilityFromRaw(int raw) noexcept
{
    switch (raw) {
    case 1: return TerminalVisibility::potentiallyVisible;
    case 2: return TerminalVisibility::notVisible;
    default: return std::nullopt;
    }
}

[[nodiscard]] constexpr int rawValue(TerminalVisibility visibility) noexcept { return static_cast<int>(visibility); }

} // namespace vorlith
