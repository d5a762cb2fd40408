// The view's drawing surface: the CPU path in its own paint, or GL in a surface widget over the
// whole view (the layer view drawn on a render thread, or the GL widget drawn when it paints).
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/pipeline/CursorBlink.h"
#include "Vorlith/pipeline/RenderLoop.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/GlSurfaceFrameRenderer.h"
#include "Vorlith/view/GlTerminalSurface.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalProgressBarView.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "common/Log.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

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

bool glLayerSurfaceByDefault()
{
    static const bool layer = [] {
        const char* value = std::getenv("VORLITH_GL_LAYER");
        return !(value && std::strcmp(value, "0") == 0);
    }();
    return layer;
}

GlRenderTarget* TerminalView::glRenderTarget() const noexcept
{
    if (glLayerView_)
        return glLayerView_;
    return glSurface_;
}

bool TerminalView::usesRenderLoop() { return renderLoopStorage_.load() != nullptr; }

std::optional<RenderSurfaceError> TerminalView::setUsesGlLayerSurface(bool layer)
{
    if (layer == usesGlLayerSurface_)
        return std::nullopt;
    if (!isGlRendererActive()) {
        usesGlLayerSurface_ = layer;
        return std::nullopt;
    }
    if (const auto error = setGlRenderingEnabled(false))
        return error;
    usesGlLayerSurface_ = layer;
    return setGlRenderingEnabled(true);
}

std::optional<RenderSurfaceError> TerminalView::setGlRenderingEnabled(bool enabled)
{
    if (enabled == isGlRendererActive())
        return std::nullopt;
    if (!enabled) {
        if (!removeGlSurface())
            return RenderSurfaceError::rendererBusy;
        return std::nullopt;
    }
    if (usesGlLayerSurface_) {
        if (const auto error = makeGlLayer())
            return error;
    } else {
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
        // A blink phase change repaints the widget (no terminal row changed).
        QPointer<GlTerminalSurface> weakSurface(surface);
        surface->redrawState->configureCallback([weakSurface] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weakSurface] {
                    if (weakSurface)
                        weakSurface->update();
                },
                Qt::QueuedConnection);
        });
        glCursorBlink_ = std::make_shared<CursorBlinkController>(surface->redrawState, mainQueue_);
        surface->blinkController = glCursorBlink_;
        glSurface_ = surface;
    }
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
    if (glSurface_)
        glSurface_->update();
    if (glLayerView_) {
        startRenderLoopIfSupported();
        glLayerView_->requestDisplay();
    }
    return std::nullopt;
}

std::optional<RenderSurfaceError> TerminalView::makeGlLayer()
{
    auto* layer = new TerminalGlLayerView(this);
    layer->setRenderingScale(std::max(1.0, backingScale()));
    layer->setFrameSize(QSizeF(size()));
    std::string error;
    auto renderer = GlSurfaceFrameRenderer::make(layer->layerSurface(), FontLookup::shared(), &error);
    if (!renderer) {
        delete layer;
        lastSurfaceFailure_ = error;
        return RenderSurfaceError::rendererFailed;
    }
    renderer->redrawState->configureCallback([signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); });
    if (!renderOwner_->attachRenderer(renderer, true)) {
        delete layer;
        return RenderSurfaceError::rendererBusy;
    }
    glCursorBlink_ = std::make_shared<CursorBlinkController>(renderer->redrawState, mainQueue_);
    renderer->setBlinkController(glCursorBlink_);
    layer->onNeedsDisplay = [signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); };
    layer->show();
    layer->lower();
    glLayerView_ = layer;
    glLayerRenderer_ = std::move(renderer);
    return std::nullopt;
}

bool TerminalView::removeGlLayer()
{
    stopRenderLoop();
    if (!renderOwner_->detachRenderer()) {
        startRenderLoopIfSupported(); // the renderer stays bound and keeps drawing
        return false;
    }
    glLayerView_->onNeedsDisplay = {};
    delete std::exchange(glLayerView_, nullptr);
    if (glCursorBlink_)
        glCursorBlink_->stop();
    glLayerRenderer_->setBlinkController(nullptr);
    glCursorBlink_.reset();
    glLayerRenderer_.reset();
    return true;
}

void TerminalView::startRenderLoopIfSupported()
{
    if (!usesGlLayerSurface_ || !glLayerView_ || !glLayerView_->canDrawImmediately())
        return;
    std::weak_ptr<TerminalRenderOwner> owner = renderOwner_;
    QPointer<TerminalView> weak(this);
    auto loop = std::make_shared<RenderLoop>([owner, weak, queue = mainQueue_] {
        const auto strong = owner.lock();
        if (!strong)
            return;
        auto effects = strong->renderFrame();
        if (!effects)
            return;
        queue->post([weak, effects = std::move(*effects)] {
            if (weak)
                weak->applyRenderedFrame(effects);
        });
    });
    const auto previous = renderLoopStorage_.withLock([&](auto& stored) { return std::exchange(stored, loop); });
    if (previous)
        previous->stop();
    loop->start();
}

void TerminalView::stopRenderLoop()
{
    const auto loop = renderLoopStorage_.withLock([](auto& stored) { return std::exchange(stored, nullptr); });
    if (loop)
        loop->stop();
}

bool TerminalView::renderOnRenderLoop(const FrameViewState& viewState)
{
    const auto loop = renderLoopStorage_.load();
    if (!loop || !glLayerRenderer_)
        return false;
    glLayerRenderer_->publishInputs(drawContext(), viewHasFocus());
    renderOwner_->mailbox.state.withLock([&](auto& state) { state.latestViewState = viewState; });
    loop->requestRender();
    return true;
}

void TerminalView::applyRenderedFrame(const MainFrameEffects& effects)
{
    if (uiShutdownState_ != UIShutdownState::active)
        return;
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.renders; });
    applyFrameEffects(effects);
    std::optional<SnapshotCursor> cursor;
    int64_t rows = 0;
    renderOwner_->withSnapshot([&](const TerminalSnapshot& snapshot) {
        cursor = snapshot.cursor;
        rows = snapshot.rowCount;
    });
    updateCaret(cursor, rows);
}

bool TerminalView::removeGlSurface()
{
    if (glLayerView_) {
        if (!removeGlLayer())
            return false;
    } else if (glSurface_) {
        delete std::exchange(glSurface_, nullptr);
        if (glCursorBlink_)
            glCursorBlink_->stop();
        glCursorBlink_.reset();
    } else {
        return true;
    }
    if (caretView_ && !caretFrame_.isEmpty()) {
        caretView_->show();
        caretView_->updateAnimation();
    }
    QWidget::update();
    requestFrame();
    return true;
}

void TerminalView::fallBackToCpuPath(const std::string& error)
{
    if (!isGlRendererActive())
        return;
    corvane::systemLog("Vorlith: GL renderer rebind failed; falling back to the CPU path: " + error);
    lastSurfaceFailure_ = error;
    removeGlSurface();
}

} // namespace vorlith
