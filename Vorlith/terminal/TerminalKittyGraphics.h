#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The kitty graphics protocol as the terminal sees it: the APC G entry, the hooks its scroll,
// erase, screen-switch and reset paths call, and the value the frame pipeline copies for the
// renderer. The store itself lives in protocols/kitty; everything here is called with the
// terminal's lock held.

namespace vorlith {

struct KittyGraphicsPixelRect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const KittyGraphicsPixelRect&, const KittyGraphicsPixelRect&) = default;
};

// Cells; row 0 is the first displayed row (negative: in the scrollback above it).
struct KittyGraphicsCellGeometry {
    int64_t column = 0;
    int64_t row = 0;
    int64_t columns = 0;
    int64_t rows = 0;
    friend bool operator==(const KittyGraphicsCellGeometry&, const KittyGraphicsCellGeometry&) = default;
};

struct KittyGraphicsRenderImage {
    uint32_t imageId = 0;
    std::optional<uint32_t> imageNumber;
    int64_t width = 0;
    int64_t height = 0;
    // Straight RGBA, rows top to bottom; shared with the store, never written.
    std::shared_ptr<const std::vector<uint8_t>> rgba;
    uint64_t contentGeneration = 0;

    friend bool operator==(const KittyGraphicsRenderImage& a, const KittyGraphicsRenderImage& b)
    {
        const bool samePixels = a.rgba == b.rgba || (a.rgba && b.rgba && *a.rgba == *b.rgba);
        return a.imageId == b.imageId && a.imageNumber == b.imageNumber && a.width == b.width && a.height == b.height
               && samePixels && a.contentGeneration == b.contentGeneration;
    }
};

struct KittyGraphicsRenderPlacement {
    uint64_t token = 0;
    uint32_t placementId = 0; // the client's, 0 when it gave none
    uint32_t imageId = 0;
    KittyGraphicsPixelRect visibleSource;
    KittyGraphicsCellGeometry geometry;
    int64_t pixelOffsetX = 0;
    int64_t pixelOffsetY = 0;
    int32_t zIndex = 0;
    bool isVirtual = false;
    uint64_t insertionOrder = 0;
    friend bool operator==(const KittyGraphicsRenderPlacement&, const KittyGraphicsRenderPlacement&) = default;
};

struct KittyGraphicsRenderSnapshot {
    uint64_t storageGeneration = 0;
    std::map<uint32_t, KittyGraphicsRenderImage> imagesById;
    std::vector<KittyGraphicsRenderPlacement> placements; // by z-index, then oldest first
    friend bool operator==(const KittyGraphicsRenderSnapshot&, const KittyGraphicsRenderSnapshot&) = default;
};

class TerminalKittyGraphics {
public:
    virtual ~TerminalKittyGraphics() = default;

    // The body of an APC whose first byte is G, without that byte.
    virtual void handleApc(std::span<const uint8_t> body) = 0;
    // Lines of the absolute rows [top, bottom] between columns left and right moved by delta
    // rows (negative: up).
    virtual void scrollPlacements(int64_t top, int64_t bottom, int64_t left, int64_t right, int64_t delta) = 0;
    // The buffer dropped its oldest line.
    virtual void shiftPlacementsForTrimmedLine() = 0;
    // The alternate screen was entered or cleared: its placements and unplaced images go.
    virtual void clearAlternateScreen() = 0;
    // 80/132 columns: the visible placements of the active screen go.
    virtual void columnModeChanged() = 0;
    // Every image and placement of both screens goes.
    virtual void reset() = 0;
    virtual void scheduleAnimationTimer() = 0;
    [[nodiscard]] virtual KittyGraphicsRenderSnapshot renderSnapshot() = 0;
    // The terminal is going away: no timer runs after this returns. Called without the lock.
    virtual void detach() noexcept = 0;
};

} // namespace vorlith
