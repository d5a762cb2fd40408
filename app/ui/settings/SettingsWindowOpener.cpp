/*
 * Keeps one settings window for the whole process in a function-local record, together with its
 * view, its session and a weak link to the notification coordinator. The first open builds the
 * parts and wires them up; later opens resize, show, centre and activate what is already there.
 * Key presses arrive through an application-wide event filter. A plain Escape ends the edit in
 * progress and, one turn later, saves the API key draft, closing the window only when that
 * succeeds.
 */
#include "app/ui/settings/SettingsWindowOpener.h"

#include "app/features/agents/TerminalNotificationCoordinator.h"
#include "app/model/L10n.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/ui/settings/SettingsView.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace corvane::ui {

namespace {

// The record owns the session, because the view holds a reference to it and the Escape handler a
// raw pointer. The window and view are guarded pointers that turn null if the widgets are
// destroyed.
struct Slots {
    QPointer<SettingsWindow> window;
    QPointer<SettingsView> view;
    std::unique_ptr<SettingsWindowSession> session;
    std::weak_ptr<TerminalNotificationCoordinator> notifications;
};

Slots& stored()
{
    static Slots slots;
    return slots;
}

// With a free area of 1920 × 1040 at the origin the centre is (959, 519), so a 980 × 680 window
// goes to (469, 179).
void centre(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    if (auto* focus = window->focusWidget())
        focus->clearFocus();
}

void handleEscape(QPointer<SettingsWindow> window, SettingsWindowSession* session, TerminalPreferences* preferences)
{
    // Ends any edit in progress, so its text reaches the draft.
    if (window)
        if (auto* focus = window->focusWidget())
            focus->clearFocus();
    // The save waits one turn so that work queued by the lost focus runs before the draft is read.
    // The window is guarded, but the session and preferences are plain pointers and must still
    // exist then.
    QTimer::singleShot(0, qApp, [window, session, preferences] {
        if (session->saveAPIKeyDraft(*preferences)) {
            if (window)
                window->close();
        } else {
            QApplication::beep();
        }
    });
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    // Closing must leave the object alive, since the next open shows the same window again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The window's key entry: seen before any of its widgets (a text field would keep Escape).
    qApp->installEventFilter(this);
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events of the whole application. Comparing with the native window handle
    // picks this window's key presses before they are passed on to a widget; the handle is null
    // until the native window exists.
    if (event->type() == QEvent::KeyPress && windowHandle() && watched == static_cast<QObject*>(windowHandle())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (key->key() == Qt::Key_Escape && handleEscapeKey(key->modifiers()))
            return true;
        if (key->key() == Qt::Key_W && (key->modifiers() & held) == Qt::ControlModifier && !hasAttachedSheet()) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SettingsWindow::hasAttachedSheet() const
{
    const auto dialogs = findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* d) { return d->isVisible(); });
}

bool SettingsWindow::handleEscapeKey(Qt::KeyboardModifiers modifiers)
{
    constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Returning false leaves the key to normal delivery, so an open sheet can take Escape itself.
    if ((modifiers & held) != 0 || hasAttachedSheet() || !onEscape)
        return false;
    onEscape();
    return true;
}

void SettingsWindowOpener::present(QWidget* window)
{
    centre(window);
    // The window is the timer's context object, so the second pass is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, window, [window] { centre(window); });
}

void SettingsWindowOpener::open(TerminalPreferences& preferences)
{
    auto& slots = stored();
    // The preferences given on the first open stay bound to the view and the Escape handler; while
    // the window exists, a later call's argument is not used.
    if (!slots.window) {
        auto session = std::make_unique<SettingsWindowSession>();
        auto* window = new SettingsWindow;
        auto* view = new SettingsView(preferences, TerminalProfileStore::shared(), *session, window);
        // The coordinator is looked up only while the window is built, so it has to be set before
        // the first open to be connected here.
        if (auto coordinator = slots.notifications.lock())
            connectNotificationPermission(*view, coordinator);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        window->setWindowTitle(QString::fromStdString(L10n::string("settings.title")));
        window->onEscape = [guard = QPointer<SettingsWindow>(window), s = session.get(), p = &preferences] {
            handleEscape(guard, s, p);
        };
        slots.session = std::move(session);
        slots.window = window;
        slots.view = view;
    }
    SettingsWindow* window = slots.window;
    window->setFixedSize(contentWidth, contentHeight);
    window->show();
    present(window);
    window->raise();
    window->activateWindow();
}

void SettingsWindowOpener::setNotificationCoordinator(std::weak_ptr<TerminalNotificationCoordinator> coordinator)
{
    stored().notifications = std::move(coordinator);
}

void SettingsWindowOpener::connectNotificationPermission(
    SettingsView& view, const std::shared_ptr<TerminalNotificationCoordinator>& coordinator)
{
    // The callbacks hold the coordinator weakly, so a view does not keep it alive. Once it is gone
    // the status reads as unknown and requests do nothing.
    std::weak_ptr<TerminalNotificationCoordinator> weak = coordinator;
    auto& permission = view.notificationPermission;
    permission.statusLabelKey = [weak] {
        auto c = weak.lock();
        return c ? c->authorizationStatusKey() : std::string("notifications.permission.unknown");
    };
    permission.statusSymbol = [weak] {
        auto c = weak.lock();
        return c ? c->authorizationStatusSystemImage() : std::string("questionmark.circle");
    };
    permission.canRequestAuthorization = [weak] {
        auto c = weak.lock();
        return c && c->canRequestAuthorization();
    };
    permission.requestAuthorization = [weak] {
        if (auto c = weak.lock())
            c->requestAuthorization();
    };
    permission.openSystemSettings = [weak] {
        auto c = weak.lock();
        return c && c->openSystemNotificationSettings();
    };
    // The permission is read back later: the section redraws when it lands.
    auto changes = std::make_shared<Signal<>::Connection>(
        coordinator->changed.connect([guard = QPointer<SettingsView>(&view)] {
            if (guard)
                guard->scheduleRefresh();
        }));
    // This slot keeps the shared connection alive, and resets it when the view is destroyed.
    QObject::connect(&view, &QObject::destroyed, [changes] { changes->reset(); });
    view.scheduleRefresh();
}

SettingsWindow* SettingsWindowOpener::window() { return stored().window; }

SettingsView* SettingsWindowOpener::view() { return stored().view; }

SettingsWindowSession* SettingsWindowOpener::session() { return stored().session.get(); }

} // namespace corvane::ui
