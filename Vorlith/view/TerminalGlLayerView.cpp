/*
 * Passes finished images from a render thread to a widget on the main thread. The view publishes
 * its geometry to a shared surface; the render thread takes a frame from it, draws, and calls the
 * frame's present function, which stores the image and queues a repaint that shows the newest one.
 * Geometry and image sit behind separate locks, so the two threads never wait for a whole frame. A
 * change of size or scale is published first and then asks for a new frame through onNeedsDisplay.
 */
#include "Vorlith/view/TerminalGlLayerView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <cmath>

namespace vorlith {

std::optional<GlDrawableFrame> TerminalGlLayerRenderSurface::nextDrawableFrame()
{
    const GlSurfaceGeometry geometry = published_.load();
    // Written as a negated test so that a NaN size is refused as well as zero.
    if (!(geometry.drawableSize.width() > 0 && geometry.drawableSize.height() > 0))
        return std::nullopt;
    // The frame holds the surface weakly: an image finished after the surface is gone is dropped.
    std::weak_ptr<TerminalGlLayerRenderSurface> weak = weak_from_this();
    GlDrawableFrame frame;
    frame.geometry = geometry;
    // The scale travels with the frame, because newer geometry may be published while this one is
    // drawn.
    frame.present = [weak, scale = geometry.contentsScale](QImage image) {
        if (const auto self = weak.lock())
            self->present(std::move(image), scale);
    };
    return frame;
}

void TerminalGlLayerRenderSurface::publish(const GlSurfaceGeometry& geometry)
{
    published_.withLock([&](GlSurfaceGeometry& value) { value = geometry; });
}

QImage TerminalGlLayerRenderSurface::frontImage()
{
    return front_.withLock([](Front& front) { return front.image; });
}

int64_t TerminalGlLayerRenderSurface::presentedFrames()
{
    return front_.withLock([](Front& front) { return front.count; });
}

void TerminalGlLayerRenderSurface::present(QImage image, double scale)
{
    // An image 1600 pixels wide at scale 2 is then drawn 800 points wide.
    image.setDevicePixelRatio(scale > 0 ? scale : 1);
    front_.withLock([&](Front& front) {
        front.image = std::move(image);
        ++front.count;
    });
    // Called after the lock is released, so a callback can read frontImage().
    onPresented.invoke();
}

TerminalGlLayerView::TerminalGlLayerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    surface_ = std::make_shared<TerminalGlLayerRenderSurface>(
        GlSurfaceGeometry{QRectF(QPointF(0, 0), bounds_), drawableSize_, contentsScale_});
    // Frames arrive on the render thread; the widget repaints on its own.
    QPointer<TerminalGlLayerView> weak(this);
    surface_->onPresented.set([weak] {
        // The call is aimed at the application object because the view may be gone by now; the
        // weak pointer is tested on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (weak)
                    weak->update();
            },
            Qt::QueuedConnection);
    });
    updateDrawableSize();
}

// Other holders can keep the surface alive longer than the view.
TerminalGlLayerView::~TerminalGlLayerView() { surface_->onPresented.set({}); }

void TerminalGlLayerView::setFrameSize(QSizeF size)
{
    // Set before the resize, since resizeEvent compares the new size with bounds_ to recognise
    // this call.
    bounds_ = size;
    QWidget::resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    updateDrawableSize();
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void TerminalGlLayerView::applyContentsScale(double scale)
{
    if (!(scale > 0) || scale == contentsScale_)
        return;
    contentsScale_ = scale;
    updateDrawableSize();
}

void TerminalGlLayerView::setDrawableSize(QSizeF pixels)
{
    if (pixels.width() > 0 && pixels.height() > 0 && pixels != drawableSize_)
        drawableSize_ = pixels;
    publishGeometry();
}

void TerminalGlLayerView::backingPropertiesChanged()
{
    if (window()->windowHandle())
        applyContentsScale(devicePixelRatioF());
    else
        updateDrawableSize();
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void TerminalGlLayerView::requestDisplay()
{
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void TerminalGlLayerView::updateDrawableSize()
{
    const double s = contentsScale_;
    // Bounds of 100.5 by 40 at scale 2 give 201 by 80 pixels. An empty size keeps the last
    // drawable size.
    const QSizeF size(bounds_.width() * s, bounds_.height() * s);
    if (s > 0 && size.width() > 0 && size.height() > 0 && size != drawableSize_)
        drawableSize_ = size;
    publishGeometry();
}

void TerminalGlLayerView::publishGeometry()
{
    surface_->publish(GlSurfaceGeometry{QRectF(QPointF(0, 0), bounds_), drawableSize_, contentsScale_});
}

void TerminalGlLayerView::paintEvent(QPaintEvent* event)
{
    const QImage image = surface_->frontImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Source replaces the pixels, alpha included, instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), image);
}

void TerminalGlLayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize whole(static_cast<int>(std::ceil(bounds_.width())), static_cast<int>(std::ceil(bounds_.height())));
    if (event->size() == whole)
        return; // setFrameSize already took it
    bounds_ = QSizeF(event->size());
    updateDrawableSize();
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void TerminalGlLayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWindow* handle = window()->windowHandle();
    // Showing the view again in the same window must not add a second connection.
    if (!handle || handle == observedWindow_)
        return;
    observedWindow_ = handle;
    QObject::connect(handle, &QWindow::screenChanged, this, [this] { backingPropertiesChanged(); });
}

} // namespace vorlith
