/*
 * Draws a frameless, rounded panel and turns pointer input on it into window moves and callbacks.
 * The window supplies the outline, the corner mask and the close report, while the content inside
 * paints the backdrop and lays a drag strip and a button capsule over its own area. Decisions stay
 * with the owner: a click or hover goes out through the supplied actions, and the owner calls back
 * to change the pin symbol or the dimming. Window and content share one corner radius so that
 * their edges match.
 */
#include "app/ui/panels/DetachedTerminalPanelWindow.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace corvane::ui {

namespace {

constexpr double dimmedControls = 0.75;

QToolButton* capsuleButton(const QString& symbol, const std::string& textKey, const std::function<void()>& action)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    // A click must not take keyboard focus away from the terminal.
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(symbolGlyph(symbol));
    button->setProperty("symbolName", symbol);
    button->setObjectName(QStringLiteral("detached-panel-") + symbol);
    const auto text = QString::fromStdString(L10n::string(textKey));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgba(235, 238, 245, 0.78); font-size: 12pt; "
                                         "font-weight: 600; border: none; background: transparent; }"));
    QObject::connect(button, &QToolButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

} // namespace

DetachedDragArea::DetachedDragArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detachedDragArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
}

void DetachedDragArea::mousePressEvent(QMouseEvent* event)
{
    // The window system carries out the move, so no mouse tracking is needed here. If there is no
    // native window yet or the platform refuses, the press gets the default handling.
    if (event->button() == Qt::LeftButton && window()->windowHandle() && window()->windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

DetachedPanelContentView::DetachedPanelContentView(QWidget* terminal, TerminalVisualSkin skin, double glassOpacity,
                                                   Actions actions, QWidget* parent)
    : QWidget(parent), skin_(skin), glassOpacity_(glassOpacity), actions_(std::move(actions)), terminal_(terminal)
{
    setObjectName(QStringLiteral("detachedPanelContent"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    // The top margin keeps the terminal clear of the drag strip. Strip and capsule are not in this
    // layout; placeOverlays() positions them by hand.
    column->setContentsMargins(0, dragStripHeight, 0, 0);
    column->setSpacing(0);
    if (terminal_)
        column->addWidget(terminal_, 1);

    drag_ = new DetachedDragArea(this);
    capsule_ = new QWidget(this);
    capsule_->setObjectName(QStringLiteral("detachedPanelControls"));
    capsule_->setAttribute(Qt::WA_StyledBackground);
    capsule_->setStyleSheet(QStringLiteral("QWidget#detachedPanelControls { background: rgba(40, 44, 56, 0.72); "
                                           "border: 0.5px solid rgba(255, 255, 255, 0.12); border-radius: 15px; }"));
    auto* row = new QHBoxLayout(capsule_);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    pin_ = capsuleButton(QStringLiteral("pin.fill"), "detached_panel.pin.on", actions_.onTogglePin);
    row->addWidget(pin_);
    row->addWidget(capsuleButton(QStringLiteral("arrow.down.right.and.arrow.up.left.rectangle"),
                                 "detached_panel.reattach", actions_.onReattach));
    row->addWidget(capsuleButton(QStringLiteral("xmark"), "detached_panel.close", actions_.onClose));
    capsuleOpacity_ = new QGraphicsOpacityEffect(capsule_);
    capsuleOpacity_->setOpacity(dimmedControls);
    capsule_->setGraphicsEffect(capsuleOpacity_);
    fade_ = new QPropertyAnimation(capsuleOpacity_, "opacity", this);
    fade_->setDuration(150);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    placeOverlays();
}

void DetachedPanelContentView::setPinned(bool pinned)
{
    const auto symbol = pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash");
    const auto text = QString::fromStdString(L10n::string(pinned ? "detached_panel.pin.on" : "detached_panel.pin.off"));
    pin_->setText(symbolGlyph(symbol));
    pin_->setProperty("symbolName", symbol);
    // The object name changes with the symbol, so a lookup by name has to match the current state;
    // pinButton() works in both.
    pin_->setObjectName(QStringLiteral("detached-panel-") + symbol);
    pin_->setToolTip(text);
    pin_->setAccessibleName(text);
}

void DetachedPanelContentView::setHovering(bool hovering)
{
    fade_->stop();
    // Starts from the opacity reached so far, so a change of direction halfway does not jump: a
    // pointer that leaves at 0.9 fades from 0.9 to 0.75.
    fade_->setStartValue(capsuleOpacity_->opacity());
    fade_->setEndValue(hovering ? 1.0 : dimmedControls);
    fade_->start();
}

double DetachedPanelContentView::controlsOpacity() const
{
    // During a fade this gives the value it is heading for, so right after setHovering(true) the
    // result is 1.0 and not the opacity of the moment.
    return fade_->state() == QAbstractAnimation::Running ? fade_->endValue().toDouble() : capsuleOpacity_->opacity();
}

void DetachedPanelContentView::setGlassOpacity(double opacity)
{
    glassOpacity_ = opacity;
    update();
}

void DetachedPanelContentView::placeOverlays()
{
    drag_->setGeometry(0, 0, width(), dragStripHeight);
    capsule_->adjustSize();
    // Eight pixels from the right edge. Three 20-pixel buttons, two gaps of 6 and side margins of
    // 8 make the capsule 88 wide, so in a content 558 wide it sits at x = 462. It is 30 high and
    // starts at 6, so it reaches 6 pixels below the drag strip.
    capsule_->move(width() - capsule_->width() - 8, 6);
    // The order matters: the capsule goes up last, or the strip would cover the buttons and take
    // their presses.
    drag_->raise();
    capsule_->raise();
}

void DetachedPanelContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void DetachedPanelContentView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The fade is not started here. The owner records the state first and then calls
    // setHovering(), so without an onHover action the capsule stays dimmed.
    if (actions_.onHover)
        actions_.onHover(true);
}

void DetachedPanelContentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (actions_.onHover)
        actions_.onHover(false);
}

void DetachedPanelContentView::paintEvent(QPaintEvent*)
{
    // The glass backdrop: the skin's window gradient at the glass opacity.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), DetachedTerminalPanelWindow::cornerRadius,
                        DetachedTerminalPanelWindow::cornerRadius);
    QLinearGradient g(0, 0, 0, height());
    const auto stops = skin_.windowGradient();
    // With no gradient stops the backdrop is a single colour, the skin's panel fill at the glass
    // opacity.
    if (stops.empty()) {
        g.setColorAt(0, qColor(skin_.panelFill().at(glassOpacity_)));
    } else {
        // Stops are spread evenly from top to bottom: three of them land at 0, 0.5 and 1. A single
        // stop is put at 0, as the division would be 0 / 0. Each keeps its own alpha in
        // proportion: 0.8 at a glass opacity of 0.5 becomes 0.4.
        for (std::size_t i = 0; i < stops.size(); ++i)
            g.setColorAt(stops.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(stops.size() - 1),
                         qColor(stops[i].at(stops[i].alpha * glassOpacity_)));
    }
    p.fillPath(path, g);
}

DetachedTerminalPanelWindow::DetachedTerminalPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("detachedTerminalPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing also deletes the window, so it must be created with new, and others should hold it
    // through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // Leaves one pixel free on each side for the outline, which the content would otherwise cover.
    layout->setContentsMargins(1, 1, 1, 1);
}

void DetachedTerminalPanelWindow::closeEvent(QCloseEvent* event)
{
    // Runs while the window and its content still exist. The owner empties the hook before closing
    // the window itself, so only closes from elsewhere are reported.
    if (onWillClose)
        onWillClose();
    QWidget::closeEvent(event);
}

void DetachedTerminalPanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rounded corners also without a compositor, where the transparent corners would be black.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // A mask does not scale with the window, so it is rebuilt at every resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void DetachedTerminalPanelWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A one-pixel pen is centred on its path. Moving the path in by half a pixel puts the whole
    // line on the outermost pixels; on the edge itself, half of it would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1)); // white at 0.14
    p.drawPath(path);
}

} // namespace corvane::ui
