#pragma once

#include <set>
#include <string>

namespace vorlith::testfonts {

// The folder of the fonts the tests may see: fontconfig is pointed (FONTCONFIG_FILE) at a
// configuration listing only the packaged test fonts (DejaVu, Noto Sans CJK, Noto Color Emoji)
// before any test runs, so results never depend on the machine's other fonts.
const std::string& folder();

inline constexpr const char* monoFamily = "DejaVu Sans Mono";

// A copy of a font file without the named tables, beside the test fonts' folder; its path.
std::string fontWithout(const std::string& file, const std::set<std::string>& dropped, const std::string& name);

} // namespace vorlith::testfonts
