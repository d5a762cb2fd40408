#pragma once

#include <string_view>

namespace vorlith::VorlithBuildInfo {

// The branch name the version reply names.
inline constexpr std::string_view commit = "main";

// The 40-digit lower-case hexadecimal revision of the source tree this engine
// was built from (recorded at build time; all zeros when no revision was known).
extern const std::string_view sourceRevision;

// The first 12 characters of sourceRevision followed by "-modified"; made on first use.
[[nodiscard]] std::string_view buildIdentifier();

} // namespace vorlith::VorlithBuildInfo
