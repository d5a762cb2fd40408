/*
 * Draws the images of a terminal session's gallery as a column of thumbnails, and its last paste
 * failure as a small notice. Both widgets keep the session alive through a shared pointer and
 * refer to the gallery state inside it, and both bring themselves up to date when that state's
 * changed signal fires. The column has a place for the failure text itself, so the notice appears
 * only while the gallery says the column is hidden. Clicks to open or delete go out through
 * callbacks, and the gallery's answer comes back through the signal.
 */
#include "app/ui/preview/TerminalGalleryViews.h"

#include "app/ui/gallery/TerminalGalleryPasteboard.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Thins the palette's text colour, so fills and lines follow a light or a dark theme.
QColor secondary(const QWidget* widget, double alpha)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), alpha);
}

QLabel* captionLabel(const QString& content, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.82);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: rgba(140, 140, 150, 0.95);"));
    return label;
}

} // namespace

// The tile keeps its own copy of the item and does not follow later changes; the column makes a
// new tile for those.
TerminalGalleryTile::TerminalGalleryTile(TerminalGalleryItem item, QWidget* parent)
    : QAbstractButton(parent), item_(std::move(item))
{
    setObjectName(QStringLiteral("terminal-gallery-tile"));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setToolTip(localized("gallery.open"));
    setAccessibleName(item_.name.empty() ? localized("gallery.open") : QString::fromStdString(item_.name));
}

void TerminalGalleryTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(square, secondary(this, 0.08));
    const QImage image = TerminalGalleryQtImage::imageOf(item_.image);
    // Without an image the photo symbol is drawn at twice the font size, at full strength whatever
    // the item's state.
    if (image.isNull()) {
        painter.setPen(secondary(this, 0.62));
        QFont glyph = font();
        glyph.setPointSizeF(glyph.pointSizeF() * 2);
        painter.setFont(glyph);
        painter.drawText(rect(), Qt::AlignCenter, symbolGlyph(QStringLiteral("photo")));
        return;
    }
    // Set after the background is filled, so that the image's corners are cut to the same rounded
    // square.
    painter.setClipPath(square);
    if (item_.state.kind == TerminalGalleryItem::State::Kind::pending)
        painter.setOpacity(0.45);
    // Keeps the proportions and also enlarges small images: 200 by 100 becomes 92 by 46 and is
    // drawn 23 below the top edge.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), image);
}

// The gallery reference is taken from tab_, since the parameter has been moved from by then. This
// relies on tab_ being declared before gallery_, and on the tab not being null.
TerminalGalleryColumn::TerminalGalleryColumn(std::shared_ptr<TerminalSession> tab,
                                             std::function<void(const TerminalGalleryItem&)> onOpen,
                                             std::function<void(const TerminalGalleryItem&)> onDelete, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), gallery_(tab_->gallery), onOpen_(std::move(onOpen)),
      onDelete_(std::move(onDelete))
{
    setObjectName(QStringLiteral("terminal-gallery-column"));
    setFixedWidth(columnWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    // The margin of 1 on the left leaves free the strip where paintEvent draws the dividing line.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    failure_ = captionLabel({}, this);
    failure_->setObjectName(QStringLiteral("terminal-gallery-failure"));
    failure_->setContentsMargins(6, 6, 6, 6);
    column->addWidget(failure_);
    failureDivider_ = new QWidget(this);
    failureDivider_->setFixedHeight(1);
    failureDivider_->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 0.35);"));
    column->addWidget(failureDivider_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    entries_ = new QVBoxLayout(list);
    entries_->setContentsMargins(8, 8, 8, 8);
    entries_->setSpacing(8);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    changes_ = gallery_.changed.connect([this] { rebuild(); });
    // The signal reports later changes only, so the present state is laid out once here.
    rebuild();
}

// The pointers are good until the next rebuild, which replaces the tiles.
std::vector<TerminalGalleryTile*> TerminalGalleryColumn::tiles() const
{
    std::vector<TerminalGalleryTile*> out;
    // Not a QObject class of its own: found among the buttons.
    for (auto* button : findChildren<QAbstractButton*>())
        if (auto* tile = dynamic_cast<TerminalGalleryTile*>(button))
            out.push_back(tile);
    return out;
}

void TerminalGalleryColumn::rebuild()
{
    setVisible(gallery_.isColumnVisible());
    const auto& failure = gallery_.pasteFailure();
    failure_->setVisible(failure.has_value());
    failureDivider_->setVisible(failure.has_value());
    failure_->setText(failure ? QString::fromStdString(localizedText(*failure)) : QString());
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The stretch added at the end of the last pass comes out here too and has no widget.
    while (QLayoutItem* entry = entries_->takeAt(0)) {
        // A click may be running in the old entry: it goes once that is over.
        if (QWidget* old = entry->widget()) {
            old->hide();
            // Without a parent the old cell is out of the column at once, and tiles() no longer
            // finds its tile while the deletion waits.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete entry;
    }
    for (const auto& item : gallery_.items()) {
        // Made without a parent; adding it to entries_ below gives it one.
        auto* cell = new QWidget;
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        // Room around the tile for the delete button, which sits 4 points outside its corner.
        auto* frame = new QWidget(cell);
        // A side of 92 gives a frame of 100, and the tile at 4, 4 leaves a rim of 4 all round.
        frame->setFixedSize(TerminalGalleryTile::side + 8, TerminalGalleryTile::side + 8);
        auto* tile = new TerminalGalleryTile(item, frame);
        tile->move(4, 4);
        // The item is captured by value, so it stays valid when the callback changes the gallery
        // and a rebuild runs during the click.
        connect(tile, &QAbstractButton::clicked, this, [this, item] {
            if (onOpen_)
                onOpen_(item);
        });
        stack->addWidget(frame, 0, Qt::AlignHCenter);
        if (item.canDelete()) {
            auto* remove = new QToolButton(frame);
            remove->setObjectName(QStringLiteral("terminal-gallery-delete"));
            remove->setText(symbolGlyph(QStringLiteral("xmark.circle.fill")));
            remove->setProperty("symbolName", QStringLiteral("xmark.circle.fill"));
            remove->setToolTip(localized("gallery.delete"));
            remove->setAccessibleName(localized("gallery.delete"));
            remove->setFixedSize(18, 18);
            remove->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0, 0, 0, 0.6); "
                                                 "border: none; border-radius: 9px; font-size: 10px; }"));
            connect(remove, &QToolButton::clicked, this, [this, item] {
                if (onDelete_)
                    onDelete_(item);
            });
            // In the frame of 100 the button of 18 starts at 82 and ends at 100, while the tile
            // ends at 96.
            remove->move(frame->width() - remove->width(), 0);
            // Button and tile are siblings that overlap, so the button must lie on top to get the
            // clicks there.
            remove->raise();
        }
        if (item.state.kind == TerminalGalleryItem::State::Kind::rejected) {
            // The label belongs to the cell, so it goes with it at the next rebuild.
            auto* reason = captionLabel(QString::fromStdString(TerminalGalleryRejectionText::text(item.state.reason)),
                                        cell);
            reason->setObjectName(QStringLiteral("terminal-gallery-rejection"));
            reason->setAlignment(Qt::AlignHCenter);
            stack->addWidget(reason);
        }
        entries_->addWidget(cell, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so a few entries stay at the top and do not spread out.
    entries_->addStretch(1);
}

void TerminalGalleryColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, 1, height()), secondary(this, 0.3));
}

TerminalGalleryPasteNotice::TerminalGalleryPasteNotice(std::shared_ptr<TerminalSession> tab, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), gallery_(tab_->gallery)
{
    setObjectName(QStringLiteral("terminal-gallery-paste-notice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    label_ = captionLabel({}, this);
    // The window's own text colour on its material: the caption grey is too faint there.
    label_->setStyleSheet({});
    // The margins of 8 on both sides bring 264 up to the 280 that place() allows.
    label_->setMaximumWidth(280 - 16);
    row->addWidget(label_);
    // The notice is in no layout of its parent, so it watches the parent's resize events to keep
    // its corner.
    if (parent)
        parent->installEventFilter(this);
    changes_ = gallery_.changed.connect([this] { refresh(); });
    refresh();
}

// isHidden tells only whether the notice itself was hidden, so the text is also given while the
// parent is not on screen yet. A hidden notice gives an empty string.
QString TerminalGalleryPasteNotice::text() const { return isVisible() || !isHidden() ? label_->text() : QString(); }

void TerminalGalleryPasteNotice::refresh()
{
    const auto& failure = gallery_.pasteFailure();
    const bool shown = failure && !gallery_.isColumnVisible();
    // The text goes in before the size is taken, because place() works from the size hint.
    label_->setText(shown ? QString::fromStdString(localizedText(*failure)) : QString());
    setVisible(shown);
    if (shown) {
        adjustSize();
        place();
        // Siblings added to the parent later would otherwise cover the notice.
        raise();
    }
}

void TerminalGalleryPasteNotice::place()
{
    if (!parentWidget())
        return;
    // A notice 200 wide in a parent 800 wide goes to x 592, y 8. Text that needs more than 280 by
    // 200 is cut off.
    const QSize size = sizeHint().boundedTo(QSize(280, 200));
    resize(size);
    move(parentWidget()->width() - size.width() - 8, 8);
}

bool TerminalGalleryPasteNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is watched and not consumed, so the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

void TerminalGalleryPasteNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    QColor material = palette().color(QPalette::Window);
    // Slightly see-through, so the terminal beneath shows a little.
    material.setAlphaF(0.86f);
    painter.fillPath(shape, material);
}

} // namespace corvane::ui
