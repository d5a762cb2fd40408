// The view's drawing surface: the CPU path in its own paint, or the GL renderer in a surface
// widget over the whole view.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/GlTerminalSurface.h"
#include "Vorlith/view/TerminalProgressBarView.h"
#include "common/Log.h"

namespace vorlith {

const char* renderSurfaceErrorText(RenderSurfaceError error) noexcept
{
    switch (error) {
    case RenderSurfaceError::deviceUnavailable: return "No OpenGL device is available.";
    case RenderSurfaceError::rendererBusy: return "The GL renderer did not become idle before teardown.";
    case RenderSurfaceError::rendererFailed: return "The GL renderer could not be made.";
    }
    return "";
}

std::optional<RenderSurfaceError> TerminalView::setGlRenderingEnabled(bool enabled)
{
    if (enabled == isGlRendererActive())
        return std::nullopt;
    if (!enabled) {
        removeGlSurface();
        return std::nullopt;
    }
    if (!GlTerminalSurface::openGlAvailable())
        return RenderSurfaceError::deviceUnavailable;
    auto* surface = new GlTerminalSurface(this);
    std::string failure;
    surface->onRendererFailed = [&failure](const std::string& error) { failure = error; };
    surface->setGeometry(rect());
    surface->show();
    surface->lower();
    if (isVisible()) {
        // Makes the context and the renderer now, so a failure is reported here.
        (void)surface->grabFramebuffer();
        if (!failure.empty() || !surface->renderer()) {
            delete surface;
            lastSurfaceFailure_ = failure;
            return RenderSurfaceError::rendererFailed;
        }
    }
    QPointer<TerminalView> weak(this);
    surface->onRendererFailed = [weak](const std::string& error) {
        // Not from inside the surface's own initialisation.
        QMetaObject::invokeMethod(
            weak,
            [weak, error] {
                if (weak)
                    weak->fallBackToCpuPath(error);
            },
            Qt::QueuedConnection);
    };
    glSurface_ = surface;
    if (caretView_) {
        caretView_->stopAnimations();
        caretView_->hide();
    }
    if (scroller_)
        scroller_->raise();
    if (overlayIndicator_)
        overlayIndicator_->raise();
    if (progressBar_)
        progressBar_->raise();
    fullRedraw();
    glSurface_->update();
    return std::nullopt;
}

void TerminalView::removeGlSurface()
{
    if (!glSurface_)
        return;
    delete std::exchange(glSurface_, nullptr);
    if (caretView_ && !caretFrame_.isEmpty()) {
        caretView_->show();
        caretView_->updateAnimation();
    }
    QWidget::update();
    requestFrame();
}

void TerminalView::fallBackToCpuPath(const std::string& error)
{
    if (!glSurface_)
        return;
    corvane::systemLog("Vorlith: GL renderer rebind failed; falling back to the CPU path: " + error);
    lastSurfaceFailure_ = error;
    removeGlSurface();
}

} // namespace vorlith
