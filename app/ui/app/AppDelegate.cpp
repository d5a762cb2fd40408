/*
 * Sends a closed last window and termination signals through one quit flow. Signals arrive through
 * a pipe, so the real work runs in the event loop and not in the handler. The lifecycle then
 * answers whether quitting may go on: a cancel leaves the application running, and a yes sets the
 * flag shared with the window code before the windows close.
 */
#include "app/ui/app/AppDelegate.h"

#include "app/model/L10n.h"
#include "app/ui/window/TerminalWindowCloseState.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write() is among the few calls a signal handler may make, and the non-blocking pipe keeps a
    // full buffer from stalling it.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

AppDelegate::AppDelegate(std::shared_ptr<TerminalRuntimeWorkspaceLifecycle> lifecycle, Tell tell, QObject* parent)
    : QObject(parent), lifecycle_(std::move(lifecycle)), tell_(std::move(tell))
{
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { requestTermination(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
}

bool AppDelegate::applicationShouldTerminate()
{
    // Once a quit has been allowed, later requests pass without asking the lifecycle again.
    if (TerminalWindowCloseState::isTerminating)
        return true;
    const auto reply = lifecycle_->terminationReply(tell_);
    if (reply == TerminalRuntimeWorkspaceLifecycle::Termination::cancel)
        return false;
    TerminalWindowCloseState::isTerminating = true;
    return true;
}

void AppDelegate::requestTermination()
{
    if (terminating_)
        return;
    // A message box shown by tell_ runs its own event loop, where a second signal could start the
    // flow again; the flag drops it.
    terminating_ = true;
    const bool allowed = applicationShouldTerminate();
    terminating_ = false;
    if (!allowed)
        return;
    // The windows close without closing their tabs; the shells stay with the daemon.
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate() { TerminalWindowCloseState::isTerminating = true; }

void AppDelegate::watchTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Empties the pipe, so three signals waiting together lead to one request.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        requestTermination();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void AppDelegate::tellWithMessageBox(const TerminalRuntimeExitAlert& alert)
{
    // The platform's one button: the quit is already cancelled, there is nothing to choose.
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(L10n::string(alert.messageKey)));
    box.setInformativeText(QString::fromStdString(L10n::string(alert.detailKey)));
    box.exec();
}

} // namespace corvane::ui
