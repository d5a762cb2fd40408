#pragma once

#include "Vorlith/pipeline/CursorBlink.h"
#include "Vorlith/view/GlRenderTarget.h"
#include "Vorlith/view/ViewRenderContextSource.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorlith {

class GlTerminalRenderer;
class TerminalView;

// The GL drawing surface of a terminal view: an OpenGL 3.3 core widget over the whole view whose
// context the GL renderer draws in. Each paint draws the view's current snapshot into the
// renderer's framebuffer and blits it to the widget. Mouse events pass through to the view.
class GlTerminalSurface final : public QOpenGLWidget, public GlRenderTarget {
public:
    explicit GlTerminalSurface(TerminalView* view);
    ~GlTerminalSurface() override;

    // Called once when the renderer cannot be made in the widget's context, with the reason.
    std::function<void(const std::string&)> onRendererFailed;

    [[nodiscard]] GlTerminalRenderer* renderer() const noexcept { return renderer_.get(); }
    [[nodiscard]] int64_t completedFrames() const noexcept { return completedFrames_; }
    // The cursor's blink phase for these frames; the view installs the timer and the redraw.
    const std::shared_ptr<RedrawState> redrawState = std::make_shared<RedrawState>();
    std::shared_ptr<CursorBlinkController> blinkController;
    // Whether this process can make OpenGL 3.3 core contexts for widgets at all.
    [[nodiscard]] static bool openGlAvailable();

    // GlRenderTarget: the widget's framebuffer follows its size and its screen's scale.
    [[nodiscard]] QWidget* widget() override { return this; }
    void setDrawableSize(QSizeF) override {}
    void setRenderingScale(double) override {}
    [[nodiscard]] GlRenderSurface* renderSurface() override { return nullptr; }
    [[nodiscard]] std::optional<GlDrawableFrame> nextDrawableFrame() override;
    [[nodiscard]] bool canDrawImmediately() const override { return false; }
    void requestDisplay() override { update(); }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QPointer<TerminalView> view_;
    std::unique_ptr<GlTerminalRenderer> renderer_;
    std::optional<ViewRenderContextSource> contextSource_;
    bool failed_ = false;
    QMetaObject::Connection contextGone_;
    int64_t completedFrames_ = 0;
};

} // namespace vorlith
