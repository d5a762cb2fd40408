/*
 * Chooses how the character under the cursor is typeset and lays it out as glyph runs. The font
 * and placement policy come first, since the text builder needs to know whether a policy applies,
 * and shaping then takes the text and attributes together. Nothing is stored between calls here.
 */
#include "Vorlith/render/glyphs/CaretLine.h"

#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/unicode/UnicodeUtil.h"

namespace vorlith {

CaretTextAttributes caretTextAttributes(const Attribute& attribute, std::string_view character,
                                        const std::array<FontPtr, 4>& fonts,
                                        const TerminalGlyphFallbackProvider* provider,
                                        const std::function<FontPtr(double pointSize)>& fallbackFont)
{
    // Italic adds 2 and bold adds 1, so a bold italic cell reads slot 3; an empty slot falls back
    // to slot 0.
    const size_t slot = (attribute.style.contains(CharacterStyle::italic) ? 2 : 0)
                        + (attribute.style.contains(CharacterStyle::bold) ? 1 : 0);
    CaretTextAttributes out{fonts[slot] ? fonts[slot] : fonts[0], std::nullopt};
    if (!provider || !out.font) {
        return out;
    }
    const auto scalar = singleScalarWithVariationSelector(character);
    if (!scalar) {
        return out;
    }
    auto policy = provider->placementPolicy(*scalar);
    if (!policy || fontHasGlyph(*out.font, *scalar)) {
        return out;
    }
    // The size comes from the normal font even for a bold or italic cell; the styled font's size
    // serves only when slot 0 is empty.
    const double pointSize = fonts[0] ? fonts[0]->pointSize() : out.font->pointSize();
    FontPtr fallback = fallbackFont ? fallbackFont(pointSize) : provider->fallbackFont(pointSize);
    if (!fallback) {
        return out;
    }
    // This is the only exit that sets a policy, so a policy always travels with the fallback font
    // it was chosen for.
    return {std::move(fallback), std::move(policy)};
}

QString caretText(std::string_view character, bool hasPlacementPolicy)
{
    QString text = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()));
    if (!hasPlacementPolicy && UnicodeUtil::isTextPresentationEmoji(character)) {
        text.append(QChar(0xFE0E));
    }
    return text;
}

std::optional<std::vector<CaretGlyphRun>> typesetCaretLine(QStringView text, const CaretTextAttributes& attributes,
                                                           RunShaper& shaper)
{
    if (text.isEmpty() || !attributes.font) {
        return std::nullopt;
    }
    // A placed run never shares shaping results with a plain run of the same text and font.
    const uint64_t tag = attributes.glyphPolicy ? RunShaper::fontIdentity(*attributes.font) : 0;
    const auto shaped = shaper.shapeText(text, attributes.font, tag);
    if (!shaped) {
        return std::nullopt;
    }
    std::vector<CaretGlyphRun> line;
    line.reserve(shaped->glyphRuns.size());
    for (const ShaperGlyphRun& run : shaped->glyphRuns) {
        line.push_back({run.font, run.glyphs, attributes.glyphPolicy, run.positions});
    }
    return line;
}

} // namespace vorlith
