/*
 * Draws an agent's brand mark and the tab badge built on it. TerminalAgentBrandLook decides once,
 * when constructed, between a logo and a text fallback; size() and paint() then follow that choice
 * and must agree on the same margins and fonts. Logos come from a lookup function, by default
 * agentBrandImage(), which draws them at the requested pixel size. TerminalAgentBrandMark shows a
 * look as it is, while TerminalAgentBadge adds an activity dot and builds a new look when the
 * agent's kind changes.
 */
#include "app/ui/agents/TerminalAgentBadge.h"

#include "app/ui/SkinStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvane::ui {

namespace {

// These plate measures are used by size() to reserve room and by paint() to place the parts, so a
// change reaches both.
constexpr double plateHorizontalMargin = 4;
constexpr double plateVerticalMargin = 3;
constexpr double chevronSpacing = 2;
constexpr double dotSide = 8;
constexpr double trailingMargin = 3;

QFont boldSystemFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Caption 2 in medium weight.
QFont captionFont()
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() * 0.7);
    font.setWeight(QFont::Medium);
    return font;
}

const QString& chevron()
{
    static const QString glyph = symbolGlyph(QStringLiteral("chevron.right"));
    return glyph;
}

QImage canvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    return image;
}

// Greys every pixel, keeping its coverage.
QImage desaturated(QImage image)
{
    // Premultiplied channels are already darkened by alpha, so they are converted to plain ARGB
    // before the grey is taken. An opaque (204, 120, 92) becomes (144, 144, 144), as qGray()
    // weighs red, green and blue 11:16:5.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return image;
}

QColor dotColour(std::string_view name, const QPalette& palette)
{
    if (name == "blue")
        return QColor(10, 132, 255);
    if (name == "orange")
        return QColor(255, 149, 0);
    // Any other name falls back to the palette's muted text colour.
    return palette.color(QPalette::PlaceholderText);
}

} // namespace

std::optional<QImage> agentBrandImage(std::string_view assetName, int size)
{
    if (size < 1)
        return std::nullopt;
    // Coordinates below are fractions of the side, so the shapes keep their proportions at each
    // size.
    const double s = size;
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (assetName == "AgentBrandCodex") {
        // A template: an open hexagon around a prompt caret, in one ink.
        QPainterPath hexagon;
        for (int i = 0; i < 6; ++i) {
            // Corners start at -30 degrees and go round in steps of 60, which puts one at the very
            // top and one at the bottom. With a side of 100 the first lies at about (88, 28).
            const double angle = (60.0 * i - 30.0) * M_PI / 180.0;
            const QPointF corner(s / 2 + s * 0.44 * std::cos(angle), s / 2 + s * 0.44 * std::sin(angle));
            if (i == 0)
                hexagon.moveTo(corner);
            else
                hexagon.lineTo(corner);
        }
        hexagon.closeSubpath();
        // The stroke is 9 % of the side but at least one pixel: 2.7 for a side of 30, and 1 rather
        // than 0.9 for a side of 10.
        p.setPen(QPen(Qt::black, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(hexagon);
        QPainterPath caret;
        caret.moveTo(s * 0.36, s * 0.36);
        caret.lineTo(s * 0.52, s * 0.5);
        caret.lineTo(s * 0.36, s * 0.64);
        // A second moveTo starts a separate stroke, the short line to the right of the caret.
        caret.moveTo(s * 0.56, s * 0.66);
        caret.lineTo(s * 0.68, s * 0.66);
        p.drawPath(caret);
        return image;
    }
    if (assetName == "AgentBrandClaude") {
        // Its own colours: a warm rounded diamond with a light core.
        QPainterPath diamond;
        diamond.moveTo(s / 2, s * 0.06);
        // The control points pull the curve without lying on it. Halfway along, x is 0.25 * 0.5 +
        // 0.5 * 0.94 + 0.25 * 0.5 = 0.72 of the side, so the diamond is narrower than it is tall.
        diamond.quadTo(s * 0.94, s / 2, s / 2, s * 0.94);
        diamond.quadTo(s * 0.06, s / 2, s / 2, s * 0.06);
        p.fillPath(diamond, QColor(204, 120, 92));
        p.setBrush(QColor(252, 242, 232));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.12, s * 0.12);
        return image;
    }
    if (assetName == "AboutAppFenmoorIcon") {
        // Its own colours: a green leaf on a dark tile.
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
        p.fillPath(tile, QColor(28, 52, 44));
        QPainterPath leaf;
        leaf.moveTo(s * 0.25, s * 0.75);
        // One curve runs from the lower left to the tip and the next returns to the start, so the
        // outline closes itself.
        leaf.cubicTo(s * 0.2, s * 0.35, s * 0.5, s * 0.2, s * 0.78, s * 0.22);
        leaf.cubicTo(s * 0.8, s * 0.5, s * 0.6, s * 0.8, s * 0.25, s * 0.75);
        p.fillPath(leaf, QColor(118, 201, 140));
        return image;
    }
    return std::nullopt;
}

// brand_ is looked up from the member identifier_, since the parameter has been moved from by
// then. That needs identifier_ to stay declared before brand_.
TerminalAgentBrandLook::TerminalAgentBrandLook(std::string identifier, TerminalAgentSurface surface, double size,
                                               ImageLookup lookup)
    : identifier_(std::move(identifier)), surface_(surface), size_(size), lookup_(lookup),
      brand_(TerminalAgentBrands::fromIdentifier(identifier_)), font_(captionFont())
{
    // A one-pixel request tests whether the lookup has a logo at all; the real size is asked for
    // when painting. A known brand without a logo shows its display name, an unknown one its
    // identifier.
    const bool hasImage = brand_ && lookup_ && lookup_(TerminalAgentBrands::imageAssetName(*brand_), 1).has_value();
    if (!hasImage)
        fallback_ = QString::fromStdString(brand_ ? TerminalAgentBrands::displayName(*brand_) : identifier_);
    template_ = brand_ && TerminalAgentBrands::rendersAsTemplate(*brand_);
}

// Fractions are rounded up so that nothing is cut off. On the command-line surface a 15-point logo
// and a chevron 3.4 wide need 4 * 2 + 3.4 + 2 + 15 = 28.4, hence 29.
QSize TerminalAgentBrandLook::size() const
{
    if (!fallback_.isEmpty()) {
        const QFontMetricsF metrics(font_);
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(fallback_))),
                     static_cast<int>(std::ceil(metrics.height())));
    }
    if (surface_ == TerminalAgentSurface::desktop)
        return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_)));
    const QFontMetricsF metrics(boldSystemFont(5));
    const double width = plateHorizontalMargin * 2 + metrics.horizontalAdvance(chevron()) + chevronSpacing + size_;
    const double height = plateVerticalMargin * 2 + std::max(size_, metrics.height());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// Call this only when the constructor found a logo: brand_ and lookup_ are used unchecked. A
// 15-point logo at scale 1.5 is requested at 23 pixels. If this lookup fails, the result is a null
// image.
QImage TerminalAgentBrandLook::logo(qreal scale) const
{
    const int pixels = std::max(1, static_cast<int>(std::ceil(size_ * scale)));
    auto image = lookup_(TerminalAgentBrands::imageAssetName(*brand_), pixels);
    return image ? *image : QImage();
}

// The mark is first composed on an offscreen layer, so greying and opacity apply to it as a whole
// and not to each overlapping part.
void TerminalAgentBrandLook::paint(QPainter& painter, QPointF origin, const QColor& foreground, bool dimmed) const
{
    const QSize box = size();
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is allocated in device pixels, and its ratio lets the code below draw in logical
    // units.
    QImage layer(static_cast<int>(std::ceil(box.width() * scale)), static_cast<int>(std::ceil(box.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the layer is read or converted below.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!fallback_.isEmpty()) {
            p.setFont(font_);
            p.setPen(foreground);
            p.drawText(QRectF(QPointF(0, 0), QSizeF(box)), Qt::AlignLeft | Qt::AlignVCenter, fallback_);
        } else {
            QImage image = logo(scale);
            if (template_) {
                // Tinted with the foreground: the image gives only the coverage.
                QPainter tint(&image);
                // SourceIn keeps the image's alpha and replaces its colour.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(image.rect(), foreground);
            }
            QRectF logoRect(0, 0, size_, size_);
            if (surface_ == TerminalAgentSurface::cli) {
                // The inset is half the 0.75 stroke, which keeps the outline within the layer.
                const QRectF plate(0.375, 0.375, box.width() - 0.75, box.height() - 0.75);
                QPainterPath rounded;
                rounded.addRoundedRect(plate, 5, 5);
                QColor fill = foreground;
                fill.setAlphaF(0.045);
                p.fillPath(rounded, fill);
                QColor stroke = foreground;
                stroke.setAlphaF(0.12);
                p.setPen(QPen(stroke, 0.75));
                p.drawPath(rounded);
                // Must be the same font that size() measures, or the logo would not fit the space
                // reserved for it.
                const QFont chevronFont = boldSystemFont(5);
                const QFontMetricsF metrics(chevronFont);
                p.setFont(chevronFont);
                QColor secondary = foreground;
                secondary.setAlphaF(0.55);
                p.setPen(secondary);
                const double chevronWidth = metrics.horizontalAdvance(chevron());
                p.drawText(QRectF(plateHorizontalMargin, 0, chevronWidth, box.height()), Qt::AlignCenter, chevron());
                // With a chevron 3.4 wide the logo starts at 4 + 3.4 + 2 = 9.4. In a box 21 high,
                // a 15-point logo sits 3 from the top.
                logoRect.moveTo(plateHorizontalMargin + chevronWidth + chevronSpacing, (box.height() - size_) / 2);
            }
            p.drawImage(logoRect, image);
        }
    }
    if (dimmed) {
        layer = desaturated(layer);
        // drawImage() at a point sizes an image by its ratio; at scale 2 a ratio of 1 would draw
        // the mark twice as large.
        layer.setDevicePixelRatio(scale);
    }
    painter.save();
    painter.setOpacity(dimmed ? 0.45 : 1.0);
    painter.drawImage(origin, layer);
    painter.restore();
}

TerminalAgentBrandMark::TerminalAgentBrandMark(std::string identifier, TerminalAgentSurface surface, double size,
                                               QWidget* parent, TerminalAgentBrandLook::ImageLookup lookup)
    : QWidget(parent), look_(std::move(identifier), surface, size, lookup)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TerminalAgentBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    look_.paint(painter, QPointF(0, 0), palette().color(QPalette::WindowText), false);
}

TerminalAgentBadge::TerminalAgentBadge(const TerminalAgentSnapshot& status, bool compact, QWidget* parent)
    : QWidget(parent), status_(status), compact_(compact),
      look_(std::string(toString(status.kind)), TerminalAgentSurface::cli, compact ? 13 : 15)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    describe();
}

void TerminalAgentBadge::setStatus(const TerminalAgentSnapshot& status)
{
    // Compared before status_ is overwritten. An unchanged kind keeps its look and avoids another
    // logo probe.
    const bool otherKind = status.kind != status_.kind;
    status_ = status;
    if (otherKind)
        look_ = TerminalAgentBrandLook(std::string(toString(status.kind)), TerminalAgentSurface::cli,
                                       compact_ ? 13 : 15);
    describe();
    // A new kind can have a mark of another size, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

void TerminalAgentBadge::describe()
{
    const QString detail = QString::fromStdString(TerminalAgentStatusText::identityDetail(status_));
    setToolTip(detail);
    setAccessibleName(detail);
    setObjectName(QString::fromStdString(TerminalAgentStatusText::accessibilityIdentifier(status_)));
}

QSize TerminalAgentBadge::sizeHint() const
{
    // A 29 by 21 mark gives 35 by 23: 3 for the overhanging dot, 3 of trailing margin and 2 on
    // top.
    const QSize mark = look_.size();
    // The dot hangs 3 points past the mark's trailing edge and 2 above its top.
    return QSize(mark.width() + 3 + static_cast<int>(trailingMargin), mark.height() + 2);
}

void TerminalAgentBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize mark = look_.size();
    // Moved down by 2 to leave the dot its room above the mark.
    look_.paint(painter, QPointF(0, 2), palette().color(QPalette::WindowText), isDimmed());
    // The activity dot over the top trailing corner, on a disc of the window's background.
    const auto dot = TerminalAgentStatusText::activityDot(status_.activity);
    // For a mark 29 wide the dot spans 24 to 32, which covers the corner and leaves the trailing
    // margin free.
    const QRectF frame(mark.width() - dotSide + 3, 0, dotSide, dotSide);
    painter.setPen(Qt::NoPen);
    // The disc hides the mark beneath the dot, so the symbol stands clear of the logo.
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawEllipse(frame);
    painter.setFont(boldSystemFont(dot.fontSize));
    painter.setPen(dotColour(dot.colour, palette()));
    painter.drawText(frame, Qt::AlignCenter,
                     symbolGlyph(QString::fromLatin1(dot.symbol.data(), static_cast<int>(dot.symbol.size()))));
}

} // namespace corvane::ui
