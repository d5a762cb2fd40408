#pragma once

#include <QStringView>

#include <array>
#include <cstdint>

namespace vorlith {

class Font;

// What shaping gives a run of printable ASCII (U+0020..U+007E) in a font whose default shaping
// cannot touch those characters: each one its nominal glyph at its advance, on the baseline, one
// cluster per character. Decided once per font from its tables: no default-on GSUB or GPOS lookup
// that could fire on a sequence of these glyphs, no legacy kerning between them, no AAT layout,
// none of them a mark, none needing a fallback font; then the answer is checked against HarfBuzz.
class AsciiShaping {
public:
    static constexpr char16_t first = 0x20;
    static constexpr char16_t last = 0x7E;
    static constexpr int count = last - first + 1;

    enum class Refusal : uint8_t {
        none,
        missingGlyph,    // a character has no glyph, or needs a fallback font
        markGlyph,       // GDEF classes a glyph as a mark (HarfBuzz zeroes marks' advances)
        layoutTable,     // morx, mort, kerx or trak: AAT layout
        requiredFeature, // a required feature in a font with variations
        substitution,    // a default GSUB lookup may fire on the glyphs
        positioning,     // a default GPOS lookup may fire on the glyphs
        kerning,         // the legacy kern table kerns a pair of them
        malformed,       // a table cannot be read
        shapingDiffers,  // HarfBuzz's result is not the table's after all
    };

    [[nodiscard]] static AsciiShaping analyse(const Font& font);

    [[nodiscard]] static bool isPrintableAscii(QStringView text) noexcept
    {
        for (const QChar c : text) {
            if (c.unicode() < first || c.unicode() > last) {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] bool usable() const noexcept { return refusal_ == Refusal::none; }
    [[nodiscard]] Refusal refusal() const noexcept { return refusal_; }
    // For a printable ASCII character: its glyph, and its advance in HarfBuzz units (1/64 point).
    [[nodiscard]] uint16_t glyph(char16_t c) const noexcept { return glyphs_[static_cast<std::size_t>(c - first)]; }
    [[nodiscard]] int32_t advance(char16_t c) const noexcept { return advances_[static_cast<std::size_t>(c - first)]; }

private:
    Refusal refusal_ = Refusal::none;
    std::array<uint16_t, count> glyphs_{};
    std::array<int32_t, count> advances_{};
};

} // namespace vorlith
