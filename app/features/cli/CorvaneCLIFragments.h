#pragma once

#include <string_view>

// The texts of the bridge script's fragments, from script/*.rb. `main` and `mcp` each hold the
// version placeholder once; `main` also marks where the fragments go.
namespace corvane::CorvaneCLIFragments {

inline constexpr std::string_view versionPlaceholder = "__CORVANE_VERSION__";
inline constexpr std::string_view fragmentsMarker = "# __CORVANE_FRAGMENTS__\n";

extern const std::string_view main;
extern const std::string_view mcp;
extern const std::string_view agent;
extern const std::string_view runtime;
extern const std::string_view wait;
extern const std::string_view project;
extern const std::string_view preview;

} // namespace corvane::CorvaneCLIFragments
