#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"
#include "Vorlith/render/glyphs/CaretDrawing.h"

#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlith {

class RunShaper;

// What the character under the cursor is typeset with: the font of the cell's bold and italic
// bits, or the host's fallback font and placement policy for a character the host places and
// that font lacks.
struct CaretTextAttributes {
    FontPtr font;
    std::optional<TerminalGlyphPlacementPolicy> glyphPolicy;
};

// fonts: normal, bold, italic, bold italic; provider may be null. fallbackFont, when set, stands in
// for the provider's fallbackFont (a caller that keeps the provider's font between frames).
[[nodiscard]] CaretTextAttributes
caretTextAttributes(const Attribute& attribute, std::string_view character, const std::array<FontPtr, 4>& fonts,
                    const TerminalGlyphFallbackProvider* provider,
                    const std::function<FontPtr(double pointSize)>& fallbackFont = {});

// The text the caret typesets for a cell's character: a lone emoji above Latin-1 whose default
// presentation is text asks for it with U+FE0E, unless a placement policy places it.
[[nodiscard]] QString caretText(std::string_view character, bool hasPlacementPolicy);

// The laid-out line: the text shaped in the attributes' font (clusters the font lacks in their
// fallback fonts), every glyph run carrying the attributes' policy. None without text or font.
[[nodiscard]] std::optional<std::vector<CaretGlyphRun>>
typesetCaretLine(QStringView text, const CaretTextAttributes& attributes, RunShaper& shaper);

} // namespace vorlith
