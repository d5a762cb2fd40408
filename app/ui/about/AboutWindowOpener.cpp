/*
 * Keeps a single About window in a function-local static and reuses it for each open. The first
 * call builds a parentless window around the view; later ones restore that window, and both end by
 * centring, raising and activating it. The preferences of a later call are not used, as the view
 * stays bound to the first.
 */
#include "app/ui/about/AboutWindowOpener.h"

#include "app/model/L10n.h"
#include "app/ui/EscapeCloses.h"
#include "app/ui/about/AboutView.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace corvane::ui {

namespace {

QPointer<QWidget>& stored()
{
    static QPointer<QWidget> window;
    return window;
}

void centreAndClearFocus(QWidget* window)
{
    window->setFixedSize(AboutView::contentWidth, AboutView::contentHeight);
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an area of 1920 by 1080 from the origin the centre is (959, 539), which puts the
        // corner at (609, 289).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // The window itself holds the focus, so no control in it does.
    window->setFocus(Qt::OtherFocusReason);
}

void bringForward(QWidget* window)
{
    centreAndClearFocus(window);
    // Repeated from the event loop, after showing; the window as context drops the call if it is
    // destroyed first.
    QTimer::singleShot(0, window, [window] { centreAndClearFocus(window); });
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AboutWindowOpener::open(TerminalPreferences& preferences)
{
    if (QWidget* existing = stored()) {
        existing->showNormal();
        bringForward(existing);
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                            | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setWindowTitle(QString::fromStdString(L10n::string("about.window.title")));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AboutView(preferences));
    closeOnEscape(window);
    stored() = window;
    bringForward(window);
}

QWidget* AboutWindowOpener::window() { return stored(); }

} // namespace corvane::ui
