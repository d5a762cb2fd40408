#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace vorlith {

// Bounds (points), drawable size (pixels) and scale of a surface, as one frame sees them.
struct GlSurfaceGeometry {
    QRectF bounds;
    QSizeF drawableSize;
    double contentsScale = 1;
    friend bool operator==(const GlSurfaceGeometry&, const GlSurfaceGeometry&) = default;
};

// One frame's target. framebuffer is where the renderer's frame goes (0: nowhere, hand the
// pixels to present instead); present shows a finished frame, top row first.
struct GlDrawableFrame {
    uint32_t framebuffer = 0;
    std::function<void(QImage)> present;
    GlSurfaceGeometry geometry;
};

// The render thread's source of frames: usable without touching the surface's widget.
class GlRenderSurface {
public:
    virtual ~GlRenderSurface() = default;
    // None when there is nothing to draw into (no area yet).
    [[nodiscard]] virtual std::optional<GlDrawableFrame> nextDrawableFrame() = 0;
};

// A drawing surface of the terminal view: the GL widget that draws when Qt asks it to paint,
// or the layer view whose frames the render thread draws whenever one is ready.
class GlRenderTarget {
public:
    virtual ~GlRenderTarget() = default;
    [[nodiscard]] virtual QWidget* widget() = 0;
    virtual void setDrawableSize(QSizeF pixels) = 0;
    virtual void setRenderingScale(double scale) = 0;
    // Null for a surface that is only drawn from its own paint.
    [[nodiscard]] virtual GlRenderSurface* renderSurface() = 0;
    [[nodiscard]] virtual std::optional<GlDrawableFrame> nextDrawableFrame() = 0;
    // True: the render thread draws frames itself; false: frames are drawn when the widget paints.
    [[nodiscard]] virtual bool canDrawImmediately() const = 0;
    virtual void requestDisplay() = 0;
};

} // namespace vorlith
