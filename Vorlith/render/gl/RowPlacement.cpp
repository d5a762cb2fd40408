/*
 * Turns a prepared row, which knows its columns but not its height on screen, into the draw cells
 * and image draws for one screen row. The row's vertical band is worked out first, and each kind
 * of content then passes through the same steps: position, line-mode transform, clipping to the
 * band, and appending to its own output list. Kitty images are looked up at this point, by screen
 * row or by placeholder cell, so they follow the snapshot's placements and not the prepared row.
 * Coordinates have y pointing up; cells and glyphs are placed in pixels, while image rectangles
 * stay in points and are handed over with the scale.
 */
#include "Vorlith/render/gl/RowPlacement.h"

#include "Vorlith/render/glyphs/PowerlineRenderer.h"

#include <algorithm>

namespace vorlith {

namespace {

// The comparison is strict: a placement at exactly this z goes with the images under the text, and
// only lower ones go below the backgrounds.
constexpr int64_t belowBackgroundZ = -1073741824; // -2^30

float f(double v) { return static_cast<float>(v); }

// The vertical extent of one screen row, shared by everything placed in it. Members ending in Px
// are pixels, as are the clip corners and referenceY; the baseline is in points.
struct Band {
    double rowBottom = 0; // points
    double rowTop = 0;
    double rowBottomPx = 0;
    double rowTopPx = 0;
    double baselineY = 0;
    Float2 clipLo;
    Float2 clipHi;
    // When true, content may reach past the row, as tall glyphs and images do.
    bool noClip = true;
    double referenceY = 0;
};

// Goes from two corners to an origin and a size, for position and texture alike.
TextCell textCell(const TexturedQuad& q, const Float4& color)
{
    return TextCell{
        q.lo, {q.hi.x - q.lo.x, q.hi.y - q.lo.y}, q.uvLo, {q.uvHi.x - q.uvLo.x, q.uvHi.y - q.uvLo.y}, color};
}

// Transform, normalise and clip a textured quad given by two corners in pixels.
std::optional<TexturedQuad> placeTextured(RenderLineMode mode, const Band& band, double x0, double y0, double x1,
                                          double y1, float u0, float v0, float u1, float v1, bool roundMin = false)
{
    PlainQuad q = renderModeTransform(mode, PlainQuad{{f(x0), f(y0)}, {f(x1), f(y1)}}, band.referenceY);
    // Both corners move by the same amount, so the size is kept: 10.3 to 18.8 becomes 10 to 18.5.
    // It comes after the transform, which could undo the snapping, and before the clip, which must
    // cut the texture at the final position.
    if (roundMin) {
        const float dx = roundHalfAway(q.lo.x) - q.lo.x;
        const float dy = roundHalfAway(q.lo.y) - q.lo.y;
        q.lo = {q.lo.x + dx, q.lo.y + dy};
        q.hi = {q.hi.x + dx, q.hi.y + dy};
    }
    return clipTexturedQuad(TexturedQuad{q.lo, q.hi, {u0, v0}, {u1, v1}}, band.clipLo, band.clipHi, band.noClip);
}

// Custom glyphs are drawn from the grayscale atlas only, so there is no choice of list here.
void placeCustomGlyph(RowDrawData& out, RenderLineMode mode, const Band& band, const PreparedCustomGlyph& g, double x0,
                      double y0, double x1, double y1)
{
    if (auto q = placeTextured(mode, band, x0, y0, x1, y1, g.u0, g.v0, g.u1, g.v1)) {
        out.glyphCellsGray.push_back(textCell(*q, g.color));
    }
}

} // namespace

// Takes the first match in list order. A placementId of 0 in the cell accepts any virtual
// placement of its image. The cell must lie inside the grid: 4 columns accept placeholder columns
// 0 to 3. The pointer refers into `placements` and lasts only as long as that vector is unchanged.
const KittyGraphicsRenderPlacement* virtualPlacement(const std::vector<KittyGraphicsRenderPlacement>& placements,
                                                     const KittyPlaceholderCell& cell)
{
    for (const auto& p : placements) {
        if (p.isVirtual && p.imageId == cell.imageId && (cell.placementId == 0 || p.placementId == cell.placementId)
            && p.geometry.columns > 0 && p.geometry.rows > 0 && p.geometry.columns > cell.placeholderCol
            && p.geometry.rows > cell.placeholderRow) {
            return &p;
        }
    }
    return nullptr;
}

// Needs only the screen row and the metrics besides the prepared row, so scrolling repeats this
// step without preparing the text again. kittyTexture may be empty, in which case no kitty image
// is drawn.
RowDrawData placeRow(const PreparedRow& row, int64_t screenRow, const RowMetrics& m,
                     const KittyGraphicsRenderSnapshot& kitty, const KittyTextureSource& kittyTexture)
{
    RowDrawData out;
    const double s = m.scale;
    const double cellWpx = m.cellWidth * s;
    // Whole-pixel cell size for glyphs drawn to fill cells: 8.3 points at scale 2 are 16.6 pixels,
    // rounded to 17. The lower limit of 1 keeps tiny cells from vanishing.
    const double cellPxW = std::max(roundHalfAway(cellWpx), 1.0);
    const double cellHpx = m.cellHeight * s;
    const double cellPxH = std::max(roundHalfAway(cellHpx), 1.0);
    const RenderLineMode mode = row.renderMode;

    Band band;
    // Row 0 is at the top of a view whose y points up. With a view height of 480 and cells of 16,
    // row 2 spans 432 to 448.
    band.rowBottom = m.viewHeight - static_cast<double>(screenRow + 1) * m.cellHeight;
    band.rowTop = band.rowBottom + m.cellHeight;
    band.rowBottomPx = band.rowBottom * s;
    band.rowTopPx = band.rowBottomPx + cellHpx;
    band.baselineY = m.baselineOffset + band.rowBottom;
    band.clipLo = {0, f(band.rowBottomPx)};
    band.clipHi = {f(m.viewPixelWidth), f(band.rowTopPx)};
    // Only the two halves of a double-height line are cut to their row, since each holds content
    // stretched beyond it.
    band.noClip = !(mode == RenderLineMode::doubledTop || mode == RenderLineMode::doubledDown);
    // The top half is transformed relative to the row's top edge, every other mode relative to the
    // bottom edge.
    band.referenceY = mode == RenderLineMode::doubledTop ? band.rowTopPx : band.rowBottomPx;

    // 1. Box drawings.
    for (const auto& g : row.boxDrawings) {
        // Whole cell widths put every column on a whole pixel, so lines in neighbouring cells meet
        // without a blurred seam.
        const double x0 = static_cast<double>(g.column) * cellPxW;
        const double y0 = roundHalfAway(band.rowBottomPx);
        placeCustomGlyph(out, mode, band, g, x0, y0, x0 + static_cast<double>(g.itemWidthPx),
                         y0 + (m.antiAliasCustomBlockGlyphs ? cellHpx : cellPxH));
    }
    // 2. Block elements.
    for (const auto& g : row.blockElements) {
        // Anti-aliased blocks keep fractional edges and cover their exact columns; the others sit
        // on whole pixels and use the width they were drawn with.
        if (m.antiAliasCustomBlockGlyphs) {
            const double x0 = static_cast<double>(g.column) * cellWpx;
            placeCustomGlyph(out, mode, band, g, x0, band.rowBottomPx,
                             x0 + static_cast<double>(g.columnWidth) * cellWpx, band.rowBottomPx + cellPxH);
        } else {
            const double x0 = static_cast<double>(g.column) * cellPxW;
            const double y0 = roundHalfAway(band.rowBottomPx);
            placeCustomGlyph(out, mode, band, g, x0, y0, x0 + static_cast<double>(g.itemWidthPx), y0 + cellPxH);
        }
    }
    // 3. Powerline glyphs and the strips that join their flat sides to the next cell.
    for (const auto& g : row.powerlineGlyphs) {
        const double x0 = static_cast<double>(g.column) * cellWpx;
        const double y0 = band.rowBottomPx;
        placeCustomGlyph(out, mode, band, g, x0, y0, x0 + g.entryWidth, y0 + g.entryHeight);
        // Transformed a second time because the joining strip is derived from the whole glyph
        // rectangle, before any clipping.
        const PlainQuad t = renderModeTransform(
            mode, PlainQuad{{f(x0), f(y0)}, {f(x0 + g.entryWidth), f(y0 + g.entryHeight)}}, band.referenceY);
        if (auto join = PowerlineRenderer::joinRect(g.codePoint,
                                                    QRectF(t.lo.x, t.lo.y, t.hi.x - t.lo.x, t.hi.y - t.lo.y))) {
            // The rectangle was built from the lower corner, so Qt's top() is the smaller y here
            // and belongs in the strip's low corner.
            PlainQuad strip{{f(join->left()), f(join->top())}, {f(join->right()), f(join->bottom())}};
            if (auto c = clipRect(strip, band.clipLo, band.clipHi, band.noClip)) {
                out.powerlineJoinCells.push_back(ColorCell{c->lo, {c->hi.x - c->lo.x, c->hi.y - c->lo.y}, g.color});
            }
        }
    }
    // 4. Backgrounds.
    for (const auto& b : row.backgrounds) {
        Float4 color = b.color;
        // Premultiplies the colour when cell backgrounds are translucent: {0.8, 0.4, 0.2, 0.5}
        // becomes {0.4, 0.2, 0.1, 0.5}.
        if (m.translucentCellBackgroundAlpha) {
            color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
        }
        const double x0 = static_cast<double>(b.startColumn) * cellWpx;
        // Computed from the end column and not as x0 plus a width, so that a run ending at column
        // 8 and one starting there get the same edge.
        const double x1 = static_cast<double>(b.startColumn + b.columnSpan) * cellWpx;
        const PlainQuad q = renderModeTransform(
            mode, PlainQuad{{f(x0), f(band.rowBottomPx)}, {f(x1), f(band.rowTopPx)}}, band.referenceY);
        if (auto c = clipRect(q, band.clipLo, band.clipHi, band.noClip)) {
            out.backgroundCells.push_back(ColorCell{c->lo, {c->hi.x - c->lo.x, c->hi.y - c->lo.y}, color});
        }
    }
    // 5. Row images hang from the row's top edge; their pixel counts are used as points.
    for (const auto& image : row.images) {
        // The origin is the lower edge. A strip 40 high in a row whose top is 448 starts at 408
        // and may reach below its row, as only double-height modes clip it.
        const FRect rect{static_cast<double>(image.column) * m.cellWidth,
                         band.rowTop - static_cast<double>(image.pixelHeight), static_cast<double>(image.pixelWidth),
                         static_cast<double>(image.pixelHeight)};
        if (auto d = imageDraw(image.texture, mode, band.clipLo, band.clipHi, band.noClip, rect, FRect{0, 0, 1, 1},
                               band.referenceY, s)) {
            out.otherImageDraws.push_back(std::move(*d));
        }
    }
    // 6. Kitty placements crossing this row, always cut to the row band.
    if (!kitty.imagesById.empty()) {
        for (const auto& p : kitty.placements) {
            const auto& g = p.geometry;
            // The row range is half open. Virtual placements have no position of their own and
            // appear only through the placeholder cells in step 9.
            if (p.isVirtual || !(g.row <= screenRow && screenRow < g.row + g.rows)) {
                continue;
            }
            const auto image = kitty.imagesById.find(p.imageId);
            if (image == kitty.imagesById.end() || image->second.width < 1 || image->second.height < 1) {
                continue;
            }
            GpuTexturePtr texture = kittyTexture ? kittyTexture(p.imageId) : nullptr;
            if (!texture) {
                continue;
            }
            const double offX = static_cast<double>(p.pixelOffsetX) / m.imageScale;
            const double offY = static_cast<double>(p.pixelOffsetY) / m.imageScale;
            // Counts the placement's rows below this one. With first row 2, 4 rows and screen row
            // 3 it is 2, so the bottom edge lies two cells lower. Every crossed row thus arrives
            // at the same full rectangle.
            const double k = static_cast<double>(g.row + g.rows - 1 - screenRow);
            const double height = static_cast<double>(g.rows) * m.cellHeight;
            // The vertical offset raises the bottom edge; the top stays at the first row's top.
            FRect rect{static_cast<double>(g.column) * m.cellWidth + offX, band.rowBottom - k * m.cellHeight + offY,
                       std::max(static_cast<double>(g.columns) * m.cellWidth - offX, 0.0),
                       std::max(height - offY, 0.0)};
            const double W = static_cast<double>(image->second.width);
            const double H = static_cast<double>(image->second.height);
            const auto& src = p.visibleSource;
            // Source y counts from the top but the texture starts with its bottom row. For H =
            // 100, y = 10 and height 30, the slice starts at 0.6 and is 0.3 high.
            const FRect uv{src.x / W, (H - src.y - src.height) / H, src.width / W, src.height / H};
            // Clipping is forced on by passing false: each row draws only its own slice, otherwise
            // the whole image would be drawn once per row it crosses.
            auto d = imageDraw(texture, mode, band.clipLo, band.clipHi, false, rect, uv, band.referenceY, s);
            if (!d) {
                continue;
            }
            if (p.zIndex < belowBackgroundZ) {
                out.belowBackgroundImageDraws.push_back(std::move(*d));
            } else if (p.zIndex < 0) {
                out.underImageDraws.push_back(std::move(*d));
            } else {
                out.overImageDraws.push_back(std::move(*d));
            }
        }
    }
    // 7. Glyphs, their lower-left corner snapped to whole pixels.
    for (const auto& g : row.glyphs) {
        // Baseline, glyph offset and fit shift are points and get scaled; bearingY, the height and
        // the x positions are already pixels.
        const double y0 = (g.coreTextY + band.baselineY + g.fitDY) * s + g.bearingY;
        if (auto q = placeTextured(mode, band, g.x0, y0, g.x1, y0 + g.height, g.u0, g.v0, g.u1, g.v1, true)) {
            (g.usesColorAtlas ? out.glyphCellsColor : out.glyphCellsGray).push_back(textCell(*q, g.color));
        }
    }
    // 8. Underlines and strikethroughs.
    for (const auto& d : row.decorations) {
        for (const auto& span : d.spans) {
            const double yPts = span.coreTextY + band.baselineY + d.position;
            decorationCells(d.style, mode, band.clipLo, band.clipHi, band.noClip, out.decorationCells, span.x0, span.x1,
                            yPts * s, d.thicknessPx, d.color, s, band.referenceY);
            if (d.isDouble) {
                // The second line of a double underline lies doubleGap plus one point below the
                // first.
                decorationCells(d.style, mode, band.clipLo, band.clipHi, band.noClip, out.decorationCells, span.x0,
                                span.x1, (yPts - d.doubleGap - 1) * s, d.thicknessPx, d.color, s, band.referenceY);
            }
        }
    }
    // 9. Kitty Unicode placeholders: each cell shows its slice of the virtual placement.
    for (const auto& cell : row.kittyPlaceholders) {
        const auto* p = virtualPlacement(kitty.placements, cell);
        if (p == nullptr) {
            continue;
        }
        const auto image = kitty.imagesById.find(cell.imageId);
        // The texture stays null when the image is unknown, so the check below also guards the
        // later use of `image`.
        GpuTexturePtr texture = kittyTexture && image != kitty.imagesById.end() ? kittyTexture(cell.imageId) : nullptr;
        if (!texture) {
            continue;
        }
        const double n = static_cast<double>(p->geometry.columns);
        const double rows = static_cast<double>(p->geometry.rows);
        const double offX = static_cast<double>(p->pixelOffsetX) / m.imageScale;
        const double offY = static_cast<double>(p->pixelOffsetY) / m.imageScale;
        // The whole grid is derived from this one cell. With 3 rows and placeholder row 1, the
        // bottom is rowBottom + 1 cell - 2 cells, one cell below this row. Cells of one placement
        // therefore agree on the grid wherever each is handled.
        const FRect grid{static_cast<double>(cell.col - cell.placeholderCol) * m.cellWidth + offX,
                         band.rowBottom + static_cast<double>(cell.placeholderRow) * m.cellHeight
                             - (rows - 1) * m.cellHeight + offY,
                         n * m.cellWidth, rows * m.cellHeight};
        if (!(grid.width > 0) || !(grid.height > 0)) {
            continue;
        }
        const FRect cellRect{static_cast<double>(cell.col) * m.cellWidth, band.rowBottom, m.cellWidth, m.cellHeight};
        // Fits the image into the grid and keeps the part inside this cell; a cell that shows
        // nothing of the image gives none.
        auto geometry = kittyPlacementGeometry(p->visibleSource, image->second.width, image->second.height, s, grid,
                                               cellRect);
        if (!geometry) {
            continue;
        }
        const FRect uv{geometry->texOrigin.x, geometry->texOrigin.y, geometry->texSize.x, geometry->texSize.y};
        if (auto d = imageDraw(texture, mode, band.clipLo, band.clipHi, band.noClip, geometry->visible, uv,
                               band.referenceY, s)) {
            out.placeholderImageDraws.push_back(std::move(*d));
        }
    }
    return out;
}

} // namespace vorlith
