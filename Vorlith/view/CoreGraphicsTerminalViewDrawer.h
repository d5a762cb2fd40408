#pragma once

#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/view/TerminalViewDrawer.h"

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

    [[nodiscard]] CoreGraphicsRenderer& renderer() noexcept { return renderer_; }
    // The engine fonts standing for the view's four Qt fonts.
    [[nodiscard]] std::array<FontPtr, 4> engineFonts(const std::array<QFont, 4>& fonts);
    // The render context of one draw (fonts, colours, selection and options of the frame).
    [[nodiscard]] SnapshotRenderContext renderContext(const TerminalSnapshot& snapshot,
                                                      const TerminalDrawContext& context);

private:
    FontLookup& lookup_;
    CoreGraphicsRenderer renderer_;
    std::optional<std::array<QFont, 4>> sourceFonts_;
    std::array<FontPtr, 4> fonts_;
    uint64_t identity_ = 0;
    QImage backing_;
};

// The face of a Qt font (family and style) at its point size; none when no installed face
// carries the family.
[[nodiscard]] FontPtr engineFontFor(FontLookup& lookup, const QFont& font);

} // namespace vorlith
