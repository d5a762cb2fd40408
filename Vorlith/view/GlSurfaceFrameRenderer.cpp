/*
 * Draws the prepared snapshot on the render thread and hands the finished pixels to the surface's
 * frame. The main thread's drawing state arrives through publishInputs; draw takes one copy of it,
 * so a frame never mixes two published states. draw admits one frame at a time and leaves the
 * rendering, cursor blink and readback to drawFrame. A lost context is replaced and the same frame
 * tried once more; if that fails too, lost_ stops later frames.
 */
#include "Vorlith/view/GlSurfaceFrameRenderer.h"

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "common/Log.h"

#include <cstring>

namespace vorlith {

bool cursorWantsBlink(const TerminalSnapshot& snapshot, bool cursorHasFocus)
{
    const CursorStyle style = snapshot.cursorStyle;
    const bool blinkingStyle = style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline
                               || style == CursorStyle::blinkBar;
    return blinkingStyle && snapshot.cursor && !snapshot.cursor->hidden && cursorHasFocus;
}

std::shared_ptr<GlSurfaceFrameRenderer> GlSurfaceFrameRenderer::make(std::shared_ptr<GlRenderSurface> surface,
                                                                     FontLookup& lookup, std::string* error)
{
    auto renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(error), lookup, error);
    if (!renderer)
        return nullptr;
    return std::make_shared<GlSurfaceFrameRenderer>(std::move(surface), std::move(renderer), lookup);
}

GlSurfaceFrameRenderer::GlSurfaceFrameRenderer(std::shared_ptr<GlRenderSurface> surface,
                                               std::unique_ptr<GlTerminalRenderer> renderer, FontLookup& lookup)
    : surface_(std::move(surface)), renderer_(std::move(renderer)), lookup_(lookup), fontSource_(lookup),
      contextSource_(lookup)
{
    configureRenderer();
}

void GlSurfaceFrameRenderer::configureRenderer()
{
    // Each frame is read back at once, so it is finished before the next is admitted.
    renderer_->waitForCompletionAfterCommit = true;
    // The callback runs for a frame the renderer could not draw: it counts the skip and asks for
    // another frame. It holds a plain this, and the renderer that keeps it is owned by this
    // object.
    renderer_->redrawCallback = [this, state = redrawState] {
        ++skippedFrames_;
        state->requestRedraw();
    };
}

bool GlSurfaceFrameRenderer::remakeRenderer()
{
    std::string error;
    // Held in a local until it is known to work: on failure renderer_ still points to the old
    // renderer, which completedRenderCount goes on reading.
    auto renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), lookup_, &error);
    if (!renderer) {
        lost_ = true;
        if (onRendererLost)
            onRendererLost("the GL context was lost and a new one could not be made: " + error);
        return false;
    }
    renderer_ = std::move(renderer);
    // The completion flag and the redraw callback belong to the renderer object, so a new one
    // needs them set again.
    configureRenderer();
    ++rendererRemakes_;
    corvane::systemLog("Vorlith: the GL context was lost; drawing with a new context");
    return true;
}

// Defined here because the header only forward-declares GlTerminalRenderer, and its unique_ptr
// needs the complete type to delete it.
GlSurfaceFrameRenderer::~GlSurfaceFrameRenderer() = default;

void GlSurfaceFrameRenderer::publishInputs(const TerminalDrawContext& context, bool cursorHasFocus,
                                           MetalBufferingMode bufferingMode)
{
    // Fonts are resolved on the main thread with fontSource_, apart from the contextSource_ that
    // drawFrame uses. The value is built before the lock is taken, which then covers just the
    // move.
    Inputs inputs{context, fontSource_.engineFonts(context.fonts), cursorHasFocus, bufferingMode};
    inputs_.withLock([&](std::optional<Inputs>& value) { value = std::move(inputs); });
}

void GlSurfaceFrameRenderer::setBlinkController(std::shared_ptr<CursorBlinkController> controller)
{
    blink_.withLock([&](auto& value) { value = std::move(controller); });
}

void GlSurfaceFrameRenderer::setPreparedSnapshot(std::shared_ptr<const TerminalSnapshot> snapshot)
{
    snapshot_ = std::move(snapshot);
}

int64_t GlSurfaceFrameRenderer::completedRenderCount() { return renderer_->completedRenderCount(); }

void GlSurfaceFrameRenderer::draw()
{
    if (!snapshot_)
        return;
    // Never waits: while another frame holds the semaphore, this one is only noted as owed.
    if (!frameSemaphore.try_acquire()) {
        redrawState->markRedrawOwed();
        return;
    }
    // Gives the semaphore back on every return below. It is declared after the acquire, so the
    // refused path above releases nothing.
    struct Release {
        std::binary_semaphore& semaphore;
        ~Release() { semaphore.release(); }
    } release{frameSemaphore};

    if (lost_)
        return;
    const std::optional<Inputs> inputs = inputs_.load();
    std::optional<GlDrawableFrame> frame = surface_->nextDrawableFrame();
    if (!inputs || !frame)
        return; // no area yet, or the view has not described its drawing yet
    // Ends here when the frame was drawn, or when it failed with the context still alive. Only a
    // lost context goes on to the replacement.
    if (drawFrame(*frame, *inputs) || !renderer_->contextLost())
        return;
    // A driver reset: the old context never comes back. One new context per frame; a second
    // loss in a row gives up.
    if (!remakeRenderer())
        return;
    // Reuses the frame already taken from the surface. drawFrame returns false only before it
    // calls present, so the repeat cannot show the frame twice.
    if (!drawFrame(*frame, *inputs) && renderer_->contextLost()) {
        lost_ = true;
        if (onRendererLost)
            onRendererLost("the GL context was lost again at once");
    }
}

bool GlSurfaceFrameRenderer::drawFrame(GlDrawableFrame& frame, const Inputs& inputs)
{
    const TerminalSnapshot& snapshot = *snapshot_;
    const SnapshotRenderContext context = contextSource_.renderContext(snapshot, inputs.context, inputs.fonts);
    FrameGeometry geometry;
    geometry.viewWidth = frame.geometry.bounds.width();
    geometry.viewHeight = frame.geometry.bounds.height();
    geometry.cellWidth = inputs.context.cell.width();
    geometry.cellHeight = inputs.context.cell.height();
    geometry.renderingScale = frame.geometry.contentsScale;
    geometry.imageScale = frame.geometry.contentsScale;
    geometry.cursorHasFocus = inputs.cursorHasFocus;
    geometry.antiAliasCustomBlockGlyphs = inputs.context.antiAliasCustomBlockGlyphs;
    geometry.fontSmoothing = inputs.context.fontSmoothing;
    geometry.fonts = context.fonts;

    const bool wanted = cursorWantsBlink(snapshot, inputs.cursorHasFocus);
    // A controller is told whether this frame wants blinking; without one the wish goes straight
    // to the redraw state. Either way this comes before the blink phase is read for the builder.
    if (const auto controller = blink_.load())
        CursorBlinkController::frameDrawn(controller, wanted);
    else
        redrawState->storeBlinkWanted(wanted);
    renderer_->builder().cursorBlinkOn = redrawState->cursorBlinkOn();

    geometry.bufferingMode = inputs.bufferingMode;
    if (!renderer_->draw(snapshot, context, geometry))
        return false;
    // Without a present function nobody takes the pixels, so the readback is skipped.
    if (!frame.present)
        return true;
    const int width = renderer_->targetWidth();
    const int height = renderer_->targetHeight();
    const std::vector<uint8_t> pixels = renderer_->readPixels();
    // Four bytes per pixel: 800 by 600 must give 1,920,000 bytes. Any other size counts as a
    // failed frame, and the copies below rely on the exact size.
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        redrawState->requestRedraw(); // lost before it could be read back
        return false;
    }
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    const auto row = static_cast<size_t>(width) * 4;
    // The source rows are packed. One copy will do if the image's rows are too; otherwise each row
    // is copied to its own start.
    if (static_cast<size_t>(image.bytesPerLine()) == row)
        std::memcpy(image.bits(), pixels.data(), pixels.size());
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), &pixels[static_cast<size_t>(y) * row], row);
    frame.present(std::move(image));
    return true;
}

} // namespace vorlith
