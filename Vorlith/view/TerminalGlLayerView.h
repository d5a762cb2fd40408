#pragma once

#include "Vorlith/view/GlRenderTarget.h"
#include "common/Locked.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace vorlith {

// What the render thread draws into for a layer view: the geometry the main thread published
// last, and the frame it presented last. Shared by the view and the render thread.
class TerminalGlLayerRenderSurface final : public GlRenderSurface,
                                           public std::enable_shared_from_this<TerminalGlLayerRenderSurface> {
public:
    explicit TerminalGlLayerRenderSurface(GlSurfaceGeometry geometry) : published_(geometry) {}

    // Any thread: none while the published drawable size is empty.
    [[nodiscard]] std::optional<GlDrawableFrame> nextDrawableFrame() override;
    void publish(const GlSurfaceGeometry& geometry);
    [[nodiscard]] GlSurfaceGeometry geometry() { return published_.load(); }

    // The last presented frame (null before the first) and how many were presented.
    [[nodiscard]] QImage frontImage();
    [[nodiscard]] int64_t presentedFrames();
    // Runs on the presenting thread after each presented frame.
    corvane::LockedVoidCallback onPresented;

private:
    struct Front {
        QImage image;
        int64_t count = 0;
    };
    void present(QImage image, double scale);

    corvane::Locked<GlSurfaceGeometry> published_;
    corvane::Locked<Front> front_;
};

// The default GL surface of the terminal view: a plain widget that shows the frames the render
// thread presents to its render surface. Main thread only.
class TerminalGlLayerView final : public QWidget, public GlRenderTarget {
public:
    explicit TerminalGlLayerView(QWidget* parent);
    ~TerminalGlLayerView() override;

    // Set by the view to ask for a frame; called when the surface needs a new one.
    std::function<void()> onNeedsDisplay;

    // Sizes in points may be fractional here (a widget's own size is whole).
    void setFrameSize(QSizeF size);
    // x > 0 and different from the current scale: takes it and sizes the drawable to match.
    void applyContentsScale(double scale);
    // Both positive and different: the drawable takes this size in pixels.
    void setDrawableSize(QSizeF pixels) override;
    // The window moved to a screen of another scale.
    void backingPropertiesChanged();

    [[nodiscard]] double contentsScale() const noexcept { return contentsScale_; }
    [[nodiscard]] QSizeF drawableSize() const noexcept { return drawableSize_; }
    [[nodiscard]] QSizeF bounds() const noexcept { return bounds_; }
    [[nodiscard]] const std::shared_ptr<TerminalGlLayerRenderSurface>& layerSurface() const noexcept
    {
        return surface_;
    }

    // GlRenderTarget
    [[nodiscard]] QWidget* widget() override { return this; }
    void setRenderingScale(double scale) override { applyContentsScale(scale); }
    [[nodiscard]] GlRenderSurface* renderSurface() override { return surface_.get(); }
    [[nodiscard]] std::optional<GlDrawableFrame> nextDrawableFrame() override { return surface_->nextDrawableFrame(); }
    [[nodiscard]] bool canDrawImmediately() const override { return true; }
    void requestDisplay() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateDrawableSize();
    void publishGeometry();

    QSizeF bounds_;
    double contentsScale_ = 1;
    QSizeF drawableSize_;
    std::shared_ptr<TerminalGlLayerRenderSurface> surface_;
    QPointer<QWindow> observedWindow_;
};

} // namespace vorlith
