/*
 * Draws the view's current snapshot whenever Qt paints the widget. initializeGL builds the
 * renderer on the widget's own context; paintGL renders into the renderer's framebuffer and copies
 * the result to the widget's. The renderer must not outlive its context, so it is dropped when the
 * context is about to go, in the destructor, and at the start of each initialisation.
 */
#include "Vorlith/view/GlTerminalSurface.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/view/GlSurfaceFrameRenderer.h"
#include "Vorlith/view/TerminalView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

namespace vorlith {

namespace {

QSurfaceFormat coreFormat()
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    return format;
}

} // namespace

GlTerminalSurface::GlTerminalSurface(TerminalView* view) : QOpenGLWidget(view), view_(view)
{
    // Has to be set before the widget's context is created, hence in the constructor.
    setFormat(coreFormat());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

GlTerminalSurface::~GlTerminalSurface()
{
    // Freeing GL objects needs their context current, and the base class takes the context away
    // after this body.
    if (renderer_) {
        makeCurrent();
        renderer_.reset();
        doneCurrent();
    }
}

bool GlTerminalSurface::openGlAvailable()
{
    QOpenGLContext context;
    context.setFormat(coreFormat());
    if (!context.create())
        return false;
    // create() may succeed with another version than the one asked for, so the result is checked:
    // 3.3 and 4.1 pass, 3.2 does not.
    const QSurfaceFormat made = context.format();
    return made.majorVersion() > 3 || (made.majorVersion() == 3 && made.minorVersion() >= 3);
}

std::optional<GlDrawableFrame> GlTerminalSurface::nextDrawableFrame()
{
    const double scale = devicePixelRatioF();
    if (width() < 1 || height() < 1)
        return std::nullopt;
    GlDrawableFrame frame;
    frame.framebuffer = defaultFramebufferObject();
    // Bounds stay in points and the drawable size is in pixels: 800 by 600 at scale 1.5 gives 1200
    // by 900.
    frame.geometry = {QRectF(rect()), QSizeF(width() * scale, height() * scale), scale};
    return frame;
}

void GlTerminalSurface::initializeGL()
{
    renderer_.reset();
    // The adopted context keeps this callback, so it watches the widget through a weak pointer and
    // reports false once the widget is gone.
    QPointer<GlTerminalSurface> weak(this);
    auto adopted = GlContext::adopt(
        [weak] {
            if (!weak)
                return false;
            // makeCurrent also binds the widget's framebuffer, so it is called only if the context
            // is not current yet. The comparison after it tells whether the switch worked.
            if (QOpenGLContext::currentContext() != weak->context())
                weak->makeCurrent();
            return QOpenGLContext::currentContext() == weak->context();
        },
        "Qt widget context");
    std::string error;
    renderer_ = GlTerminalRenderer::make(std::move(adopted), FontLookup::shared(), &error);
    if (!renderer_) {
        failed_ = true;
        if (onRendererFailed)
            onRendererFailed(error.empty() ? std::string("The GL renderer could not be made.") : error);
        return;
    }
    renderer_->waitForCompletionAfterCommit = true;
    contextSource_.emplace(FontLookup::shared());
    // Moving to another window replaces the context: the renderer goes with the old one.
    QObject::disconnect(contextGone_);
    // Connected anew at each initialisation, since context() may be a different object by then.
    // The renderer is released here while its context can still be made current.
    contextGone_ = QObject::connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        renderer_.reset();
        doneCurrent();
    });
}

void GlTerminalSurface::paintGL()
{
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    if (!renderer_ || !view_ || !gl) {
        if (gl) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        return;
    }
    const TerminalDrawContext drawContext = view_->drawContextForSurface();
    const double scale = devicePixelRatioF();
    bool drawn = false;
    // The snapshot is used only inside the callback; just the drawn flag leaves it.
    view_->renderOwner().withSnapshot([&](const TerminalSnapshot& snapshot) {
        // contextSource_ is filled right after the renderer is made, so the renderer_ check above
        // covers it as well.
        SnapshotRenderContext context = contextSource_->renderContext(snapshot, drawContext);
        FrameGeometry geometry;
        geometry.viewWidth = width();
        geometry.viewHeight = height();
        geometry.cellWidth = drawContext.cell.width();
        geometry.cellHeight = drawContext.cell.height();
        geometry.renderingScale = scale;
        geometry.cursorHasFocus = view_->viewHasFocus();
        geometry.antiAliasCustomBlockGlyphs = drawContext.antiAliasCustomBlockGlyphs;
        geometry.imageScale = scale;
        geometry.fontSmoothing = drawContext.fontSmoothing;
        geometry.fonts = context.fonts;
        geometry.bufferingMode = view_->glBufferingMode();
        const bool wanted = cursorWantsBlink(snapshot, geometry.cursorHasFocus);
        // The blink wish is passed on before the phase is read for the builder, as in
        // GlSurfaceFrameRenderer::drawFrame.
        if (blinkController)
            CursorBlinkController::frameDrawn(blinkController, wanted);
        else
            redrawState->storeBlinkWanted(wanted);
        renderer_->builder().cursorBlinkOn = redrawState->cursorBlinkOn();
        drawn = renderer_->draw(snapshot, context, geometry);
    });
    // A failed draw is not counted in completedFrames_, and nothing is copied to the widget.
    if (!drawn)
        return;
    ++completedFrames_;
    const int w = renderer_->targetWidth();
    const int h = renderer_->targetHeight();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->targetFramebuffer());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    // Source and destination rectangles are equal, so pixels are copied one to one without
    // scaling.
    gl->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the widget's framebuffer for reading and drawing again, ending the split made for the
    // blit.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

} // namespace vorlith
