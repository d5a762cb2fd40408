#pragma once

#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/view/TerminalViewDrawer.h"
#include "Vorlith/view/ViewRenderContextSource.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorlith {

class FontLookup;

// The view's CPU drawing path: the snapshot's rows drawn by a CoreGraphicsRenderer into a backing
// image of the view's device pixels, which the view's painter then shows over the default
// background. Only the rows a paint's region touches are redrawn. The image lives in a mapping
// of its own: after a paint of a few rows the pages of the others go back to the system, so an
// idle view keeps about the rows it last drew (the window's backing store holds the picture).
// Main thread only.
class CoreGraphicsTerminalViewDrawer final : public TerminalViewDrawer {
public:
    explicit CoreGraphicsTerminalViewDrawer(FontLookup& lookup);

    void draw(QPainter& painter, const TerminalSnapshot& snapshot, const TerminalDrawContext& context) override;
    // The backing image and the renderer's shape and glyph caches.
    void releaseRetainedImages() override;
    // The bytes of the rows drawn since their pages last went back.
    [[nodiscard]] int64_t retainedImageBytes() const override;

private:
    // Keeps the device rows [top, bottom) and gives the pages of the other drawn rows back.
    void releaseRowsOutside(int top, int bottom);

    FontLookup& lookup_;
    ViewRenderContextSource contextSource_;
    std::unique_ptr<CoreGraphicsRenderer> renderer_; // made again after a release
    uint64_t identity_ = 0;
    QImage backing_;
    const uchar* mappedPixels_ = nullptr; // the image's own mapping, whose pages can go back
    int drawnTop_ = 0;                    // device rows that may hold pages
    int drawnBottom_ = 0;
};

} // namespace vorlith
