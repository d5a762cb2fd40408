/*
 * Converts the active store into a value for drawing: images first, then the placements that refer
 * to one of them, then a sort. Placements whose image, parent chain or source rectangle cannot be
 * resolved are left out without an error. Child positions are recomputed through placementOrigin,
 * so they follow a parent that has moved since the put.
 */
#include "Vorlith/protocols/kitty/KittyGraphics.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <limits>

// The value the renderer draws from: the active screen's images and placements, positioned
// relative to the displayed page and in drawing order.

namespace vorlith {

KittyGraphicsRenderSnapshot KittyGraphics::renderSnapshot()
{
    refreshActive();
    KittyGraphicsScreenState& store = state_.active();
    KittyGraphicsRenderSnapshot snapshot;
    // Set before the early return, so an empty snapshot carries its generation too.
    snapshot.storageGeneration = store.generation;
    if (store.imagesById.empty() && store.placementsByKey.empty())
        return snapshot;
    for (const auto& [id, image] : store.imagesById) {
        KittyGraphicsRenderImage render;
        render.imageId = id;
        render.imageNumber = image.imageNumber;
        render.width = image.payload.width;
        render.height = image.payload.height;
        render.contentGeneration = image.contentGeneration;
        render.rgba = image.payload.bytes;
        // The current animation frame replaces the base pixels; an index outside the frame list
        // falls back to them.
        if (image.animation && image.animation->currentIndex >= 0
            && image.animation->currentIndex < static_cast<int64_t>(image.animation->frames.size()))
            render.rgba = image.animation->frames[static_cast<size_t>(image.animation->currentIndex)].rgba;
        snapshot.imagesById.emplace(id, std::move(render));
    }
    // Absolute row 120 with the display at 100 is drawn at row 20. Placements above the page get
    // negative rows and are not filtered out here.
    const int64_t top = terminal_.buffer().yDisp();
    std::map<KittyPlacementKey, std::pair<int64_t, int64_t>> memo;
    for (const auto& [key, p] : store.placementsByKey) {
        const auto image = snapshot.imagesById.find(p.imageId);
        if (image == snapshot.imagesById.end())
            continue;
        int64_t row = p.row;
        int64_t col = p.col;
        // For a child, placementOrigin checks the buffer itself, so only roots need the test in
        // the other branch. The memo is shared by the whole loop, while the visiting set is fresh
        // for each placement.
        if (p.parentImageId && p.parentPlacementId) {
            std::set<KittyPlacementKey> visiting;
            const auto origin = placementOrigin(key, memo, visiting);
            if (!origin)
                continue;
            row = origin->first;
            col = origin->second;
        } else if (p.isAlternateBuffer != state_.activeIsAlternate) {
            continue;
        }
        const int64_t width = image->second.width;
        const int64_t height = image->second.height;
        // The crop was fixed at put time, so it is fitted again to the image's present size: start
        // 40 and width 60 on an image 50 wide leave 10.
        const int64_t sx = std::clamp<int64_t>(p.sourceX, 0, width);
        const int64_t sy = std::clamp<int64_t>(p.sourceY, 0, height);
        const int64_t sw = p.sourceWidth >= 1 && p.sourceWidth <= width - sx ? p.sourceWidth : width - sx;
        const int64_t sh = p.sourceHeight >= 1 && p.sourceHeight <= height - sy ? p.sourceHeight : height - sy;
        if (sw <= 0 || sh <= 0)
            continue;
        KittyGraphicsRenderPlacement render;
        render.token = p.token;
        // This is the client's id, so anonymous placements all carry 0 here and differ by token.
        render.placementId = p.clientPlacementId;
        render.imageId = p.imageId;
        render.visibleSource = {sx, sy, sw, sh};
        render.geometry = {col, row - top, std::max<int64_t>(1, p.cols), std::max<int64_t>(1, p.rows)};
        render.pixelOffsetX = p.pixelOffsetX;
        render.pixelOffsetY = p.pixelOffsetY;
        // Clamping keeps an extreme z at its end of the order, where a plain narrowing could
        // change its sign.
        render.zIndex = static_cast<int32_t>(
            std::clamp<int64_t>(p.zIndex, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        render.isVirtual = p.isVirtual;
        render.insertionOrder = p.insertionOrder;
        snapshot.placements.push_back(render);
    }
    // Lower z comes first and equal z falls back to age. Insertion orders come from one counter
    // per screen, so the unstable sort still gives a fixed order.
    std::sort(snapshot.placements.begin(), snapshot.placements.end(), [](const auto& a, const auto& b) {
        return a.zIndex != b.zIndex ? a.zIndex < b.zIndex : a.insertionOrder < b.insertionOrder;
    });
    return snapshot;
}

} // namespace vorlith
