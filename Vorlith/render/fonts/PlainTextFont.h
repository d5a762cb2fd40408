#pragma once

#include "Vorlith/render/fonts/Font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string_view>

namespace vorlith {

class FontLookup;

// Whether a font's default-on OpenType substitutions (GSUB) may touch a set of glyphs.
namespace OpenTypeSubstitutionCheck {

enum class Answer : uint8_t { substitutes, doesNotSubstitute, malformed };

[[nodiscard]] Answer substitutesAny(const std::set<uint16_t>& glyphs, std::span<const uint8_t> gsub);
// Features shaping leaves off unless asked (the 60 tags, ssNN and cvNN).
[[nodiscard]] bool isOptionalFeature(std::string_view tag) noexcept;

} // namespace OpenTypeSubstitutionCheck

// A font in which shaping never changes the glyphs of printable ASCII, so that rows of it can be
// drawn from a table: the font shaping actually uses and the glyphs of U+0020..U+007E.
class PlainTextFont {
public:
    // None when the font does not qualify (a forbidden table, a missing character, substitutions
    // that may touch ASCII, or shaping that does not give the table's glyphs one for one).
    [[nodiscard]] static std::shared_ptr<const PlainTextFont> analyse(const FontPtr& font, FontLookup& lookup);

    [[nodiscard]] const FontPtr& shapedFont() const noexcept { return shapedFont_; }
    [[nodiscard]] const std::array<uint16_t, 95>& glyphs() const noexcept { return glyphs_; }

private:
    FontPtr shapedFont_;
    std::array<uint16_t, 95> glyphs_{};
};

} // namespace vorlith
