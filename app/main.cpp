#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/preview/TerminalPreviewDocument.h"
#include "app/runtime/TerminalRuntimeService.h"
#include "app/ui/app/CorvaneApp.h"
#include "app/ui/app/CorvaneCommandLine.h"
#include "app/ui/app/SingleInstance.h"
#include "app/ui/preview/MarkdownWebViewLoader.h"
#include "app/ui/projects/TerminalProjectImportView.h"
#include "app/ui/window/MainWindow.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    using corvane::ui::CorvaneCommandLine;
    // `corvane tabs`, `corvane mcp` and the like belong to the bridge script, which shares the
    // program's name: hand them to the installed script whichever of the two PATH finds first.
    std::error_code same;
    if (argc > 1 && corvane::CorvaneCLIInstaller::isScriptCommand(argv[1])
        && corvane::CorvaneCLIInstaller::isInstalled()
        && !std::filesystem::equivalent(corvane::CorvaneCLIInstaller::executablePath(), "/proc/self/exe", same)) {
        const std::string& script = corvane::CorvaneCLIInstaller::executablePath();
        argv[0] = const_cast<char*>(script.c_str());
        ::execv(script.c_str(), argv);
        std::perror("corvane: the bridge script could not be started");
        return 1;
    }
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    const auto commandLine = CorvaneCommandLine::parse(std::vector<std::string>(argv, argv + argc),
                                                       error ? std::string("/") : here.string());
    if (commandLine.outcome != CorvaneCommandLine::Outcome::run) {
        std::fputs(commandLine.text.c_str(),
                   commandLine.outcome == CorvaneCommandLine::Outcome::error ? stderr : stdout);
        return commandLine.exitStatus();
    }
    if (!corvane::ui::CorvaneApp::hasDisplay()) {
        std::fputs("corvane: no display to open a window on (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    corvane::ui::installMarkdownWebViewLoader();
    QApplication::setDesktopFileName(QStringLiteral("corvane"));

    const std::string runtimeRoot = corvane::TerminalRuntimeService::runtimeRoot();
    corvane::ui::SingleInstance instance(corvane::ui::SingleInstance::socketPath(runtimeRoot));
    if (instance.forward(commandLine.request))
        return 0; // the running instance has it
    const std::string helper = corvane::TerminalRuntimeService::helperExecutable();
    // The daemon is found, or started, while the window is built: the first tab's own start then
    // finds it answering. A failure here is left to that start, which reports it.
    auto daemonReady = std::async(std::launch::async, [runtimeRoot, helper] {
        try {
            corvane::TerminalRuntimeService::connectOrLaunch(runtimeRoot, helper);
        } catch (...) {
        }
    });
    int status = 0;
    {
        corvane::ui::CorvaneApp app({runtimeRoot, helper});
        if (!app.openMainWindow()) {
            std::fputs("corvane: the main window could not be opened\n", stderr);
            return 1;
        }
        (void)instance.listen([&app](const corvane::ui::CorvaneLaunchRequest& request) { app.open(request); });
        if (commandLine.request.opensTab())
            app.open(commandLine.request);
        status = QApplication::exec();
    }
    corvane::TerminalPreviewDocument::waitForLoads();
    corvane::ui::TerminalProjectImportView::waitForScans();
    return status;
}
