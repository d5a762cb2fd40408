#pragma once

#include <string>

namespace vorlith::testfonts {

// The folder of the fonts the tests may see: fontconfig is pointed (FONTCONFIG_FILE) at a
// configuration listing only the packaged test fonts (DejaVu, Noto Sans CJK, Noto Color Emoji)
// before any test runs, so results never depend on the machine's other fonts.
const std::string& folder();

inline constexpr const char* monoFamily = "DejaVu Sans Mono";

} // namespace vorlith::testfonts
