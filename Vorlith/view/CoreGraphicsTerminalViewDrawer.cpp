/*
 * Draws terminal snapshots into a retained image and composites that image over the background.
 * Each draw widens the dirty area to whole rows, renders them into backing_, then paints
 * background, image and bell flash through the caller's painter. drawnTop_ and drawnBottom_ bound
 * the pixel rows that may hold drawn content; after a small paint the pages outside it are handed
 * back to the system.
 */
#include "Vorlith/view/CoreGraphicsTerminalViewDrawer.h"

#include <QPainter>
#include <QPaintDevice>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace vorlith {

namespace {

struct Mapping {
    void* address = nullptr;
    size_t bytes = 0;
};

// QImage calls this when the last image sharing the pixels goes away, so the mapping and its
// record are freed together, once.
void unmap(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// An image over an anonymous mapping, whose pages can be given back row by row; a null image
// when the mapping fails.
QImage mappedImage(QSize pixels)
{
    // Four bytes per pixel without padding: 100 by 50 pixels take 400 bytes a line and 20,000 in
    // all.
    const auto bytesPerLine = static_cast<qsizetype>(pixels.width()) * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(pixels.height());
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    return QImage(static_cast<uchar*>(address), pixels.width(), pixels.height(), bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied, unmap, new Mapping{address, bytes});
}

} // namespace

CoreGraphicsTerminalViewDrawer::CoreGraphicsTerminalViewDrawer(FontLookup& lookup)
    : lookup_(lookup), contextSource_(lookup)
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
    if (!renderer_) {
        renderer_ = std::make_unique<CoreGraphicsRenderer>(lookup_);
        identity_ = 0;
    }
    // The renderer's caches were filled for an earlier render context, so a new identity must
    // clear them before any row is drawn.
    if (render.identity != identity_) {
        identity_ = render.identity;
        renderer_->textBuilder.resetContextCaches(render);
        renderer_->renderCache.invalidateColors();
    }

    // Rounding up keeps the fractional edge: a width of 100.5 at scale 1.5 is 150.75 and gets 151
    // pixels.
    const QSize pixels(static_cast<int>(std::ceil(viewSize.width() * scale)),
                       static_cast<int>(std::ceil(viewSize.height() * scale)));
    QRectF dirty = painter.hasClipping() ? painter.clipBoundingRect() : QRectF(QPointF(0, 0), viewSize);
    dirty = dirty.intersected(QRectF(QPointF(0, 0), viewSize));
    // A new image holds none of the earlier rows, so the whole view becomes dirty and the drawn
    // range starts empty.
    if (backing_.size() != pixels || backing_.devicePixelRatio() != scale) {
        backing_ = mappedImage(pixels);
        // constBits does not detach the image, so this address can later show whether backing_
        // still uses the mapping.
        mappedPixels_ = backing_.constBits(); // null when the mapping failed
        if (!mappedPixels_)
            backing_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        backing_.setDevicePixelRatio(scale);
        dirty = QRectF(QPointF(0, 0), viewSize);
        drawnTop_ = drawnBottom_ = 0;
    }
    // Whole rows: a row is always drawn from a clear strip.
    const double top = std::floor(dirty.top() / cellHeight) * cellHeight;
    // With 20-unit rows, a dirty span from 25 to 47 grows to 20 to 60. A partial last row ends at
    // the view's edge.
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
        renderer_->drawSnapshotRows(image, snapshot, render, geometry);
    }

    painter.save();
    // Replaces the caller's clip, since the whole rows can reach beyond it; restore brings the old
    // clip back.
    painter.setClipRect(area);
    // An opaque background replaces the last frame; a translucent one blends over the view's
    // surroundings, which are painted afresh beneath it.
    if (context.background.alpha() == 255)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, context.background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), backing_);
    if (context.visualBell) {
        // The flash tints only the rows of this paint, so covering or clearing the entire view
        // takes a full repaint.
        QColor flash = context.foreground;
        flash.setAlphaF(0.25f);
        painter.fillRect(area, flash);
    }
    painter.restore();

    // Rounds outward, so a pixel row touched only in part counts as drawn.
    const int firstPixelRow = std::clamp(static_cast<int>(std::floor(area.top() * scale)), 0, pixels.height());
    const int endPixelRow = std::clamp(static_cast<int>(std::ceil(area.bottom() * scale)), firstPixelRow,
                                       pixels.height());
    // Equal bounds mean nothing is held yet; otherwise the range grows to cover both. In an
    // 800-row image holding 0 to 400, painting 600 to 640 gives 0 to 640, and as 40 rows are under
    // half the height, the rest is released.
    if (drawnTop_ == drawnBottom_) {
        drawnTop_ = firstPixelRow;
        drawnBottom_ = endPixelRow;
    } else {
        drawnTop_ = std::min(drawnTop_, firstPixelRow);
        drawnBottom_ = std::max(drawnBottom_, endPixelRow);
    }
    // A paint of a few rows: the others stay in the window's backing store only.
    if ((endPixelRow - firstPixelRow) * 2 < pixels.height() && drawnBottom_ - drawnTop_ > endPixelRow - firstPixelRow)
        releaseRowsOutside(firstPixelRow, endPixelRow);
}

// Released pages lose their content, so those rows must be redrawn before they are shown again.
// draw ensures this by compositing only the area it has just rendered.
void CoreGraphicsTerminalViewDrawer::releaseRowsOutside(int top, int bottom)
{
    // The image's own pixels still (a copy would have left them behind).
    if (mappedPixels_ && backing_.constBits() == mappedPixels_) {
        const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const auto line = static_cast<size_t>(backing_.bytesPerLine());
        auto* const start = const_cast<uchar*>(mappedPixels_);
        const size_t end = line * static_cast<size_t>(backing_.height());
        // Whole pages only, none that holds a kept row.
        const auto release = [&](size_t from, size_t to) {
            // Start rounds up and end rounds down. With 4096-byte pages and 4000-byte lines,
            // keeping rows 10 to 12 ends the upper release at 36864, below byte 40000, and starts
            // the lower one at 49152, above 48000.
            from = std::min(end, (from + page - 1) / page * page);
            to = std::min(end, to / page * page);
            if (to > from)
                ::madvise(start + from, to - from, MADV_DONTNEED);
        };
        // The outer edges are widened to page bounds instead, so that pages shared with rows
        // outside the drawn range go too; only the edges next to kept rows shrink.
        release(static_cast<size_t>(drawnTop_) * line / page * page, static_cast<size_t>(top) * line);
        release(static_cast<size_t>(bottom) * line, static_cast<size_t>(drawnBottom_) * line + page - 1);
    }
    drawnTop_ = top;
    drawnBottom_ = bottom;
}

// Frees the image and the renderer with its caches. The next draw builds both again and renders
// the whole view.
void CoreGraphicsTerminalViewDrawer::releaseRetainedImages()
{
    backing_ = QImage();
    drawnTop_ = drawnBottom_ = 0;
    renderer_.reset();
}

int64_t CoreGraphicsTerminalViewDrawer::retainedImageBytes() const
{
    // Counts the drawn range and not the full image: 40 rows of 3200 bytes give 128,000.
    return backing_.isNull() ? 0 : static_cast<int64_t>(backing_.bytesPerLine()) * (drawnBottom_ - drawnTop_);
}

} // namespace vorlith
