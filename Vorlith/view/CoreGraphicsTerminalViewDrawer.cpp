#include "Vorlith/view/CoreGraphicsTerminalViewDrawer.h"

#include "Vorlith/render/fonts/FontLookup.h"

#include <QFontInfo>
#include <QPainter>
#include <QPaintDevice>

#include <cmath>
#include <string>

namespace vorlith {

namespace {

RenderColor renderColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// Style names fontconfig knows faces by, tried in order.
std::vector<std::string> styleNames(const QFont& font)
{
    const bool bold = font.bold();
    const bool italic = font.italic();
    if (bold && italic)
        return {" Bold Italic", " Bold Oblique", " Bold", ""};
    if (bold)
        return {" Bold", ""};
    if (italic)
        return {" Italic", " Oblique", ""};
    return {""};
}

} // namespace

FontPtr engineFontFor(FontLookup& lookup, const QFont& font)
{
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    for (const QString& family : {font.family(), QFontInfo(font).family()}) {
        if (family.isEmpty())
            continue;
        for (const std::string& style : styleNames(font))
            if (FontPtr face = lookup.fontNamed(family.toStdString() + style, size))
                return face;
    }
    return nullptr;
}

CoreGraphicsTerminalViewDrawer::CoreGraphicsTerminalViewDrawer(FontLookup& lookup) : lookup_(lookup), renderer_(lookup)
{}

std::array<FontPtr, 4> CoreGraphicsTerminalViewDrawer::engineFonts(const std::array<QFont, 4>& fonts)
{
    if (sourceFonts_ && *sourceFonts_ == fonts)
        return fonts_;
    sourceFonts_ = fonts;
    FontPtr normal = engineFontFor(lookup_, fonts[0]);
    if (!normal) {
        QFont fixed("DejaVu Sans Mono");
        fixed.setPointSizeF(fonts[0].pointSizeF() > 0 ? fonts[0].pointSizeF() : 12.0);
        normal = engineFontFor(lookup_, fixed);
    }
    fonts_[0] = normal;
    for (size_t i = 1; i < 4; ++i) {
        FontPtr face = engineFontFor(lookup_, fonts[i]);
        fonts_[i] = face ? face : normal;
    }
    return fonts_;
}

SnapshotRenderContext CoreGraphicsTerminalViewDrawer::renderContext(const TerminalSnapshot& snapshot,
                                                                    const TerminalDrawContext& context)
{
    SnapshotNativeColors colors;
    colors.effectiveForegroundColor = renderColor(context.foreground);
    colors.effectiveBackgroundColor = renderColor(context.background);
    colors.selectedTextBackgroundColor = renderColor(context.selectionBackground);
    colors.selectedTextForegroundColor = renderColor(context.selectionForeground);
    colors.caretColor = renderColor(context.caret);
    colors.caretTextColor = renderColor(context.caretText);
    if (context.linkColor)
        colors.linkColor = renderColor(*context.linkColor);
    if (context.linkUnderlineColor)
        colors.linkUnderlineColor = renderColor(*context.linkUnderlineColor);
    colors.ansiColors.reserve(snapshot.ansiColors.size());
    for (const Color& color : snapshot.ansiColors)
        colors.ansiColors.push_back(RenderColor::fromColor(color));

    const SnapshotStyle& style = snapshot.style;
    SnapshotSelectionState selection;
    selection.active = style.selectionActive;
    selection.start = style.selectionStart;
    selection.end = style.selectionEnd;
    selection.isBlock = style.selectionIsBlock;
    SnapshotRenderContext out = SnapshotRenderContext::make(engineFonts(context.fonts), colors,
                                                            SnapshotSelectionResolver{selection, snapshot.cols},
                                                            context.colorOptions, snapshot.cols);
    out.textBlinkVisible = style.textBlinkVisible;
    for (const auto& range : style.linkHighlightRange)
        out.linkHighlightRange.push_back({range.row, range.range.lowerBound, range.range.upperBound});
    out.linkHighlightMode = style.linkHighlightMode;
    out.commandActive = style.commandActive;
    out.enableOsc8Hyperlinks = style.enableOsc8Hyperlinks;
    out.glyphFallbackProvider = context.glyphFallbackProvider;
    out.fontLookup = &lookup_;
    out.identity = out.computeIdentity();
    return out;
}

void CoreGraphicsTerminalViewDrawer::draw(QPainter& painter, const TerminalSnapshot& snapshot,
                                          const TerminalDrawContext& context)
{
    const QSizeF viewSize = context.viewSize.isEmpty() ? QSizeF(painter.device()->width(), painter.device()->height())
                                                       : context.viewSize;
    const double scale = painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    const double cellHeight = context.cell.height();
    if (viewSize.isEmpty() || context.cell.isEmpty())
        return;

    const SnapshotRenderContext render = renderContext(snapshot, context);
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
