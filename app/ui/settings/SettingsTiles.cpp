/*
 * Tiles turn mouse events into calls of the handlers held in their public fields. Those fields are
 * read when the event arrives, so they may be set after construction. Swatch cells take their
 * width from the widget at each paint.
 */
#include "app/ui/settings/SettingsTiles.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

SettingsTile::SettingsTile(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

bool SettingsTile::triggerMenuEntry(const QString& title)
{
    for (const auto& entry : menu)
        if (!entry.title.isEmpty() && entry.title == title) {
            entry.action();
            return true;
        }
    return false;
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        // Called through a copy, with no member touched afterwards, because the handler may
        // replace onClick or delete this tile.
        auto click = onClick;
        click();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SettingsTile::contextMenuEvent(QContextMenuEvent* event)
{
    if (menu.empty())
        return;
    QMenu popup(this);
    for (const auto& entry : menu) {
        if (entry.title.isEmpty())
            popup.addSeparator();
        else
            popup.addAction(entry.title, entry.action);
    }
    popup.exec(event->globalPos());
}

SwatchGrid::SwatchGrid(std::vector<std::int64_t> colors, QWidget* parent) : QWidget(parent), colors_(std::move(colors))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwatchGrid::sizeHint() const
{
    // Rounds up to whole rows: 9 colours make 2 rows and a height of 2 + 18 + 2 = 22.
    const int rows = static_cast<int>((colors_.size() + 7) / 8);
    return {8 * 12, 2 + rows * 9 + std::max(0, rows - 1) * 2};
}

void SwatchGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Eight cells leave seven gaps of 2. The row step of 11 below is a cell's height of 9 plus the
    // same gap, as in sizeHint().
    const double cell = (width() - 7 * 2.0) / 8;
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const auto column = static_cast<double>(i % 8);
        const auto row = static_cast<double>(i / 8);
        const QRectF box(column * (cell + 2), 2 + row * 11, cell, 9);
        const auto v = static_cast<unsigned>(colors_[i]);
        QPainterPath path;
        path.addRoundedRect(box, 2, 2);
        painter.fillPath(path, QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
}

void fillGrid(QGridLayout* grid, const std::vector<QWidget*>& items, int minimumWidth, int width)
{
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The last column has no gap after it, so one is added to the width: 690 with a minimum of 160
    // gives 700 / 170 = 4.
    const int columns = std::max(1, (width + 10) / (minimumWidth + 10));
    for (std::size_t i = 0; i < items.size(); ++i)
        grid->addWidget(items[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
}

} // namespace corvane::ui
