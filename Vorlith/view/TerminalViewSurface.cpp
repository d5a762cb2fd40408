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
#include "Vorlith/view/TerminalViewLinks.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "common/Log.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace vorlith {

const char* renderSurfaceErrorText(RenderSurfaceError error) noexcept
{
    switch (error) {
    case RenderSurfaceError::deviceUnavailable: return "No OpenGL device is available.";
    case RenderSurfaceError::rendererBusy: return "The GL renderer did not become idle before teardown.";
    case RenderSurfaceError::rendererFailed: return "The GL renderer could not be made.";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can point out an enumerator added later.
    return "";
}

// The environment is read on the first call and the answer kept, so later changes to the variable
// have no effect. Only the exact text "0" turns the layer off; unset, empty or "false" leave it
// on.
bool glLayerSurfaceByDefault()
{
    static const bool layer = [] {
        const char* value = std::getenv("VORLITH_GL_LAYER");
        return !(value && std::strcmp(value, "0") == 0);
    }();
    return layer;
}

// The surface to draw into, with the layer view ahead of the GL widget. Null while the CPU path
// draws.
GlRenderTarget* TerminalView::glRenderTarget() const noexcept
{
    if (glLayerView_)
        return glLayerView_;
    return glSurface_;
}

bool TerminalView::usesRenderLoop()
{
    // The loaded pointer keeps the loop alive while it is asked, even if another caller swaps it
    // out meanwhile.
    const auto loop = renderLoopStorage_.load();
    return loop && loop->isRunning();
}

// The override comes first, then the ratio of a window that has a native handle, then the view's
// backing scale.
double TerminalView::glRenderingScaleFactor() const
{
    if (glScaleFactorOverride_)
        return *glScaleFactorOverride_;
    // The window's scale as its widgets paint at it.
    if (const QWidget* top = window(); top && top->windowHandle())
        return top->devicePixelRatioF();
    return backingScale();
}

void TerminalView::setGlScaleFactorOverride(std::optional<double> scale)
{
    const std::optional<double> old = std::exchange(glScaleFactorOverride_, scale);
    // The override is stored in any case. Without an active GL renderer there is nothing to
    // resize, and buildGlLayer reads the value when a layer is made.
    if (old == scale || !isGlRendererActive())
        return;
    // Never below 1. A view of 900 by 600 at 1.5 gets a drawable of 1350 by 900, while an override
    // of 0.5 is applied as 1.
    const double applied = std::max(1.0, glRenderingScaleFactor());
    if (GlRenderTarget* target = glRenderTarget()) {
        target->setRenderingScale(applied);
        target->setDrawableSize(QSizeF(width() * applied, height() * applied));
    }
    frameSignal_->post(FrameDriverSignal::dirty);
}

// Switching while GL is active removes the old surface and then makes the other kind. If the old
// one is busy the setting stays as it was; if the new one cannot be made, the new setting stays
// and the CPU path draws.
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
        // Captures a local by reference, so it serves only while this function runs. The handler
        // set further down replaces it before the function returns.
        surface->onRendererFailed = [&failure](const std::string& error) { failure = error; };
        surface->setGeometry(rect());
        surface->show();
        // Placed below its siblings so that the scroller, knob and progress bar stay visible above
        // it.
        surface->lower();
        // A hidden view skips this check; a failure at its first real paint arrives through the
        // queued handler below.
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
        // Falling back deletes the surface, which is why the call is queued. The QPointer covers a
        // view destroyed before the queued call runs.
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
        // The call is queued on the application object, which outlives the surface, and the
        // surface is checked again when it arrives.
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
    // The separate caret widget rests while a GL surface is up; removeGlSurface shows it again.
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
    glBoundWindow_ = window();
    // The new surface holds no picture yet, so the whole screen is marked dirty and not just the
    // rows that change next.
    fullRedraw();
    if (glSurface_)
        glSurface_->update();
    if (glLayerView_) {
        startRenderLoopIfSupported();
        glLayerView_->requestDisplay();
    }
    return std::nullopt;
}

// Makes a layer and its renderer without touching the view's current ones, so a failure leaves
// drawing as it was. On failure it returns null with error filled by the renderer's maker. On
// success the caller must install the layer or delete it.
TerminalGlLayerView* TerminalView::buildGlLayer(QSizeF size, std::shared_ptr<GlSurfaceFrameRenderer>& renderer,
                                                std::string& error)
{
    auto* layer = new TerminalGlLayerView(this);
    layer->setRenderingScale(std::max(1.0, glRenderingScaleFactor()));
    layer->setFrameSize(size);
    renderer = GlSurfaceFrameRenderer::make(layer->layerSurface(), FontLookup::shared(), &error);
    if (!renderer) {
        delete layer;
        return nullptr;
    }
    // Captures the signal instead of the view, so the callback never has to reach into a widget.
    renderer->redrawState->configureCallback([signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); });
    // A context lost for good that cannot be replaced leaves the CPU path drawing.
    QPointer<TerminalView> weak(this);
    // The renderer stores this callback, so a strong pointer to itself would form a cycle and keep
    // it alive for good.
    std::weak_ptr<GlSurfaceFrameRenderer> weakRenderer = renderer;
    renderer->onRendererLost = [weak, weakRenderer, queue = mainQueue_](const std::string& reason) {
        queue->post([weak, weakRenderer, reason] {
            const auto lost = weakRenderer.lock();
            // A report from a renderer that has since been replaced is ignored; only the loss of
            // the current one leads to the fallback.
            if (weak && lost && weak->glLayerRenderer_ == lost)
                weak->fallBackToCpuPath(reason);
        });
    };
    return layer;
}

// Makes a built layer the current one. The caller must have attached the renderer to renderOwner_
// already. The previous layer widget is not deleted here, so a caller replacing one has to keep
// its pointer.
void TerminalView::installGlLayer(TerminalGlLayerView* layer, std::shared_ptr<GlSurfaceFrameRenderer> renderer)
{
    // The old blink controller is stopped and taken off the old renderer before the members are
    // overwritten, as they are the way to reach them.
    if (glCursorBlink_)
        glCursorBlink_->stop();
    if (glLayerRenderer_)
        glLayerRenderer_->setBlinkController(nullptr);
    glCursorBlink_ = std::make_shared<CursorBlinkController>(renderer->redrawState, mainQueue_);
    renderer->setBlinkController(glCursorBlink_);
    layer->onNeedsDisplay = [signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); };
    layer->show();
    layer->lower();
    glLayerView_ = layer;
    glLayerRenderer_ = std::move(renderer);
}

std::optional<RenderSurfaceError> TerminalView::makeGlLayer()
{
    std::shared_ptr<GlSurfaceFrameRenderer> renderer;
    std::string error;
    TerminalGlLayerView* layer = buildGlLayer(QSizeF(size()), renderer, error);
    if (!layer) {
        lastSurfaceFailure_ = error;
        return RenderSurfaceError::rendererFailed;
    }
    // Attaching comes before installing, so a busy owner costs only the new layer and the view's
    // members stay untouched.
    if (!renderOwner_->attachRenderer(renderer, true)) {
        delete layer;
        return RenderSurfaceError::rendererBusy;
    }
    installGlLayer(layer, std::move(renderer));
    return std::nullopt;
}

void TerminalView::rebindRenderSurface(QWidget* window)
{
    if (!isGlRendererActive())
        return;
    std::optional<std::string> failure;
    {
        // The render thread draws nothing while the surface is replaced.
        std::unique_lock<std::mutex> frameLock;
        // The lock is taken only from a running loop; otherwise frameLock stays empty and there is
        // no render thread to hold off.
        if (const auto loop = renderLoopStorage_.load(); loop && loop->isRunning())
            frameLock = loop->holdFrameLock();
        failure = replaceRenderSurface(window);
    }
    // Runs after the frame lock has been released at the end of the scope above, because falling
    // back goes on to stop the loop.
    if (failure)
        fallBackToCpuPath(*failure);
    if (!isGlRendererActive())
        stopRenderLoop();
}

// Text comes back only when a new renderer could not be made, which sends the caller to the CPU
// path. Success, nothing to replace and a busy owner that keeps the old surface all return empty.
std::optional<std::string> TerminalView::replaceRenderSurface(QWidget* window)
{
    if (glSurface_) {
        // The GL widget's context moves with it: Qt makes a new one in the new window and the
        // surface builds a new renderer there (a failure reaches fallBackToCpuPath).
        glBoundWindow_ = window;
        return std::nullopt;
    }
    TerminalGlLayerView* old = glLayerView_;
    if (!old)
        return std::nullopt;
    std::shared_ptr<GlSurfaceFrameRenderer> renderer;
    std::string error;
    TerminalGlLayerView* layer = buildGlLayer(old->bounds(), renderer, error);
    if (!layer)
        return error.empty() ? std::string(renderSurfaceErrorText(RenderSurfaceError::rendererFailed)) : error;
    if (!renderOwner_->attachRenderer(renderer, true)) {
        corvane::systemLog("Vorlith: kept the current GL surface because its renderer is busy");
        delete layer;
        return std::nullopt;
    }
    installGlLayer(layer, std::move(renderer));
    // The new surface shows a frame at once, never an empty one.
    drawGlFrameHoldingLoop();
    layer->requestDisplay();
    // The old layer goes last, once the new one has been given a frame. Its callback is cleared
    // first so its destruction cannot ask for another.
    old->onNeedsDisplay = {};
    delete old;
    glBoundWindow_ = window;
    return std::nullopt;
}

// Draws a layer frame on the calling thread. The frame lock keeps a running render loop from
// drawing at the same time.
void TerminalView::drawGlFrameNow()
{
    if (!isGlRendererActive() || !renderOwner_->renderer())
        return;
    std::unique_lock<std::mutex> frameLock;
    if (const auto loop = renderLoopStorage_.load(); loop && loop->isRunning())
        frameLock = loop->holdFrameLock();
    drawGlFrameHoldingLoop();
}

// For callers that already hold the frame lock or have no running loop. replaceRenderSurface uses
// it because drawGlFrameNow would try to lock a std::mutex its own thread may hold.
void TerminalView::drawGlFrameHoldingLoop()
{
    if (!terminal_ || !glLayerRenderer_)
        return;
    // A link preview left over from when hyperlinks were enabled is removed before the view state
    // is captured.
    if (links_ && links_->urlPreview() && !enableOsc8Hyperlinks())
        links_->removePreviewUrl();
    const FrameViewState viewState = captureFrameViewState();
    // Published ahead of the refresh and the draw so that both work with the current context,
    // focus and buffering mode.
    glLayerRenderer_->publishInputs(drawContext(), viewHasFocus(), glBufferingMode_);
    if (!renderOwner_->refreshForExternalDraw(viewState))
        return;
    renderOwner_->drawPreparedFrameNow();
    renderOwner_->clearPreparedSnapshot();
}

// Stops the loop before detaching the renderer. If the owner will not let go, the loop is started
// again and false is returned with the layer still in place.
bool TerminalView::removeGlLayer()
{
    stopRenderLoop();
    if (!renderOwner_->detachRenderer()) {
        startRenderLoopIfSupported(); // the renderer stays bound and keeps drawing
        return false;
    }
    glLayerView_->onNeedsDisplay = {};
    delete std::exchange(glLayerView_, nullptr);
    glBoundWindow_ = nullptr;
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
    // The loop's closure holds the owner and the view weakly, so a running loop keeps neither
    // alive. The frame is made on the render thread and its effects are posted to the main queue,
    // where the view is checked again.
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
    // The previous loop is stopped before the new one starts, so two loops do not draw through the
    // same owner.
    if (previous)
        previous->stop();
    loop->start();
}

void TerminalView::stopRenderLoop()
{
    // Taken out under the storage lock but stopped after it is released, so others reading the
    // pointer do not wait for the stop.
    const auto loop = renderLoopStorage_.withLock([](auto& stored) { return std::exchange(stored, nullptr); });
    if (loop)
        loop->stop();
}

// Hands the frame to the render thread; false means nothing was scheduled. The inputs and view
// state are stored before requestRender, so the frame it triggers can see them.
bool TerminalView::renderOnRenderLoop(const FrameViewState& viewState)
{
    const auto loop = renderLoopStorage_.load();
    if (!loop || !loop->isRunning() || !glLayerRenderer_)
        return false;
    glLayerRenderer_->publishInputs(drawContext(), viewHasFocus(), glBufferingMode_);
    renderOwner_->mailbox.state.withLock([&](auto& state) { state.latestViewState = viewState; });
    loop->requestRender();
    return true;
}

void TerminalView::applyRenderedFrame(const MainFrameEffects& effects)
{
    // The effects were queued by the render thread and may arrive once shutdown has begun.
    if (uiShutdownState_ != UIShutdownState::active)
        return;
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.renders; });
    applyFrameEffects(effects);
    std::optional<SnapshotCursor> cursor;
    int64_t rows = 0;
    // Only the cursor and row count are copied out, and the caret is updated after the snapshot
    // has been let go.
    renderOwner_->withSnapshot([&](const TerminalSnapshot& snapshot) {
        cursor = snapshot.cursor;
        rows = snapshot.rowCount;
    });
    updateCaret(cursor, rows);
}

// Returns to the CPU path. True also when there was no surface; false only when a layer's renderer
// is still busy, in which case GL keeps drawing.
bool TerminalView::removeGlSurface()
{
    if (glLayerView_) {
        if (!removeGlLayer())
            return false;
    } else if (glSurface_) {
        delete std::exchange(glSurface_, nullptr);
        glBoundWindow_ = nullptr;
        if (glCursorBlink_)
            glCursorBlink_->stop();
        glCursorBlink_.reset();
    } else {
        return true;
    }
    // The caret widget comes back only if it has a frame to stand in.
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
    // Recorded before the removal, so the reason is kept even when the busy renderer cannot be
    // removed.
    lastSurfaceFailure_ = error;
    if (removeGlSurface())
        corvane::systemLog("Vorlith: GL renderer rebind failed; falling back to the CPU path: " + error);
    else
        corvane::systemLog("Vorlith: could not replace or remove the busy GL renderer: " + error);
}

} // namespace vorlith
