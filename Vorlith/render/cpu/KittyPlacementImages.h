#pragma once

#include "Vorlith/render/text/SnapshotRenderContext.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;

namespace vorlith {

struct KittyPlacementImageKey {
    uint64_t token = 0;
    uint64_t contentGeneration = 0;
    KittyGraphicsPixelRect source;
    friend auto operator<=>(const KittyPlacementImageKey& a, const KittyPlacementImageKey& b)
    {
        return std::tie(a.token, a.contentGeneration, a.source.x, a.source.y, a.source.width, a.source.height)
               <=> std::tie(b.token, b.contentGeneration, b.source.x, b.source.y, b.source.width, b.source.height);
    }
    friend bool operator==(const KittyPlacementImageKey&, const KittyPlacementImageKey&) = default;
};

// Layers relative to the cell backgrounds and the text.
enum class KittyLayer : uint8_t { belowBackgrounds, belowText, aboveText };
[[nodiscard]] KittyLayer kittyLayer(int32_t zIndex) noexcept;

// An image of straight RGBA bytes (rows top to bottom, width × 4 bytes each); null when the size
// is not positive or the bytes are too few.
[[nodiscard]] QImage rgbaImage(const uint8_t* bytes, size_t size, int64_t width, int64_t height);
// The image size scaled to fit the area, centred in it; the area when either is empty.
[[nodiscard]] QRectF aspectFitRect(QSizeF imageSize, const QRectF& area) noexcept;

using KittyVirtualPlacements = std::map<uint32_t, std::vector<const KittyGraphicsRenderPlacement*>>;

// The first virtual placement of an image that a placeholder cell belongs to.
[[nodiscard]] const KittyGraphicsRenderPlacement*
firstMatchingPlacement(const std::vector<const KittyGraphicsRenderPlacement*>& placements,
                       const KittyPlaceholderCell& cell) noexcept;

// Cropped placement images of the frames drawn on the CPU path, kept while their placements are
// on screen. The lock is held only for the map, never while cropping or drawing.
class KittyPlacementImageCache {
public:
    // Drops images of placements no longer shown; returns the virtual placements by image id.
    // The snapshot must outlive the returned pointers.
    KittyVirtualPlacements prepareFrame(const KittyGraphicsRenderSnapshot& graphics);

    // The placement's visible source cropped from its image; null when the image is missing or
    // the source rectangle does not lie inside the image.
    [[nodiscard]] QImage placementImage(const KittyGraphicsRenderPlacement& placement,
                                        const KittyGraphicsRenderSnapshot& graphics);

    [[nodiscard]] size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<KittyPlacementImageKey, QImage> images_;
};

// Geometry of the row being drawn, y down: rowTop of screen row `screenRow`.
struct KittyRowGeometry {
    int64_t screenRow = 0;
    double rowTop = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    double scale = 1; // device pixels per point
    int64_t cols = 0;
};

void drawPlacementLayer(QPainter& painter, KittyLayer layer, const KittyGraphicsRenderSnapshot& graphics,
                        KittyPlacementImageCache& cache, const KittyRowGeometry& row);
void drawPlaceholderCells(QPainter& painter, const std::vector<KittyPlaceholderCell>& cells,
                          const KittyVirtualPlacements& virtualPlacements, const KittyGraphicsRenderSnapshot& graphics,
                          KittyPlacementImageCache& cache, const KittyRowGeometry& row);

} // namespace vorlith
