#include "Vorlith/view/CoreGraphicsTerminalViewDrawer.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace vorlith {

CoreGraphicsTerminalViewDrawer::CoreGraphicsTerminalViewDrawer(FontLookup& lookup)
    : contextSource_(lookup), renderer_(lookup)
{}

void CoreGraphicsTerminalViewDrawer::draw(QPainter& painter, const TerminalSnapshot& snapshot,
                                          const TerminalDrawContext& context)
{
    const QSizeF viewSize = context.viewSize.isEmpty() ? QSizeF(painter.device()->width(), painter.device()->height())
                                                       : context.viewSize;
    const double scale = painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    const double cellHeight = context.cell.height();
    if (viewSize.isEmpty() || context.cell.isEmpty())
        return;

    const SnapshotRenderContext render = contextSource_.renderContext(snapshot, context);
    if (render.identity != identity_) {
        identity_ = render.identity;
        renderer_.textBuilder.resetContextCaches(render);
        renderer_.renderCache.invalidateColors();
    }

    const QSize pixels(static_cast<int>(std::ceil(viewSize.width() * scale)),
                       static_cast<int>(std::ceil(viewSize.height() * scale)));
    QRectF dirty = painter.hasClipping() ? painter.clipBoundingRect() : QRectF(QPointF(0, 0), viewSize);
    dirty = dirty.intersected(QRectF(QPointF(0, 0), viewSize));
    if (backing_.size() != pixels || backing_.devicePixelRatio() != scale) {
        backing_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        backing_.setDevicePixelRatio(scale);
        dirty = QRectF(QPointF(0, 0), viewSize);
    }
    // Whole rows: a row is always drawn from a clear strip.
    const double top = std::floor(dirty.top() / cellHeight) * cellHeight;
    const double bottom = std::min(viewSize.height(), std::ceil(dirty.bottom() / cellHeight) * cellHeight);
    const QRectF rows(0, top, viewSize.width(), std::max(0.0, bottom - top));
    const QRectF area = rows.united(dirty);

    {
        QPainter image(&backing_);
        CoreGraphicsFrameGeometry geometry;
        geometry.viewSize = viewSize;
        geometry.cellSize = context.cell;
        geometry.dirty = area;
        geometry.scale = scale;
        geometry.fontSmoothing = context.fontSmoothing;
        geometry.antiAliasCustomBlockGlyphs = context.antiAliasCustomBlockGlyphs;
        renderer_.drawSnapshotRows(image, snapshot, render, geometry);
    }

    painter.save();
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, context.background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), backing_);
    if (context.visualBell) {
        QColor flash = context.foreground;
        flash.setAlphaF(0.25f);
        painter.fillRect(area, flash);
    }
    painter.restore();
}

} // namespace vorlith
