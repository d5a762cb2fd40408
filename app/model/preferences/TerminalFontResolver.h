#pragma once

#include "app/platform/FontCatalog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class UserDefaults;

// The font the terminal draws with: a primary face at a size and the faces to try, in
// order, for characters the primary lacks.
struct TerminalFont {
    FontFace primary;
    std::vector<FontFace> cascade;
    double size = 14;

    bool operator==(const TerminalFont&) const = default;
};

// Fallback-family lists and font resolution. Stateless; nothing is cached.
namespace TerminalFontResolver {

inline constexpr std::size_t maximumFallbackFontFamilies = 8;
inline constexpr std::string_view defaultFallbackFontFamily = "PingFang SC";
inline constexpr std::string_view fallbackFontFamiliesKey = "terminal.fallbackFontFamilies";
inline constexpr std::string_view legacyFallbackFontFamilyKey = "terminal.fallbackFontFamily";

// Entries trimmed, blank ones and case-insensitive repeats dropped, at most eight kept.
[[nodiscard]] std::vector<std::string> normalizeFallbackFontFamilies(const std::vector<std::string>& families);
// The list under the new key when it holds only texts, else the one family of the older
// key, else the default list; normalized in every case.
[[nodiscard]] std::vector<std::string> loadFallbackFontFamilies(const UserDefaults& defaults);
// Every installed family name, proportional ones too, sorted by the user's locale ignoring
// letter case.
[[nodiscard]] std::vector<std::string> availableFontFamilies();
// The installed families that draw only colour glyphs (emoji): fallbacks, never the primary.
[[nodiscard]] std::vector<std::string> colorOnlyFontFamilies();
// The installed face a name stands for: the face of that full or PostScript name, else the
// family's regular face, else the face of the family's Linux equivalent when it names a macOS
// family; none when nothing installed answers.
[[nodiscard]] std::optional<FontFace> installedFace(std::string_view name);
// True when `name` is the face's family, full or PostScript name (letter case ignored): the
// face is drawn under the name it was asked for.
[[nodiscard]] bool isNamed(const FontFace& face, std::string_view name);
// The face named `family` (as installedFace, but never a colour-only face; else the system's
// monospaced face) with the installed fallbacks as its cascade.
[[nodiscard]] TerminalFont resolve(std::string_view family, const std::vector<std::string>& fallbacks, double size);

} // namespace TerminalFontResolver

} // namespace corvane
