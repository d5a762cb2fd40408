/*
 * Breaks a list of item sizes into lines and turns those lines into rectangles, in two static
 * functions that need numbers and no widgets. The layout's own methods feed them the current sizes
 * of its items, so the height reported for a width and the frames set later come from the same
 * line breaking. The layout owns the items added to it: takeAt hands one over to its caller, and
 * the destructor deletes those that are left.
 */
#include "app/ui/tasks/WrappingHStack.h"

#include <QWidget>

#include <algorithm>

namespace corvane::ui {

WrappingHStack::Rows WrappingHStack::makeRows(const std::vector<QSize>& sizes, int widthLimit, int horizontalSpacing,
                                              int verticalSpacing)
{
    const int limit = std::max(widthLimit, 1);
    Rows out;
    Row line;
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        const QSize size = sizes[static_cast<std::size_t>(i)];
        const int reach = line.items.empty() ? size.width() : line.width + horizontalSpacing + size.width();
        // The first item of a line has no spacing before it. With a limit of 56 and a spacing of
        // 6, widths 30 and 20 reach 56 and stay together, while 30 and 21 reach 57 and break. The
        // check for items keeps an item wider than the limit from leaving an empty line before it.
        if (reach > limit && !line.items.empty()) {
            out.rows.push_back(std::move(line));
            line = Row{};
        }
        line.width = line.items.empty() ? size.width() : line.width + horizontalSpacing + size.width();
        line.height = std::max(line.height, size.height());
        line.items.push_back({i, size});
    }
    if (!line.items.empty())
        out.rows.push_back(std::move(line));
    for (const auto& row : out.rows) {
        out.width = std::max(out.width, row.width);
        out.height += row.height;
    }
    // Spacing goes between lines only: heights 10, 12 and 8 with a spacing of 6 give 30 + 2 * 6 =
    // 42.
    if (out.rows.size() > 1)
        out.height += static_cast<int>(out.rows.size() - 1) * verticalSpacing;
    return out;
}

std::vector<QRect> WrappingHStack::placements(const std::vector<QSize>& sizes, const QRect& bounds,
                                              int horizontalSpacing, int verticalSpacing)
{
    std::vector<QRect> out(sizes.size());
    int y = bounds.top();
    for (const auto& row : makeRows(sizes, bounds.width(), horizontalSpacing, verticalSpacing).rows) {
        int x = bounds.left();
        for (const auto& item : row.items) {
            // Stored by the original index, so the result matches the input order.
            out[static_cast<std::size_t>(item.index)] = QRect(QPoint(x, y), item.size);
            x += item.size.width() + horizontalSpacing;
        }
        y += row.height + verticalSpacing;
    }
    return out;
}

WrappingHStack::WrappingHStack(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingHStack::~WrappingHStack()
{
    while (auto* item = takeAt(0))
        delete item;
}

void WrappingHStack::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrappingHStack::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrappingHStack::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSize> WrappingHStack::itemSizes() const
{
    std::vector<QSize> sizes;
    sizes.reserve(static_cast<std::size_t>(items_.size()));
    // An empty item stays in the list as 0 by 0, so that indexes keep matching items_ in
    // setGeometry.
    for (auto* item : items_)
        sizes.push_back(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

QSize WrappingHStack::withMargins(QSize size) const
{
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

int WrappingHStack::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins narrow the room for the lines, then return in the height.
    return makeRows(itemSizes(), width - m.left() - m.right(), horizontal_, vertical_).height + m.top() + m.bottom();
}

QSize WrappingHStack::sizeHint() const
{
    const auto rows = makeRows(itemSizes(), 0, horizontal_, vertical_);
    return withMargins(QSize(rows.width, rows.height));
}

QSize WrappingHStack::minimumSize() const
{
    int widest = 0;
    for (const auto& size : itemSizes())
        widest = std::max(widest, size.width());
    // The height stays 0 here because it depends on the width; heightForWidth supplies it.
    return withMargins(QSize(widest, 0));
}

void WrappingHStack::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const auto frames = placements(itemSizes(), rect.marginsRemoved(contentsMargins()), horizontal_, vertical_);
    for (int i = 0; i < items_.size(); ++i)
        items_.at(i)->setGeometry(frames[static_cast<std::size_t>(i)]);
}

} // namespace corvane::ui
