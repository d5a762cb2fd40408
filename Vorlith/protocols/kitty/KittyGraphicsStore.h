/*
 * Plain records that the graphics code reads and edits directly, with one set of maps and counters
 * per screen and active() choosing between the two. Placements refer to images and parents by id
 * and not by pointer, so a lookup can fail and its caller has to handle that.
 */
#pragma once

#include "Vorlith/protocols/kitty/KittyGraphicsControl.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The records of the kitty graphics store: images and placements of one screen, and the two
// screens of one terminal.

namespace vorlith {

using KittyPixels = std::shared_ptr<const std::vector<uint8_t>>;

// Straight RGBA, width × height × 4 bytes, rows top to bottom.
struct KittyGraphicsPayload {
    KittyPixels bytes;
    int64_t width = 0;
    int64_t height = 0;
};

struct KittyGraphicsAnimationFrame {
    KittyPixels rgba;
    uint32_t gapMilliseconds = 0; // 0: skipped during playback
};

struct KittyGraphicsAnimation {
    enum class PlaybackState : uint8_t { stopped, runningWait, running };
    std::vector<KittyGraphicsAnimationFrame> frames;
    int64_t currentIndex = 0;
    PlaybackState playbackState = PlaybackState::stopped;
    uint32_t maxLoops = 0; // 0: for ever
    uint32_t currentLoop = 0;
    std::optional<uint64_t> frameShownAtNanoseconds;
};

struct KittyGraphicsImage {
    KittyGraphicsPayload payload;
    int64_t byteSize = 0;
    uint64_t lastAccessTick = 0;
    std::optional<uint32_t> imageNumber;
    uint64_t contentGeneration = 0;
    bool transient = false;
    std::optional<KittyGraphicsAnimation> animation;
};

// Comparison follows the declaration order, so the placements of one image lie next to each other
// in the map.
struct KittyPlacementKey {
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    bool isAnonymous = false;
    friend auto operator<=>(const KittyPlacementKey&, const KittyPlacementKey&) = default;
};

struct KittyPlacementRecord {
    uint64_t token = 0;
    uint32_t imageId = 0;
    // Holds 0 when the client gave no id; placementId then holds a generated one.
    uint32_t clientPlacementId = 0;
    uint32_t placementId = 0;
    std::optional<uint32_t> parentImageId;
    std::optional<uint32_t> parentPlacementId;
    bool parentPlacementIsAnonymous = false;
    // Offsets in cells from the parent's origin: H is added to its column and V to its row.
    int64_t parentOffsetH = 0;
    int64_t parentOffsetV = 0;
    int64_t pixelOffsetX = 0;
    int64_t pixelOffsetY = 0;
    // For a child, this is the position resolved at the put; drawing derives the current one from
    // the parent.
    int64_t col = 0;
    int64_t row = 0; // absolute row of the buffer
    int64_t cols = 0;
    int64_t rows = 0;
    int64_t zIndex = 0;
    bool isVirtual = false;
    bool isAlternateBuffer = false;
    // The shown part of the image in pixels. When scrolling clips a placement, sourceY and
    // sourceHeight shrink together with row and rows.
    int64_t sourceX = 0;
    int64_t sourceY = 0;
    int64_t sourceWidth = 0;
    int64_t sourceHeight = 0;
    uint64_t insertionOrder = 0;

    // Built from three fields, so changing one of them in a stored record would put it out of step
    // with its map key.
    [[nodiscard]] KittyPlacementKey key() const noexcept { return {imageId, placementId, clientPlacementId == 0}; }
    // The last column is inclusive, and a count of 0 is treated as 1: col 5 with cols 3 ends at 7.
    [[nodiscard]] int64_t lastColumn() const noexcept { return col + std::max<int64_t>(cols, 1) - 1; }
    [[nodiscard]] int64_t lastRow() const noexcept { return row + std::max<int64_t>(rows, 1) - 1; }
    // Looks at the image id alone, which is enough because a put stores a parent image only after
    // resolving its placement.
    [[nodiscard]] bool hasParent() const noexcept { return parentImageId.has_value(); }
};

struct KittyGraphicsScreenState {
    std::map<uint32_t, KittyGraphicsImage> imagesById;
    std::map<uint32_t, uint32_t> imageNumbers;
    uint32_t nextImplicitImageId = 0x80000000u;
    uint32_t nextPlacementId = 1;
    std::map<KittyPlacementKey, KittyPlacementRecord> placementsByKey;
    int64_t totalImageBytes = 0;
    uint64_t nextImageAccessTick = 1;
    uint64_t generation = 0;
    uint64_t nextToken = 1;
    uint64_t nextInsertionOrder = 1;
};

struct KittyGraphicsPending {
    KittyGraphicsControl control;
    std::vector<uint8_t> base64Payload;
};

struct KittyGraphicsState {
    KittyGraphicsScreenState primary;
    KittyGraphicsScreenState alternate;
    bool activeIsAlternate = false;
    uint64_t nextGeneration = 1;
    std::optional<KittyGraphicsPending> pending;

    // The reference stays bound to the screen chosen at the call, so it must be fetched again
    // after activeIsAlternate changes.
    [[nodiscard]] KittyGraphicsScreenState& active() noexcept { return activeIsAlternate ? alternate : primary; }
};

} // namespace vorlith
