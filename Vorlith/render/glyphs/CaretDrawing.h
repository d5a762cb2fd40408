#pragma once

#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"
#include "Vorlith/terminal/CursorStyle.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vorlith {

// The laid-out line of the character under the cursor: its glyph runs with their fonts and the
// placement policy each run carries.
struct CaretGlyphRun {
    FontPtr font; // none: the caret's font
    std::vector<uint16_t> glyphs;
    std::optional<TerminalGlyphPlacementPolicy> policy;
    std::vector<QPointF> positions; // shaped origins in the line (points, y up), one per glyph
};

// What the caret draws from its own view.
struct CaretViewState {
    std::optional<std::vector<CaretGlyphRun>> ctline;
    int glyphColumnWidth = 1;
    BufferLine::RenderLineMode powerlineRenderMode = BufferLine::RenderLineMode::single;
    std::optional<uint32_t> powerlineCodePoint;
    QColor renderCursorColor;
    QColor renderTextColor;
    bool renderCustomBlockGlyphs = true;
    FontPtr renderNormalFont;
    CursorStyle style = CursorStyle::blinkBlock;
    QRectF bounds; // points, y down, origin at the caret's top-left in the painter's space
};

// What the caret reads from the terminal view it belongs to.
struct CaretTerminalState {
    std::array<FontPtr, 4> fonts; // normal, bold, italic, bold italic
    std::optional<QSizeF> cellSize;
    double backingScale = 1.0; // device pixels per point
};

// Scale and offset of one glyph of the caret's character, relative to its origin and baseline
// (points, y up).
struct CaretGlyphTransform {
    double sx = 1;
    double sy = 1;
    double ox = 0;
    double oy = 0;
};

// Baseline offset from the bottom of a cell of height h for a font's metrics.
[[nodiscard]] double caretBaselineOffset(const Font& font, double h) noexcept;

struct CaretGlyphContext {
    std::optional<QSizeF> cellSize;
    int glyphColumnWidth = 1;
    double normalAscent = 0;   // ascent of the view's normal font
    double normalBaseline = 0; // baseline offset of the view's normal font in the view's cell height
    int lineGlyphCount = 1;    // glyphs of the whole line
    bool isViewFont = true;    // the run font is one of the view's four fonts
};

// The placement of one glyph: by its policy, shrunk to one cell when it is a lone fallback glyph
// wider than the cell, or fitted and centred into a wide character's cells.
[[nodiscard]] CaretGlyphTransform caretGlyphTransform(const CaretGlyphContext& context,
                                                      const std::optional<TerminalGlyphPlacementPolicy>& policy,
                                                      double advance, const QRectF& glyphBounds) noexcept;

// The origin of a glyph in the painter's space (y down): its offset and the baseline measured from
// the caret's lower-left corner, each rounded to whole device pixels (halves away from zero).
[[nodiscard]] QPointF caretGlyphOrigin(const QRectF& bounds, const CaretGlyphTransform& transform, double baseline,
                                       double scale) noexcept;

// Paints the caret: the style's shape in the cursor colour and, for a block, the character under
// it in the text colour (a powerline separator as its vector shape). Nothing without a line or
// without the terminal view.
void drawCaret(QPainter& painter, const CaretViewState& caret, const CaretTerminalState* terminal, bool focused);

} // namespace vorlith
