#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/render/glyphs/BlockElements.h"
#include "Vorlith/render/glyphs/BoxDrawing.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"
#include "Vorlith/render/text/SnapshotTextAttributes.h"

#include <QColor>
#include <QPointF>

#include <vector>

class QPainter;

namespace vorlith {

class CoreGraphicsRenderCache;
class Font;

// The style of a run's underline: the engine style when the run carries one, else read from the
// line pattern.
[[nodiscard]] UnderlineStyle underlineStyle(const SnapshotTextAttributes& attributes) noexcept;

// A decoration line's width in points: the thickness rounded to device pixels, at least 0.5.
[[nodiscard]] double decorationLineWidth(double thickness, double scale) noexcept;

// What decorations of one row need. The painter's space is points with y down.
struct DecorationContext {
    const Font* normalFont = nullptr;
    QColor defaultColor; // the native foreground (background under reverse video)
    double scale = 1;    // device pixels per point
};

// Underline and strikethrough of one run: origins are the run's cells on the baseline (y down),
// span one cell segment's width.
void drawRunDecorations(QPainter& painter, const SnapshotTextAttributes& attributes,
                        const std::vector<QPointF>& origins, double span, const DecorationContext& context);

// Custom glyphs of one row whose top edge is rowTop (y down). xOffset shifts every column.
struct CustomGlyphRow {
    double cellWidth = 0;
    double cellHeight = 0;
    double rowTop = 0;
    double xOffset = 0;
    double scale = 1;
    double underlineThickness = 0; // of the view's normal font
};

void drawBoxDrawings(QPainter& painter, const std::vector<BoxDrawingRenderItem>& items, const CustomGlyphRow& row);
void drawBlockElements(QPainter& painter, const std::vector<BlockElementRenderItem>& items, const CustomGlyphRow& row,
                       bool antiAlias);
void drawPowerlineGlyphs(QPainter& painter, const std::vector<PowerlineRenderItem>& items,
                         BufferLine::RenderLineMode mode, const CustomGlyphRow& row);

} // namespace vorlith
