#pragma once

#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/view/TerminalViewDrawer.h"
#include "Vorlith/view/ViewRenderContextSource.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>

namespace vorlith {

class FontLookup;

// The view's CPU drawing path: the snapshot's rows drawn by a CoreGraphicsRenderer into a backing
// image of the view's device pixels, which the view's painter then shows over the default
// background. Only the rows a paint's region touches are redrawn. Main thread only.
class CoreGraphicsTerminalViewDrawer final : public TerminalViewDrawer {
public:
    explicit CoreGraphicsTerminalViewDrawer(FontLookup& lookup);

    void draw(QPainter& painter, const TerminalSnapshot& snapshot, const TerminalDrawContext& context) override;
    void releaseRetainedImages() override { backing_ = QImage(); }
    [[nodiscard]] int64_t retainedImageBytes() const override { return backing_.sizeInBytes(); }

    [[nodiscard]] CoreGraphicsRenderer& renderer() noexcept { return renderer_; }

private:
    ViewRenderContextSource contextSource_;
    CoreGraphicsRenderer renderer_;
    uint64_t identity_ = 0;
    QImage backing_;
};

} // namespace vorlith
