#pragma once

#include "Vorlith/terminal/TerminalOptions.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The terminal's graphics identity: the image protocols it speaks, its image-cache limits and
// the identity variables every shell receives.
namespace corvane::TerminalGraphicsPolicy {

inline constexpr std::int64_t minimumImageCacheMegabytes = 32;
inline constexpr std::int64_t defaultImageCacheMegabytes = 128;
inline constexpr std::int64_t maximumImageCacheMegabytes = 512;
inline constexpr std::int64_t imageCacheStepMegabytes = 32;

// "kitty", "iterm2", "sixel".
[[nodiscard]] const std::vector<std::string>& supportedProtocols();
// COLORTERM, LC_TERMINAL, LC_TERMINAL_VERSION, CORVANE_GRAPHICS_PROTOCOLS, TERM_PROGRAM,
// TERM_PROGRAM_VERSION.
[[nodiscard]] std::map<std::string, std::string> environment(std::string_view version);
[[nodiscard]] std::int64_t clampImageCacheMegabytes(std::int64_t megabytes);
// The engine's defaults with sixel reported and the kitty image store bounded by the cache.
[[nodiscard]] vorlith::TerminalOptions terminalOptions(std::int64_t imageCacheMegabytes);

} // namespace corvane::TerminalGraphicsPolicy
