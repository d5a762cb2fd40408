/*
 * Draws Kitty graphics one terminal row at a time, from crops kept in KittyPlacementImageCache.
 * For each frame, prepareFrame drops crops that no longer belong to a placement and groups the
 * virtual placements by image id. drawPlacementLayer then paints the ordinary placements of one
 * layer, while drawPlaceholderCells uses those groups to paint virtual ones through their
 * placeholder cells. Both get their pixels from placementImage, which crops on the first request
 * and answers later ones from the map.
 */
#include "Vorlith/render/cpu/KittyPlacementImages.h"

#include <QPainter>

#include <algorithm>
#include <set>

namespace vorlith {

namespace {

// Half of INT32_MIN. The comparison is strict, so this value itself still lies below the text, not
// below the backgrounds.
constexpr int32_t belowBackgroundsLimit = -1073741824;

} // namespace

KittyLayer kittyLayer(int32_t zIndex) noexcept
{
    if (zIndex < belowBackgroundsLimit)
        return KittyLayer::belowBackgrounds;
    return zIndex < 0 ? KittyLayer::belowText : KittyLayer::aboveText;
}

QImage rgbaImage(const uint8_t* bytes, size_t size, int64_t width, int64_t height)
{
    // The width limit keeps width × 4 within an int, and both sizes must fit the int parameters of
    // QImage.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX || !bytes)
        return {};
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    // Dividing avoids an overflow in width × height × 4. A 2 × 3 image needs 24 bytes: with 23, 23
    // / 4 / 2 gives 2 rows, fewer than 3, so the result is null.
    if (size / 4 / w < h)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // The copy gives the image its own pixels, so the caller's buffer may be freed afterwards, as
    // the cropped vector in placementImage is.
    for (size_t y = 0; y < h; ++y)
        std::copy_n(bytes + y * w * 4, w * 4, image.scanLine(static_cast<int>(y)));
    return image;
}

QRectF aspectFitRect(QSizeF imageSize, const QRectF& area) noexcept
{
    if (imageSize.isEmpty() || area.isEmpty())
        return area;
    // The smaller ratio wins, so the whole image stays visible. An image of 100 × 50 in an area of
    // 40 × 40 is scaled by 0.4 to 40 × 20, with 10 left free above and below.
    const double s = std::min(area.width() / imageSize.width(), area.height() / imageSize.height());
    const QSizeF size(imageSize.width() * s, imageSize.height() * s);
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

const KittyGraphicsRenderPlacement*
firstMatchingPlacement(const std::vector<const KittyGraphicsRenderPlacement*>& placements,
                       const KittyPlaceholderCell& cell) noexcept
{
    for (const KittyGraphicsRenderPlacement* p : placements) {
        // A cell with placement id 0 accepts any placement of the image. The cell's position must
        // still lie inside the placement's grid.
        if (cell.placementId != 0 && p->placementId != cell.placementId)
            continue;
        const KittyGraphicsCellGeometry& g = p->geometry;
        if (g.columns > 0 && g.rows > 0 && cell.placeholderCol >= 0 && cell.placeholderRow >= 0
            && cell.placeholderCol < g.columns && cell.placeholderRow < g.rows)
            return p;
    }
    return nullptr;
}

KittyVirtualPlacements KittyPlacementImageCache::prepareFrame(const KittyGraphicsRenderSnapshot& graphics)
{
    KittyVirtualPlacements grouped;
    if (graphics.placements.empty()) {
        std::lock_guard lock(mutex_);
        images_.clear();
        return grouped;
    }
    // The keys cover virtual placements too, since their crops share the map. A new content
    // generation changes the key, so the crop of the old pixels is dropped here even if the
    // placement stays.
    std::set<KittyPlacementImageKey> keys;
    for (const KittyGraphicsRenderPlacement& p : graphics.placements)
        if (const auto it = graphics.imagesById.find(p.imageId); it != graphics.imagesById.end())
            keys.insert({p.token, it->second.contentGeneration, p.visibleSource});
    {
        std::lock_guard lock(mutex_);
        std::erase_if(images_, [&](const auto& entry) { return !keys.contains(entry.first); });
    }
    // Snapshot order is kept within a group, and it decides which placement firstMatchingPlacement
    // picks when several match.
    for (const KittyGraphicsRenderPlacement& p : graphics.placements)
        if (p.isVirtual)
            grouped[p.imageId].push_back(&p);
    return grouped;
}

QImage KittyPlacementImageCache::placementImage(const KittyGraphicsRenderPlacement& placement,
                                                const KittyGraphicsRenderSnapshot& graphics)
{
    const auto it = graphics.imagesById.find(placement.imageId);
    if (it == graphics.imagesById.end())
        return {};
    const KittyGraphicsRenderImage& image = it->second;
    const KittyPlacementImageKey key{placement.token, image.contentGeneration, placement.visibleSource};
    {
        std::lock_guard lock(mutex_);
        if (const auto hit = images_.find(key); hit != images_.end())
            return hit->second;
    }
    // The source rectangle must lie inside the image and the image's bytes must cover it.
    const KittyGraphicsPixelRect& s = placement.visibleSource;
    // The offsets are known to be non-negative before they are subtracted, so the bounds test
    // cannot overflow as x + width could. In an image 10 wide, x 6 leaves 4 columns, so a width of
    // 5 is refused. Failures are not stored, so the next call checks again.
    if (!image.rgba || s.x < 0 || s.y < 0 || s.width <= 0 || s.height <= 0 || image.width <= 0 || image.height <= 0
        || s.width > image.width - s.x || s.height > image.height - s.y
        || image.rgba->size() / 4 / static_cast<size_t>(image.width) < static_cast<size_t>(image.height))
        return {};
    std::vector<uint8_t> cropped;
    cropped.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
    for (int64_t y = s.y; y < s.y + s.height; ++y) {
        // Byte offset of the row's first wanted pixel: in an image 10 wide, x 2 and y 3 give (30 +
        // 2) × 4 = 128.
        const auto start = static_cast<size_t>((y * image.width + s.x) * 4);
        cropped.insert(cropped.end(), image.rgba->begin() + static_cast<ptrdiff_t>(start),
                       image.rgba->begin() + static_cast<ptrdiff_t>(start + static_cast<size_t>(s.width) * 4));
    }
    QImage made = rgbaImage(cropped.data(), cropped.size(), s.width, s.height);
    if (made.isNull())
        return {};
    // The lock was free while cropping, so another thread may have stored this key already.
    // Assigning then just replaces that crop with one made for the same key.
    std::lock_guard lock(mutex_);
    images_[key] = made;
    return made;
}

size_t KittyPlacementImageCache::size() const
{
    std::lock_guard lock(mutex_);
    return images_.size();
}

void drawPlacementLayer(QPainter& painter, KittyLayer layer, const KittyGraphicsRenderSnapshot& graphics,
                        KittyPlacementImageCache& cache, const KittyRowGeometry& row)
{
    for (const KittyGraphicsRenderPlacement& p : graphics.placements) {
        const KittyGraphicsCellGeometry& g = p.geometry;
        // A placement at row 3 with 2 rows touches rows 3 and 4 only. Virtual placements have no
        // place of their own here and are left to drawPlaceholderCells.
        if (p.isVirtual || kittyLayer(p.zIndex) != layer || row.screenRow < g.row || row.screenRow >= g.row + g.rows)
            continue;
        const QImage image = cache.placementImage(p, graphics);
        if (image.isNull())
            continue;
        // The placement's area, y down: its top edge is rows above this one.
        const double areaTop = row.rowTop - row.cellHeight * static_cast<double>(row.screenRow - g.row);
        const double offsetX = static_cast<double>(p.pixelOffsetX) / row.scale;
        const double offsetY = static_cast<double>(p.pixelOffsetY) / row.scale;
        // The pixel offset moves the left and top edges while the right and bottom ones stay. Four
        // columns of 8 points with an offset of 6 pixels at scale 2 start 3 points in and are 29
        // wide.
        const QRectF rect(g.column * row.cellWidth + offsetX, areaTop + offsetY,
                          std::max(0.0, g.columns * row.cellWidth - offsetX),
                          std::max(0.0, g.rows * row.cellHeight - offsetY));
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        painter.save();
        // The whole image is placed each time and clipped to this row, so rows can be redrawn
        // separately and still line up. Intersecting keeps any clip the painter already has.
        painter.setClipRect(QRectF(0, row.rowTop, row.cols * row.cellWidth, row.cellHeight), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(rect, image);
        painter.restore();
    }
}

void drawPlaceholderCells(QPainter& painter, const std::vector<KittyPlaceholderCell>& cells,
                          const KittyVirtualPlacements& virtualPlacements, const KittyGraphicsRenderSnapshot& graphics,
                          KittyPlacementImageCache& cache, const KittyRowGeometry& row)
{
    for (const KittyPlaceholderCell& cell : cells) {
        const auto group = virtualPlacements.find(cell.imageId);
        if (group == virtualPlacements.end())
            continue;
        const KittyGraphicsRenderPlacement* p = firstMatchingPlacement(group->second, cell);
        if (!p)
            continue;
        const QImage image = cache.placementImage(*p, graphics);
        if (image.isNull())
            continue;
        const KittyGraphicsCellGeometry& g = p->geometry;
        // The area of the whole placement, found by stepping back from this cell: column 7 showing
        // placeholder column 2 puts the left edge at column 5. Here the pixel offset shifts the
        // area without shrinking it.
        const QRectF area((cell.col - cell.placeholderCol) * row.cellWidth + p->pixelOffsetX / row.scale,
                          row.rowTop - row.cellHeight * cell.placeholderRow + p->pixelOffsetY / row.scale,
                          g.columns * row.cellWidth, g.rows * row.cellHeight);
        if (area.width() <= 0 || area.height() <= 0)
            continue;
        painter.save();
        // Each cell shows only its own piece of the image, so cells that are missing or
        // overwritten leave gaps.
        painter.setClipRect(QRectF(cell.col * row.cellWidth, row.rowTop, row.cellWidth, row.cellHeight),
                            Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(aspectFitRect(QSizeF(image.size()), area), image);
        painter.restore();
    }
}

} // namespace vorlith
