#pragma once

#include <set>
#include <string>

namespace vorlith::testfonts {

// The folder of the fonts the tests may see: fontconfig is pointed (FONTCONFIG_FILE) at a
// configuration listing only the packaged test fonts (DejaVu, Noto Sans CJK, Noto Color Emoji,
// Nimbus Mono PS when installed)
// before any test runs, so results never depend on the machine's other fonts.
const std::string& folder();

inline constexpr const char* monoFamily = "DejaVu Sans Mono";
// Nimbus Mono PS, when fonts-urw-base35 is installed: its "fi" is a one-cell ligature, and its
// italic comes as an OpenType and a Type 1 file.
inline constexpr const char* urwMonoFamily = "Nimbus Mono PS";
[[nodiscard]] bool hasUrwMono();

// A copy of a font file without the named tables, beside the test fonts' folder; its path.
std::string fontWithout(const std::string& file, const std::set<std::string>& dropped, const std::string& name);

} // namespace vorlith::testfonts
