/*
 * Draws a collapsible sidebar card and handles the mouse, hover and drag events of its header.
 * With a kind and preferences, a click writes the new state to the preferences and their change
 * signal comes back to redraw the card; otherwise the card flips a flag of its own. Both ways end
 * in showExpansion, which keeps the content, the chevron and the painted card in step. The
 * header's events pass through eventFilter, which tells a click from a drag and turns a text drop
 * into a reordering of the sections.
 */
#include "app/ui/sidebar/SidebarSection.h"

#include "app/model/L10n.h"
#include "app/model/sidebar/SidebarSectionOrder.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/ElidedLabel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr auto plainText = "text/plain";

QString secondaryText(const TerminalVisualSkin& skin, double alpha)
{
    return cssColor(skin.terminalForegroundColor().at(alpha));
}

QLabel* symbolLabel(const QString& symbol, const TerminalVisualSkin& skin)
{
    auto* label = new QLabel(symbolGlyph(symbol));
    label->setProperty("symbolName", symbol);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 9pt; font-weight: bold;").arg(secondaryText(skin, 0.45)));
    return label;
}

// Invisible controls keep their room.
void setOpacity(QWidget* widget, double opacity)
{
    // The effect is made on the first call and reused afterwards; the widget owns it. Hiding the
    // widget instead would take it out of the row and shift its neighbours on every hover.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The header: a plain button whose label is the row of title, controls and chevron.
class HeaderButton : public QToolButton {
public:
    // A tool button measures its own text and icon, which are empty here, so the size has to come
    // from the row laid out inside it.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QToolButton::minimumSizeHint();
    }

protected:
    // Nothing is painted, so no button frame or pressed look appears; the child labels and buttons
    // draw themselves.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

SidebarSection::SidebarSection(const QString& title, const QString& symbolName, TerminalVisualSkin skin,
                               bool localExpansion, std::optional<SidebarSectionKind> kind,
                               TerminalPreferences* preferences, QWidget* content, QWidget* parent)
    : QFrame(parent), skin_(skin), kind_(kind), preferences_(preferences), localExpansion_(localExpansion),
      content_(content)
{
    setObjectName(QStringLiteral("sidebarSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(7);

    auto* header = new HeaderButton;
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_ = header;
    header_->setObjectName(QStringLiteral("header"));
    header_->setProperty("symbolName", symbolName);
    header_->setCursor(Qt::PointingHandCursor);
    header_->setAttribute(Qt::WA_Hover);
    // Drag events reach the header only when it accepts drops, so a section without a kind is no
    // drop target at all.
    header_->setAcceptDrops(kind_.has_value());
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The title gives way in a narrow sidebar, so the controls at the right keep their room.
    auto* label = new ElidedLabel(symbolGlyph(symbolName) + QStringLiteral("  ") + title, Qt::ElideRight);
    label->setObjectName(QStringLiteral("title"));
    label->setProperty("symbolName", symbolName);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 8pt; font-weight: 600;").arg(secondaryText(skin_, 0.72)));
    // The stretch of 1 gives the title all the spare width, which pushes the controls and the
    // chevron to the right edge.
    row->addWidget(label, 1);
    row->addSpacing(4);
    if (kind_) {
        handle_ = symbolLabel(QStringLiteral("line.3.horizontal"), skin_);
        handle_->setObjectName(QStringLiteral("dragHandle"));
        const auto dragHelp = QString::fromStdString(L10n::string("sidebar.section.drag.help"));
        handle_->setToolTip(dragHelp);
        handle_->setAccessibleName(dragHelp);
        row->addWidget(handle_);

        hide_ = new QToolButton;
        hide_->setObjectName(QStringLiteral("hideSection"));
        hide_->setProperty("symbolName", QStringLiteral("eye.slash"));
        hide_->setText(symbolGlyph(QStringLiteral("eye.slash")));
        hide_->setAutoRaise(true);
        hide_->setFixedSize(14, 14);
        hide_->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; font-size: 9pt; font-weight: bold; border: none; }")
                .arg(secondaryText(skin_, 0.45)));
        const auto hideHelp = QString::fromStdString(L10n::string("sidebar.section.hide.help"));
        hide_->setToolTip(hideHelp);
        hide_->setAccessibleName(hideHelp);
        row->addWidget(hide_);
        // The click only records that the kind is not to be shown; this widget does not hide
        // itself. Without preferences it does nothing.
        connect(hide_, &QToolButton::clicked, this, [this] {
            if (kind_ && preferences_)
                preferences_->setSidebarSection(*kind_, false);
        });
        // Both controls start invisible but laid out, matching headerHovering_, which starts
        // false.
        setOpacity(handle_, 0);
        setOpacity(hide_, 0);
    }
    chevron_ = symbolLabel(QStringLiteral("chevron.right"), skin_);
    chevron_->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron_);
    column->addWidget(header_);
    column->addWidget(content_);
    connect(header, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });

    if (kind_ && preferences_) {
        // The change is announced before it is stored, so the new set comes from the signal.
        expansionChanges_ = preferences_->sidebarSectionExpansionOverrides.changes().connect(
            [this](const std::set<SidebarSectionKind>& overrides) {
                showExpansion(overrides.contains(*kind_) != isExpandedByDefault(*kind_));
            });
    }
    // Brings the content's visibility, the chevron and the card colours in line with the starting
    // state, as no signal has fired yet.
    showExpansion(isExpanded());
}

bool SidebarSection::isExpanded() const
{
    // A kind without preferences falls back to the local flag, the same test setExpanded makes, so
    // reading and writing use one source.
    if (kind_ && preferences_)
        return preferences_->isSidebarSectionExpanded(*kind_);
    return localExpansion_;
}

void SidebarSection::setExpanded(bool expanded)
{
    // The card is not redrawn here: the preferences' signal calls showExpansion, so a change made
    // elsewhere and a click on this header take the same path.
    if (kind_ && preferences_) {
        preferences_->setSidebarSectionExpanded(*kind_, expanded);
        return;
    }
    localExpansion_ = expanded;
    showExpansion(expanded);
}

void SidebarSection::showExpansion(bool expanded)
{
    // Kept for paintEvent, which must not ask the preferences: while their signal runs they still
    // hold the old state.
    shownExpanded_ = expanded;
    content_->setVisible(expanded);
    header_->setProperty("expanded", expanded);
    const auto chevron = expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    chevron_->setText(symbolGlyph(chevron));
    chevron_->setProperty("symbolName", chevron);
    update();
}

void SidebarSection::setHeaderHovering(bool hovering)
{
    headerHovering_ = hovering;
    if (handle_)
        setOpacity(handle_, hovering ? 1 : 0);
    if (hide_)
        setOpacity(hide_, hovering ? 1 : 0);
}

QString SidebarSection::dragText() const
{
    // The length is passed along with the pointer, so the text need not end in a null character.
    return kind_ ? QString::fromUtf8(toString(*kind_).data(), static_cast<int>(toString(*kind_).size())) : QString();
}

bool SidebarSection::performDrop(const QString& text)
{
    if (!kind_ || !preferences_)
        return false;
    // The move runs on the main loop's next turn, as the asynchronous item load would.
    QPointer<SidebarSection> self(this);
    // The kind, the preferences pointer and the text are copied into the timer's function, because
    // the drop event and its data are gone by the time it runs.
    const auto target = *kind_;
    auto* preferences = preferences_;
    const auto dropped = text.toStdString();
    QTimer::singleShot(0, this, [self, target, preferences, dropped] {
        if (!self)
            return;
        // Text that names no kind, or this very section, yields no source and nothing moves,
        // although the drop was already reported as taken.
        if (const auto source = SidebarSectionOrder::droppedKind(dropped, target))
            SidebarSectionOrder::move(*source, target, *preferences);
    });
    return true;
}

void SidebarSection::startDrag()
{
    // Qt deletes the drag object once the drag is over, and the drag owns its data, so neither is
    // deleted here.
    auto* drag = new QDrag(header_);
    auto* data = new QMimeData;
    if (kind_)
        data->setText(dragText());
    drag->setMimeData(data);
    drag->setPixmap(header_->grab());
    // Blocks in a nested event loop until the drop or a cancel. The resulting action is ignored,
    // since the section dropped on does the moving.
    drag->exec(Qt::MoveAction);
}

bool SidebarSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != header_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    // Enter and hover events may both arrive for one pointer move; setting the same opacity twice
    // does no harm.
    case QEvent::Enter:
    case QEvent::HoverEnter: setHeaderHovering(true); break;
    case QEvent::Leave:
    case QEvent::HoverLeave: setHeaderHovering(false); break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is only noted and then passed on, so the button still handles it and a release
        // without a drag counts as a click.
        pressed_ = mouse->button() == Qt::LeftButton;
        pressPosition_ = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down begins a drag, and 6 across and 3 down does not.
        if (pressed_
            && (mouse->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
            // A drag, not a click: the button lets go without toggling.
            pressed_ = false;
            static_cast<QToolButton*>(header_)->setDown(false);
            startDrag();
            // The move is kept from the button, which could otherwise show itself pressed again.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: pressed_ = false; break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is derived from the drag-move event, so one cast serves both. Only
        // the format is checked here; what the text names is looked at after the drop.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (kind_ && drag->mimeData()->hasFormat(QString::fromLatin1(plainText))) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The format is tested first, so performDrop schedules a move only for data that carries
        // plain text.
        if (drop->mimeData()->hasFormat(QString::fromLatin1(plainText)) && performDrop(drop->mimeData()->text())) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

void SidebarSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget and centred on whole
    // pixels, so it stays sharp.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 8, 8);
    // The factor scales the skin's own alpha: a fill alpha of 0.5 gives 0.36 when expanded and
    // 0.21 when collapsed.
    p.fillPath(path, qColor(skin_.controlFill().at(skin_.controlFill().alpha * (shownExpanded_ ? 0.72 : 0.42))));
    p.setPen(QPen(qColor(skin_.hairline().at(skin_.hairline().alpha * (shownExpanded_ ? 0.82 : 0.48))), 1));
    p.drawPath(path);
}

} // namespace corvane::ui
