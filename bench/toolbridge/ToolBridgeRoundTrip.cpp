// Round trips through the tool folder against a real bash tab of the real daemon: a request
// file written, the bridge's tick, the response file read. A read action (list_session_tunnels)
// and an input action (send_text under the caller's lease, answered when the daemon took the
// bytes), each served by a tick called at once and by the bridge's own 0.35 s timer. The peer is
// the same input handed straight to the tab's controller, without files.
// Then the cost of publishing state while twenty tabs with full scrollback stream output.
// Runs itself inside a private D-Bus session with a Secret Service, which holds the token.

#include "PlainReport.h"
#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalView.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "common/Date.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

bool spinUntil(const std::function<bool()>& done, double seconds = 30)
{
    const double deadline = monotonicSeconds() + seconds;
    while (!done()) {
        if (monotonicSeconds() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

struct Client {
    TerminalToolBridge& bridge;
    std::string token;
    int serial = 0;

    // Seconds from writing the request to reading its answer; `serve` drives the bridge.
    double roundTrip(nlohmann::json request, const std::function<void()>& serve)
    {
        const std::string id = Uuid::random().toString();
        request["id"] = id;
        request["clientID"] = "bench";
        request["authToken"] = token;
        const auto folder = bridge.location().requestsDirectory();
        const auto answer = bridge.location().responsesDirectory() + "/" + id + ".json";
        const double start = monotonicSeconds();
        {
            std::ofstream(folder + "/." + id + ".tmp") << request.dump();
        }
        fs::rename(folder + "/." + id + ".tmp", folder + "/" + id + ".json");
        if (serve)
            serve();
        if (!spinUntil([&] { return fs::exists(answer); }))
            return -1;
        std::ifstream in(answer);
        nlohmann::json response = nlohmann::json::parse(in);
        const double elapsed = monotonicSeconds() - start;
        fs::remove(answer);
        return response.value("ok", false) ? elapsed : -1;
    }
};

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Twenty bash tabs with full scrollback keep printing while the bridge ticks at its own
// period. The bridge's share is the processor time of its ticks (signature, state encoding)
// plus the time its writer takes for each state file, over the wall time; the peer is the
// processor time of the whole application (terminals, views, daemon client) in the same window.
bool measurePublishing(bench::PlainReport& report, TerminalWorkspace& workspace, TerminalToolBridge& bridge,
                       const std::string& base, const TerminalProfile& profile, QWidget& window,
                       std::int64_t scrollback)
{
    while (workspace.tabs().size() < 20) {
        auto tab = workspace.openNewTab(base, profile);
        if (auto* c = dynamic_cast<ui::TerminalHostController*>(&tab->controller())) {
            c->view()->setParent(&window);
            c->view()->setGeometry(0, 0, 900, 560);
            c->view()->show();
        }
        tab->startProcessIfNeeded();
    }
    const auto tabs = workspace.tabs();
    const auto running = [&] {
        return std::all_of(tabs.begin(), tabs.end(), [](const auto& t) { return t->shellName().has_value(); });
    };
    if (!spinUntil(running, 60)) {
        std::fprintf(stderr, "the twenty tabs did not start\n");
        return false;
    }
    for (const auto& t : tabs)
        t->controller().sendInput("seq -f 'history line %g of the scrollback, long enough to fill it' 1 "
                                  + std::to_string(scrollback + 500) + "\r");
    spinUntil([] { return false; }, 3);
    for (const auto& t : tabs)
        t->controller().sendInput("while :; do seq -f 'streamed %g' 1 40; sleep 0.05; done\r");
    spinUntil([] { return false; }, 1);

    constexpr double window_seconds = 12;
    const std::int64_t firstSequence = bridge.snapshotSequence();
    double bridgeSeconds = 0;
    int ticks = 0;
    const double wallStart = monotonicSeconds();
    const double processStart = processSeconds();
    while (monotonicSeconds() - wallStart < window_seconds) {
        spinUntil([] { return false; }, TerminalToolBridge::tickInterval);
        const double cpu = threadSeconds();
        bridge.tick();
        bridgeSeconds += threadSeconds() - cpu;
        const double wall = monotonicSeconds();
        bridge.flushWrites();
        bridgeSeconds += monotonicSeconds() - wall;
        ++ticks;
    }
    const double wall = monotonicSeconds() - wallStart;
    const double applicationShare = (processSeconds() - processStart) / wall;
    const double bridgeShare = bridgeSeconds / wall;
    const auto writes = bridge.snapshotSequence() - firstSequence;
    for (const auto& t : tabs)
        t->controller().sendInput("\x03");
    report.add("tool-bridge/publishing-20-streaming-tabs-per-tick", bridgeSeconds / ticks,
               {{"bridge_core_share_percent", bridgeShare * 100},
                {"application_core_share_percent", applicationShare * 100},
                {"ratio_to_application", bridgeShare / applicationShare},
                {"state_writes_per_second", static_cast<double>(writes) / wall}});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("CORVANE_BENCH_PRIVATE_SECRETS")) {
        ::setenv("CORVANE_BENCH_PRIVATE_SECRETS", "1", 1);
        const std::string script = std::string(CORVANE_SOURCE_DIR) + "/scripts/with-secret-service.sh";
        std::vector<char*> args{const_cast<char*>("bash"), const_cast<char*>(script.c_str())};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv("/bin/bash", args.data());
        std::perror("bash");
        return 1;
    }
    bench::PlainReport report(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::setenv("SHELL", "/bin/bash", 1);
    int qtArgc = 1;
    char qtName[] = "bench-toolbridge";
    char* qtArgv[] = {qtName, nullptr};
    QApplication application(qtArgc, qtArgv);
    char pattern[] = "/tmp/cvtoolbridge-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    const std::string root = base + "/Runtime";
    const std::string daemon = std::string(CORVANE_BINARY_DIR) + "/daemon/corvane-runtime";

    vorlith::QtMainQueue qtMain;
    UserDefaults defaults(base + "/defaults.json");
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    preferences->toolBridgeWritesEnabled.set(true);
    auto profiles = std::make_shared<TerminalProfileStore>(defaults);
    ui::TerminalHostEnvironment environment{qtMain, root, daemon, preferences.get()};
    QWidget window;
    window.resize(900, 560);
    auto workspace = TerminalWorkspace::make({.main = qtMain,
                                              .makeController =
                                                  [&environment](std::weak_ptr<TerminalSession> s) {
                                                      return std::make_unique<ui::TerminalHostController>(environment,
                                                                                                          std::move(s));
                                                  },
                                              .uptime = [] { return 100.0; }},
                                             false, profiles, std::nullopt, true);

    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.shell = ProfileShellKind::bash;
    profile.promptStyle = PromptStyle::system;
    auto tab = workspace->openNewTab(base, profile);
    auto* controller = dynamic_cast<ui::TerminalHostController*>(&tab->controller());
    controller->view()->setParent(&window);
    controller->view()->setGeometry(0, 0, 900, 560);
    window.show();
    tab->startProcessIfNeeded();
    if (!spinUntil([&] { return controller->isProcessRunning() && tab->shellName(); })) {
        std::fprintf(stderr, "bash did not start\n");
        return 1;
    }

    auto bridge = std::make_shared<TerminalToolBridge>(qtMain, TerminalToolLocation(base + "/Tools"));
    bridge->attach(workspace, preferences);
    Client client{*bridge, TerminalToolAccess::pair("bench")};
    const std::string tabID = tab->id.toString();
    const nlohmann::json read = {{"action", "list_session_tunnels"}};
    // Ctrl+U: clears bash's empty line, so the input leaves no trace however often it is sent.
    const nlohmann::json input = {{"action", "send_text"}, {"tab", tabID}, {"controlID", "bench"}, {"text", "\x15"}};
    if (client.roundTrip({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "bench"}}, nullptr) < 0) {
        std::fprintf(stderr, "takeover failed\n");
        return 1;
    }

    bool ok = true;
    std::vector<double> direct;
    for (int i = 0; i < 200 && ok; ++i) {
        bool done = false;
        const double start = monotonicSeconds();
        controller->submitToolInput("\x15", std::string("bench"), [&](const auto& error) { done = !error; });
        ok = spinUntil([&] { return done; });
        direct.push_back(monotonicSeconds() - start);
    }
    const double directMedian = ok ? percentile(direct, 0.5) : 1;
    if (ok)
        report.add("tool-bridge/input-direct-to-controller", directMedian,
                   {{"median_ms", directMedian * 1e3}, {"p99_ms", percentile(direct, 0.99) * 1e3}});

    // A tick at once: what the bridge itself costs.
    bridge->stop();
    // A client writes at any moment of the timer's period: each request waits a spread share
    // of the period first, so the timer's figures are not all one full period.
    const auto measure = [&](const std::string& name, const nlohmann::json& request, int runs,
                             const std::function<void()>& serve) {
        std::vector<double> times;
        for (int i = 0; i < runs && ok; ++i) {
            if (!serve)
                spinUntil([] { return false; }, TerminalToolBridge::tickInterval * (i % 10) / 10.0);
            const double t = client.roundTrip(request, serve);
            ok = t >= 0;
            times.push_back(t);
        }
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", name.c_str());
            return;
        }
        const double median = percentile(times, 0.5);
        report.add(name, median,
                   {{"median_ms", median * 1e3},
                    {"p99_ms", percentile(times, 0.99) * 1e3},
                    {"ratio_to_direct_input", median / directMedian}});
    };
    measure("tool-bridge/read-round-trip-tick", read, 200, [&] { bridge->tick(); });
    measure("tool-bridge/input-round-trip-tick", input, 200, [&] { bridge->tick(); });
    // The bridge's own timer: the wait for the next tick comes on top.
    bridge->start();
    measure("tool-bridge/read-round-trip-timer", read, 40, nullptr);
    measure("tool-bridge/input-round-trip-timer", input, 40, nullptr);

    bridge->stop();
    if (ok)
        ok = measurePublishing(report, *workspace, *bridge, base, profile, window,
                               TerminalPreferences::clampScrollbackLines(preferences->scrollbackLines()));
    for (const auto& open : workspace->tabs())
        open->close();
    spinUntil([] { return false; }, 0.2);
    try {
        TerminalRuntimeConnection(root).send(TerminalRuntimeRequest(TerminalRuntimeAction::shutdownIfEmpty));
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return report.finish() && ok ? 0 : 1;
}
