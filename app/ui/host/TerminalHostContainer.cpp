/*
 * Stacks a tab's layers and keeps them in step with the container's size and the skin. A resize
 * runs layoutViews, which gives the glass and the tint the whole area and splits the width into
 * two margins and the terminal. applyAppearance recolours the layers and leaves their frames
 * alone. The margin function is set from outside after construction, so whoever changes it, or the
 * font it depends on, has to call layoutViews for the new margin to show.
 */
#include "app/ui/host/TerminalHostContainer.h"

#include "app/features/host/TerminalPreferenceSignature.h"
#include "app/ui/SkinStyle.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QWidget* filledView(QWidget* parent, const char* name)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAutoFillBackground(true);
    // Mouse events go on as if this view were not there, so the tint and the margins swallow no
    // clicks.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

void fill(QWidget* view, QColor color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

void place(QWidget* view, const QRect& frame)
{
    if (view->geometry() != frame)
        view->setGeometry(frame);
}

} // namespace

// The tab's glass: its colour at the glass opacity, a lighter veil where the desktop shows
// through the window.
class GlassView final : public QWidget {
public:
    explicit GlassView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("terminal-glass"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setGlass(QColor colour, double opacity)
    {
        if (colour == colour_ && opacity == opacity_)
            return;
        colour_ = colour;
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor colour = colour_;
        // The alpha is worked out at paint time, since it depends on the window the widget sits in
        // by then.
        colour.setAlphaF(static_cast<float>(glassAlpha(opacity_, windowShowsDesktop(this))));
        QPainter(this).fillRect(rect(), colour);
    }

private:
    QColor colour_;
    double opacity_ = 0;
};

TerminalHostContainer::TerminalHostContainer(QWidget* terminalView) : terminalView_(terminalView)
{
    setObjectName(QStringLiteral("terminal-host"));
    glass_ = new GlassView(this);
    glass_->hide();
    tintView_ = filledView(this, "terminal-tint");
    fill(tintView_, Qt::transparent);
    leadingMarginView_ = filledView(this, "terminal-margin-leading");
    trailingMarginView_ = filledView(this, "terminal-margin-trailing");
    terminalView_->setParent(this);
    // setParent hides the widget, so it has to be shown again.
    terminalView_->show();
    setFocusProxy(terminalView_);
    layoutViews();
}

QWidget* TerminalHostContainer::visualEffectView() const { return glass_; }

void TerminalHostContainer::layoutViews()
{
    const QRect bounds = rect();
    place(glass_, bounds);
    place(tintView_, bounds);
    // The margin is rounded up to whole pixels and held between 0 and half the width. At width 101
    // a result of 7.2 gives 8 and leaves the terminal 85 pixels; a result of 80 is cut to 50 and
    // leaves 1.
    const int margin = std::clamp(static_cast<int>(std::ceil(marginForWidth ? marginForWidth(bounds.width()) : 0)), 0,
                                  bounds.width() / 2);
    place(leadingMarginView_, QRect(0, 0, margin, bounds.height()));
    place(trailingMarginView_, QRect(std::max(0, bounds.width() - margin), 0, margin, bounds.height()));
    // The terminal may have been taken elsewhere (a test, a panel); only its own child is placed.
    if (terminalView_ && terminalView_->parentWidget() == this)
        place(terminalView_,
              QRect(bounds.x() + margin, bounds.y(), std::max(0, bounds.width() - 2 * margin), bounds.height()));
}

void TerminalHostContainer::applyAppearance(const TerminalPreferenceSignature& signature)
{
    const auto& skin = signature.skin;
    glass_->setVisible(signature.glassEnabled);
    glass_->setGlass(qColor(skin.terminalBackgroundColor()), signature.glassOpacity);
    fill(tintView_, qColor(withClampedAlpha(skin.terminalCaretColor(), signature.tintOpacity)));
    const QColor background = qColor(withClampedAlpha(skin.terminalBackgroundColor(), signature.terminalOpacity));
    fill(leadingMarginView_, background);
    fill(trailingMarginView_, background);
}

void TerminalHostContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

} // namespace corvane::ui
