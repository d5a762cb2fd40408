/*
 * Lays a text out in lines of one fixed height and paints it over a background that covers just
 * those lines. layOut stores its arguments and records one rectangle per line. paintEvent builds a
 * fresh layout from the stored values with the same helper, so the drawn text falls on the
 * recorded rectangles.
 */
#include "Vorlith/view/DictationOverlayTextView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vorlith {

namespace {

// Lays text out in lines of lineHeight: the first starts at indent, the rest at 0; words wrap.
void layOutLines(QTextLayout& layout, double width, double lineHeight, double indent)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (bool first = true;; first = false) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const double x = first ? indent : 0;
        // At least 1, so an indent at or beyond the container's width still leaves a usable line.
        line.setLineWidth(std::max(1.0, width - x));
        line.setPosition(QPointF(x, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
}

} // namespace

DictationOverlayTextView::DictationOverlayTextView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

double DictationOverlayTextView::layOut(const QString& text, const QFont& font, const QColor& color, double width,
                                        double lineHeight, double firstLineIndent)
{
    text_ = text;
    font_ = font;
    textColor_ = color;
    width_ = width;
    lineHeight_ = lineHeight;
    firstLineIndent_ = firstLineIndent;
    QTextLayout layout(text_, font_);
    layOutLines(layout, width_, lineHeight_, firstLineIndent_);
    fragments_.clear();
    for (int i = 0; i < layout.lineCount(); ++i) {
        // Must match the x used in layOutLines. Width 300, indent 40 and height 20 give (40, 0,
        // 260, 20), then (0, 20, 300, 20).
        const double x = i == 0 ? firstLineIndent_ : 0;
        fragments_.emplace_back(x, i * lineHeight_, width_ - x, lineHeight_);
    }
    update();
    return static_cast<double>(layout.lineCount()) * lineHeight_;
}

void DictationOverlayTextView::paintEvent(QPaintEvent* event)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    for (const QRectF& fragment : fragments_)
        if (fragment.intersects(QRectF(event->rect())))
            painter.fillRect(fragment, overlayBackgroundColor);
    QTextLayout layout(text_, font_);
    layOutLines(layout, width_, lineHeight_, firstLineIndent_);
    painter.setPen(textColor_);
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace vorlith
