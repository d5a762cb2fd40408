#include "app/runtime/TerminalRuntimeService.h"
#include "app/ui/app/CorvaneApp.h"
#include "app/ui/window/MainWindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!corvane::ui::CorvaneApp::hasDisplay()) {
        std::fputs("corvane: no display to open a window on (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));
    int status = 0;
    {
        corvane::ui::CorvaneApp app(
            {corvane::TerminalRuntimeService::runtimeRoot(), corvane::TerminalRuntimeService::helperExecutable()});
        if (!app.openMainWindow()) {
            std::fputs("corvane: the main window could not be opened\n", stderr);
            return 1;
        }
        status = QApplication::exec();
    }
    return status;
}
