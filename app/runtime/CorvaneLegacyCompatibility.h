#pragma once

#include <optional>
#include <string>

namespace corvane::CorvaneLegacyCompatibility {

// base/"Corvane"/name when it exists, else base/"Brevik"/name when that exists, else
// base/"Corvane"/name. Without a base: the application-support folder ($XDG_DATA_HOME, else
// ~/.local/share). Creates nothing, never fails.
[[nodiscard]] std::string applicationSupportDirectory(const std::string& name,
                                                      const std::optional<std::string>& base = std::nullopt);

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share.
[[nodiscard]] std::string applicationSupportBase();

} // namespace corvane::CorvaneLegacyCompatibility
