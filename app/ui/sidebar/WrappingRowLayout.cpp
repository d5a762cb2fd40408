/*
 * Places items from left to right and breaks the line when the next one would overflow. The same
 * arrange routine measures and places, so the height given for a width matches the geometry set
 * later. Empty items take neither room nor gap. The layout owns its items until takeAt hands one
 * out.
 */
#include "app/ui/sidebar/WrappingRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace corvane::ui {

WrappingRowLayout::WrappingRowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingRowLayout::~WrappingRowLayout()
{
    while (auto* item = takeAt(0))
        delete item;
}

void WrappingRowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrappingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

QSize WrappingRowLayout::sizeHint() const
{
    int width = 0, height = 0, shown = 0;
    for (auto* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap is added from the second shown item on, so n items have n - 1 gaps.
        width += hint.width() + (shown++ > 0 ? gap_ : 0);
        height = std::max(height, hint.height());
    }
    const auto m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrappingRowLayout::minimumSize() const
{
    QSize size;
    for (auto* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const auto m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrappingRowLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    (void)arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (auto* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line stays even when too wide, or an empty line would precede it.
        // QRect's right() is x + width - 1, hence the + 1: in a width of 100 with a gap of 5,
        // items of 60 and 35 just fit.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + gap_;
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
        x += hint.width() + gap_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const auto m = contentsMargins();
    // y began below the top margin, so only the bottom margin is still to be added.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace corvane::ui
