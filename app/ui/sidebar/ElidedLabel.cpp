/*
 * Keeps the whole text in full_ and hands QLabel only a cut version, which elide() works out anew
 * on construction, new text, resize and font change.
 */
#include "app/ui/sidebar/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace corvane::ui {

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), mode_(mode)
{
    // Ignored lets the layout go below the hinted width, so a long text cannot force the sidebar
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    elide();
}

void ElidedLabel::setFullText(QString text)
{
    if (text == full_)
        return;
    full_ = std::move(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(full_, mode_, std::max(0, width()));
    // setText() asks for a new layout pass, so an unchanged result is not set again.
    if (shown != text())
        setText(shown);
}

} // namespace corvane::ui
