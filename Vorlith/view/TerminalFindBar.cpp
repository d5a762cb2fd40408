/*
 * Builds the bar's controls once, in the constructor, and turns what the user does with them into
 * direct calls of the owner's callbacks. Typed text, button clicks and toggles arrive through Qt
 * signals; Return and Escape are caught by an event filter before the field sees them. Callbacks
 * are tested when the action happens, so an owner may set or replace them after construction.
 * Colours take a separate path: palette changes re-read the application's window colour, and
 * painting fills a rounded shape with it.
 */
#include "Vorlith/view/TerminalFindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>

namespace vorlith {

namespace {

// The bar is the button's Qt parent and so deletes it. The button shows an icon without text, so
// the accessible name is what a screen reader has to go by.
QToolButton* configureButton(QWidget* bar, QStyle::StandardPixmap icon, const QString& description)
{
    auto* button = new QToolButton(bar);
    button->setIcon(bar->style()->standardIcon(icon, nullptr, bar));
    button->setAccessibleName(description);
    button->setToolTip(description);
    button->setAutoRaise(true);
    // Tab still reaches the button, but a click leaves the keyboard focus in the search field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QCheckBox* configureOption(QWidget* bar, const QString& title, const QString& tooltip)
{
    auto* toggle = new QCheckBox(title, bar);
    QFont font = toggle->font();
    font.setPointSizeF(11);
    toggle->setFont(font);
    toggle->setToolTip(tooltip);
    return toggle;
}

} // namespace

TerminalFindBarView::TerminalFindBarView(QWidget* parent) : QWidget(parent) { setupViews(); }

void TerminalFindBarView::setupViews()
{
    // Without a background filled by Qt, the corners outside the rounded shape show what lies
    // beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    takeApplicationPalette();
    searchField_ = new QLineEdit(this);
    searchField_->setPlaceholderText(QStringLiteral("Find"));
    searchField_->setMinimumWidth(200);
    searchField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    searchField_->installEventFilter(this);
    // Every edit by the user, at once.
    connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited stays silent when code calls setText, so an owner can fill the field without
        // being called back. The text is passed on as UTF-8.
        if (onSearchChanged)
            onSearchChanged(text.toStdString());
    });

    previousButton_ = configureButton(this, QStyle::SP_ArrowUp, QStringLiteral("Previous"));
    nextButton_ = configureButton(this, QStyle::SP_ArrowDown, QStringLiteral("Next"));
    closeButton_ = configureButton(this, QStyle::SP_TitleBarCloseButton, QStringLiteral("Close"));
    connect(previousButton_, &QToolButton::clicked, this, [this] {
        if (onFindPrevious)
            onFindPrevious();
    });
    connect(nextButton_, &QToolButton::clicked, this, [this] {
        if (onFindNext)
            onFindNext();
    });
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });

    caseSensitiveButton_ = configureOption(this, QStringLiteral("Aa"), QStringLiteral("Case Sensitive"));
    regexButton_ = configureOption(this, QStringLiteral(".*"), QStringLiteral("Regex"));
    wholeWordButton_ = configureOption(this, QStringLiteral("Word"), QStringLiteral("Whole Word"));
    // Unlike textEdited, toggled also fires when code changes a box, so setChecked on a toggle
    // reaches onOptionsChanged too.
    for (QCheckBox* toggle : {caseSensitiveButton_, regexButton_, wholeWordButton_})
        connect(toggle, &QCheckBox::toggled, this, [this] { optionChanged(); });

    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(8, 6, 8, 6);
    stack->setSpacing(6);
    // The stretch of 1 gives spare width to the field; the other controls have 0 and keep their
    // size.
    stack->addWidget(searchField_, 1, Qt::AlignVCenter);
    for (QWidget* control : std::initializer_list<QWidget*>{previousButton_, nextButton_, caseSensitiveButton_,
                                                            regexButton_, wholeWordButton_, closeButton_})
        stack->addWidget(control, 0, Qt::AlignVCenter);
}

SearchOptions TerminalFindBarView::options() const
{
    // The values are matched by position: case, regex, whole word. Swapping two of them would
    // still compile.
    return {caseSensitiveButton_->isChecked(), regexButton_->isChecked(), wholeWordButton_->isChecked()};
}

void TerminalFindBarView::submitSearch(bool shift)
{
    // Shift-Return without a previous callback does nothing rather than find the next match.
    if (shift) {
        if (onFindPrevious)
            onFindPrevious();
    } else if (onFindNext) {
        onFindNext();
    }
}

void TerminalFindBarView::optionChanged()
{
    if (onOptionsChanged)
        onOptionsChanged(options());
}

bool TerminalFindBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != searchField_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        if (onClose)
            onClose();
        // Escape is consumed even when onClose is unset, so it does not travel on to the field or
        // the parent.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: submitSearch(key->modifiers().testFlag(Qt::ShiftModifier)); return true;
    // False lets the field handle the key as normal editing.
    default: return false;
    }
}

void TerminalFindBarView::takeApplicationPalette()
{
    // The window colour is the only one the view sets for itself; the rest comes down as it is.
    // Setting the same colour again changes nothing and sends no event.
    QPalette colors;
    colors.setColor(QPalette::Window, QApplication::palette(this).color(QPalette::Window));
    setPalette(colors);
}

void TerminalFindBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        takeApplicationPalette();
}

void TerminalFindBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = palette().color(QPalette::Window);
    // 235 of 255 is about 92 percent opaque.
    fill.setAlpha(235);
    painter.fillPath(shape, fill);
}

} // namespace vorlith
