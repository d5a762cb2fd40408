#pragma once

#include "Vorlith/render/gl/DrawGeometry.h"
#include "Vorlith/render/gl/DrawRecords.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"

#include <functional>
#include <optional>

namespace vorlith {

// Quantities one frame's placement needs, in points unless named pixels.
struct RowMetrics {
    double cellWidth = 8;
    double cellHeight = 16;
    double baselineOffset = 0; // from a cell's bottom up to the text baseline
    double scale = 1;          // pixels per point
    double viewHeight = 0;     // height of the view bounds
    double viewPixelWidth = 0;
    bool antiAliasCustomBlockGlyphs = false;
    std::optional<double> translucentCellBackgroundAlpha;
    double imageScale = 1;
};

// The texture of a Kitty image by id, none when it cannot be had.
using KittyTextureSource = std::function<GpuTexturePtr(uint32_t imageId)>;

// The first virtual placement of the cell's image (and placement, unless the cell's is 0)
// whose grid contains the cell.
[[nodiscard]] const KittyGraphicsRenderPlacement*
virtualPlacement(const std::vector<KittyGraphicsRenderPlacement>& placements, const KittyPlaceholderCell& cell);

// A prepared row as the GPU records of one screen row (0 = the view's top row): drawable pixels
// from the lower-left, y up; doubled-height rows keep only what falls in their own band.
[[nodiscard]] RowDrawData placeRow(const PreparedRow& row, int64_t screenRow, const RowMetrics& metrics,
                                   const KittyGraphicsRenderSnapshot& kitty, const KittyTextureSource& kittyTexture);

} // namespace vorlith
