// Start to first prompt: opening a tab (launch descriptor, start-up files, daemon session,
// output routing) until the shell's first context marker, for bash, zsh and fish, beside the
// same shell with the same arguments and environment started straight on a pty. A tab is
// measured twice: through the headless host runtime, and through the view-backed host
// controller with its terminal view on the offscreen platform.

#include "PlainReport.h"

#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalView.h"
#include "app/ui/host/TerminalHostController.h"

#include "app/features/host/HeadlessHostScreen.h"
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/shell/LocalShellLaunch.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "common/Date.h"
#include "common/LoopMainQueue.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Odd on purpose: median() then lands on a true middle sample, index 3 of 7, with three sorted
// values on either side.
constexpr int runs = 7;
// Ends right after "context=", so directStart() matches the marker whatever value follows.
constexpr std::string_view promptMarker = "\x1b]777;Corvane;context=";

// Lets tabStart() create a session without a terminal view. The host runtime is started there by
// an explicit call, so the session's factory only has to supply an object, and its actions can do
// nothing.
class NoController final : public TerminalHostControlling {
public:
    void startWhenReady() override {}
    void sendInput(std::string) override {}
    void terminate(bool) override {}
    bool isProcessRunning() const override { return true; }
    bool hasForegroundProcess() const override { return false; }
    std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override { return std::nullopt; }
    void reconnectSSH() override {}
    void reconnectRuntime() override {}
    void startSessionTunnel(const SessionTunnelConfiguration&) override {}
    void stopSessionTunnel() override {}
    void refreshAgentState(Date) override {}
};

// Takes its own copy, so sorting leaves the caller's samples in run order. The vector must not be
// empty; for an even count the result is the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The shell straight on a pty: fork, exec, read until the first prompt marker.
double directStart(const LocalShellLaunchDescriptor& d, const std::string& directory)
{
    const double start = monotonicSeconds();
    // winsize takes rows before columns, so this is the same 100 by 30 terminal that tabStart()
    // asks for with the columns first.
    winsize size{30, 100, 0, 0};
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0)
            _exit(126);
        // argv[0] is execName rather than the path, because a shell can change its behaviour by
        // it; a leading dash, for example, makes a login shell. The pointers borrow from the
        // descriptor, which stays alive until execve replaces the process.
        std::vector<char*> argv{const_cast<char*>(d.execName.c_str())};
        for (const auto& a : d.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : d.environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // The shell gets exactly the descriptor's environment, nothing from the setenv calls in
        // main(). execve returns only on failure, and _exit then ends the child without running
        // the parent's exit handlers or flushing its copied buffers.
        execve(d.executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    std::string seen;
    double elapsed = -1;
    while (elapsed < 0) {
        pollfd p{fd, POLLIN, 0};
        // The 20 seconds apply to each wait for output, not to the whole start. A timeout or an
        // error leaves elapsed at -1, which main() reads as a failed run.
        if (::poll(&p, 1, 20000) <= 0)
            break;
        char buffer[4096];
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Output is collected because a read can end inside the marker: "context" in one chunk and
        // "=" in the next would match in neither alone.
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(promptMarker) != std::string::npos)
            elapsed = monotonicSeconds() - start;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
    return elapsed;
}

// A tab: descriptor, session, host runtime and daemon session, until the first marker has
// been routed into the session.
double tabStart(LoopMainQueue& main, ProfileShellKind kind, const std::string& root, const std::string& daemon,
                const std::string& directory, const LocalShellLaunch::Environment& inherited)
{
    // The clock also covers building the launch descriptor, while directStart() is handed a
    // finished one, so that work is part of the reported ratio.
    const double start = monotonicSeconds();
    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.shell = kind;
    const auto launch = LocalShellLaunch::localShellDescriptor(profile, inherited).runtimeLaunch(directory, 100, 30);
    auto session = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [](std::weak_ptr<TerminalSession>) { return std::make_unique<NoController>(); });
    auto runtime = TerminalHostRuntime::make(main, session, std::make_shared<HeadlessHostScreen>(100, 30), root,
                                             daemon);
    runtime->startRuntimeSession(launch);
    // Success is judged by the session's state and not by raw bytes, so the time includes the
    // routing. When the wait gives up, the function returns -1.
    const bool ok = main.runUntil([&] { return session->latestReportedContext.has_value(); }, 20);
    const double elapsed = monotonicSeconds() - start;
    runtime->close();
    // Turns the queue briefly after close(), so that work still waiting there can run before the
    // runtime and session are destroyed. The elapsed time is already taken.
    main.runFor(0.05);
    return ok ? elapsed : -1;
}

// A tab through the host controller: its view in a shown window, the session started as the
// window starts it, until the first marker has been routed into the session.
double controllerStart(ui::TerminalHostEnvironment& environment, QWidget& window, ProfileShellKind kind,
                       const std::string& directory)
{
    const double start = monotonicSeconds();
    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.shell = kind;
    // The factory lambda copies this pointer, so the environment has to outlive the session;
    // main() keeps it until the end.
    auto* env = &environment;
    auto session = TerminalSession::make(environment.main, 1,
                                         TerminalLaunchConfiguration::localShell(directory, profile), Uuid::random(),
                                         [env](std::weak_ptr<TerminalSession> s) {
                                             return std::make_unique<ui::TerminalHostController>(*env, std::move(s));
                                         });
    auto* view = ui::hostController(*session)->view();
    view->setParent(&window);
    view->setGeometry(window.rect());
    // Needed even though the window is already visible, since setParent() hides a widget.
    view->show();
    session->startProcessIfNeeded();
    const double deadline = start + 20;
    while (!session->latestReportedContext.has_value() && monotonicSeconds() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would spin and compete with the shell for the processor. The pause also limits how
        // finely the arrival of the marker is timed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool ok = session->latestReportedContext.has_value();
    const double elapsed = monotonicSeconds() - start;
    session->close();
    session.reset();
    // Handles events left over from the closed session here, so that they don't fall into the next
    // measurement.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ok ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    bench::PlainReport report(argc, argv);
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to its argc and argv, so both are locals that live as long as
    // it does. The real arguments go to the report alone.
    int qtArgc = 1;
    char qtName[] = "bench-shellstart";
    char* qtArgv[] = {qtName, nullptr};
    QApplication application(qtArgc, qtArgv);
    char pattern[] = "/tmp/cvshellstart-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    // A new, empty home keeps the start-up files of whoever runs the benchmark out of the timings.
    const std::string home = base + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    const std::string root = base + "/Runtime";
    const std::string daemon = std::string(CORVANE_BINARY_DIR) + "/daemon/corvane-runtime";
    const LocalShellLaunch::Environment inherited{{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"LANG", "C.UTF-8"}};

    LoopMainQueue main;
    // The daemon is started once, by a first tab that is not measured.
    (void)tabStart(main, ProfileShellKind::bash, root, daemon, home, inherited);

    vorlith::QtMainQueue qtMain;
    UserDefaults defaults(base + "/defaults.json");
    TerminalPreferences preferences(defaults);
    ui::TerminalHostEnvironment environment{qtMain, root, daemon, &preferences};
    QWidget window;
    window.resize(900, 560);
    window.show();

    bool ok = true;
    for (const auto kind : {ProfileShellKind::bash, ProfileShellKind::zsh, ProfileShellKind::fish}) {
        TerminalProfile profile;
        profile.shell = kind;
        const auto descriptor = LocalShellLaunch::localShellDescriptor(profile, inherited);
        std::vector<double> tab, controller, direct;
        // The three ways take turns within each round, so a slow change in machine load touches
        // them alike instead of skewing one.
        for (int i = 0; i < runs; ++i) {
            tab.push_back(tabStart(main, kind, root, daemon, home, inherited));
            controller.push_back(controllerStart(environment, window, kind, home));
            direct.push_back(directStart(descriptor, home));
        }
        // Checked before the medians, which would hide a failure: a single -1 among seven samples
        // sorts to the front and index 3 still holds a plausible time. The shell is then left out
        // of the report, but the others are still measured.
        if (*std::min_element(tab.begin(), tab.end()) < 0 || *std::min_element(direct.begin(), direct.end()) < 0
            || *std::min_element(controller.begin(), controller.end()) < 0) {
            std::fprintf(stderr, "shellstart: %s never showed its first prompt marker\n", descriptor.shellName.c_str());
            ok = false;
            continue;
        }
        const double t = median(tab), c = median(controller), d = median(direct);
        // Medians of 0.3 s for the tab and 0.2 s for the direct start give a ratio of 1.5.
        report.add("shellstart/" + descriptor.shellName + "/tab", t, {{"ratio_to_direct_pty", t / d}});
        report.add("shellstart/" + descriptor.shellName + "/controller", c, {{"ratio_to_direct_pty", c / d}});
        report.add("shellstart/" + descriptor.shellName + "/direct-pty", d);
    }

    // Has to come before the directory is removed, because the connection is made through root,
    // which lies inside it. A failed request is ignored and doesn't change the exit code.
    try {
        TerminalRuntimeConnection connection(root);
        (void)connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::shutdownIfEmpty));
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    // finish() stands first so that it runs even when a shell has failed.
    return report.finish() && ok ? 0 : 1;
}
