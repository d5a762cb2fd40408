#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

#include "Vorlith/render/text/SnapshotRenderContext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace vorlith {

class TerminalSnapshot;

// What one draw of the view needs besides the snapshot.
struct TerminalDrawContext {
    QSizeF cell;
    std::array<QFont, 4> fonts; // normal, bold, italic, bold italic
    QColor foreground;
    QColor background;
    QColor selectionBackground;
    std::optional<QColor> selectionForeground; // none: the text's own colour
    QColor caret;
    QColor caretText;
    std::optional<QColor> linkColor;
    std::optional<QColor> linkUnderlineColor;
    // Drawn by the drawer only where the view has no caret view of its own.
    std::optional<QRectF> caretFrame;
    bool fontSmoothing = true;
    bool visualBell = false;
    bool antiAliasCustomBlockGlyphs = false;
    TextColorOptions colorOptions;
    std::shared_ptr<const TerminalGlyphFallbackProvider> glyphFallbackProvider;
    QSizeF viewSize; // empty: the painter's device
};

// A drawing path of the view: paints a snapshot in view coordinates (y down). Runs on the
// main thread under the render owner's render-state lock.
class TerminalViewDrawer {
public:
    virtual ~TerminalViewDrawer() = default;
    virtual void draw(QPainter& painter, const TerminalSnapshot& snapshot, const TerminalDrawContext& context) = 0;
    // Frees the images and caches kept between draws (a hidden view's); the next draw redraws
    // everything.
    virtual void releaseRetainedImages() {}
    // The bytes of those images.
    [[nodiscard]] virtual int64_t retainedImageBytes() const { return 0; }
};

// The simple QPainter path: cell backgrounds, text runs of equal style, the caret.
class PlainTerminalViewDrawer final : public TerminalViewDrawer {
public:
    void draw(QPainter& painter, const TerminalSnapshot& snapshot, const TerminalDrawContext& context) override;
};

} // namespace vorlith
