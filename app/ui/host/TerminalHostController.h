#pragma once

#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/host/TerminalPreferenceSignature.h"
#include "app/features/host/TerminalStartupCommands.h"
#include "app/features/host/TerminalStartupWatch.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalHostControlling.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "common/MainQueue.h"

#include <QPointer>
#include <QWidget>

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vorlith {
class TerminalView;
}

namespace corvane {
struct TerminalProfile;
}

namespace corvane::ui {

class FocusableLocalProcessTerminalView;
class TerminalHostContainer;

// What every tab's host controller of one application shares.
struct TerminalHostEnvironment {
    MainQueue& main;
    std::string runtimeRoot;
    std::string helperExecutable;
    TerminalPreferences* preferences = nullptr;
};

// A tab's host controller with its terminal view: the view shows what the tab's daemon
// session writes and sends what is typed to it. The view is made on first use and belongs
// to the controller; whoever shows it only borrows it. Main thread only.
class TerminalHostController final : public TerminalHostControlling {
public:
    TerminalHostController(const TerminalHostEnvironment& environment, std::weak_ptr<TerminalSession> session);
    ~TerminalHostController() override;
    TerminalHostController(const TerminalHostController&) = delete;
    TerminalHostController& operator=(const TerminalHostController&) = delete;

    [[nodiscard]] vorlith::TerminalView* view();
    [[nodiscard]] FocusableLocalProcessTerminalView* terminalView();
    // The root of the tab's views (glass, tint, margins, terminal): what a window shows.
    [[nodiscard]] TerminalHostContainer* container();
    [[nodiscard]] const std::shared_ptr<TerminalHostRuntime>& runtime() const { return runtime_; }

    void startWhenReady() override;
    void terminate(bool preserveRuntimeSession) override;
    [[nodiscard]] bool isProcessRunning() const override;
    [[nodiscard]] bool hasForegroundProcess() const override;
    [[nodiscard]] std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override;
    void reconnectSSH() override;
    void reconnectRuntime() override;
    void startSessionTunnel(const SessionTunnelConfiguration& configuration) override;
    void stopSessionTunnel() override;
    void refreshAgentState(Date now) override;

    // The agent program running in the foreground of a local tab whose agent the daemon does not
    // follow, at most once a second; the session's agent monitor observes it, or loses it.
    void sampleForegroundAgent(Date now);
    // The agent kind whose name is the last path component of a process name.
    [[nodiscard]] static std::optional<TerminalAgentKind> agentKindForProcessName(std::string_view name);
    static constexpr double agentSampleInterval = 1;

    // A start that waits until the view has been in a window of at least 120 by 80 points at
    // one size for 0.25 s; any other start cancels it.
    void startWhenStable();
    // Arms that check again (the view entered a window or changed size).
    void scheduleStartWhenStable();
    [[nodiscard]] bool isStartPending() const { return pendingStart_; }
    [[nodiscard]] bool didStart() const { return started_; }
    static constexpr double stableStartDelay = 0.25;
    // The executable of a launch that may only attach; the daemon never spawns it.
    static constexpr std::string_view attachExistingOnlyExecutable = "/corvane-attach-existing-only";
    static constexpr int minimumStartWidth = 120;
    static constexpr int minimumStartHeight = 80;

    // Prepares and starts a local tab off screen, in a 900 by 560 window, so that its shell is
    // up with the grid of that size before the tab is shown; refused once started or prepared.
    void prewarm();
    // Takes the view out of the off-screen window for whoever shows it next.
    void releasePrewarmWindow();
    [[nodiscard]] bool wasPrewarmed() const { return wasPrewarmed_; }
    [[nodiscard]] QWidget* prewarmWindow() const { return prewarmWindow_.get(); }

    // The launch the tab's daemon session is created with, at the view's current grid size.
    [[nodiscard]] std::optional<TerminalRuntimeLaunch> launch();

    // Typed bytes for the tab's shell; held until its session accepts input.
    void sendInput(std::string bytes);

    // The directory the tab's shell is in, as an existing directory; none when unknown.
    [[nodiscard]] std::optional<std::string> currentDirectory() const;

    // Preferences onto the view: scrollback on every call; colours, font, cursor and options
    // only when one of them changed since the last call.
    void applyPreferences(const TerminalPreferences& preferences);
    [[nodiscard]] const std::optional<TerminalPreferenceSignature>& lastAppliedPreferences() const
    {
        return lastAppliedPreferences_;
    }
    // The margin left and right of the terminal, in points, for the current font and width.
    [[nodiscard]] double terminalMargin() const;

    // The start-up watch: true while the cover hides the shell's first output.
    [[nodiscard]] bool isStartupWatchRunning() const { return startupWatch_.isRunning(); }
    [[nodiscard]] int startupRedrawCount() const { return startupWatch_.redrawCount(); }
    [[nodiscard]] const std::string& typeAhead() const { return typeAhead_; }

    static constexpr std::size_t maximumTypeAhead = 64 * 1024;
    static constexpr double typeAheadRetryInterval = 0.05;
    static constexpr double redrawSizeHoldSeconds = 0.1;

private:
    class Screen;
    class TerminalDelegateRouter;

    [[nodiscard]] bool runtimeAcceptsInput() const;
    [[nodiscard]] bool viewMeetsStartSize() const;
    void beginStartupWatch();
    void scheduleStartupPromptPoll(double delay);
    void pollStartupPrompt();
    void endStartupWatch();
    [[nodiscard]] std::string screenText();
    void sendFormFeed();
    void runtimeReady();
    void runProfileStartupCommands(const std::optional<TerminalProfile>& profile);
    void markStartupCommandsFinished();
    [[nodiscard]] TerminalInputGate::Hooks gateHooks();
    void scheduleTypeAheadFlush();
    void requestProgramRedraw();

    TerminalHostEnvironment environment_;
    std::weak_ptr<TerminalSession> session_;
    QPointer<FocusableLocalProcessTerminalView> view_;
    QPointer<TerminalHostContainer> container_;
    std::shared_ptr<Screen> screen_;
    std::shared_ptr<TerminalDelegateRouter> delegate_;
    std::shared_ptr<TerminalHostRuntime> runtime_;
    Signal<>::Connection preferenceChanges_;
    bool preferencesPosted_ = false;
    std::optional<TerminalPreferenceSignature> lastAppliedPreferences_{};
    TerminalStartupWatch startupWatch_{};
    std::uint64_t startupPollToken_ = 0;
    bool didReceiveProcessInput_ = false;
    std::shared_ptr<TerminalStartupCommands::Target> startupTarget_{};
    Signal<const std::optional<TerminalRuntimeSessionInfo>&>::Connection runtimeInfoChanges_;
    bool redrawRequested_ = false;
    std::string typeAhead_;
    bool flushScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool terminated_ = false;
    bool pendingStart_ = false;
    std::uint64_t pendingStartToken_ = 0;
    bool wasPrewarmed_ = false;
    std::unique_ptr<QWidget> prewarmWindow_;
    std::optional<std::int32_t> agentForegroundPID_;
    Uuid agentForegroundRunID_ = Uuid::random();
    double lastAgentSampleUptime_ = -std::numeric_limits<double>::infinity();
};

// The host controller of a session made by the application, or null.
[[nodiscard]] TerminalHostController* hostController(TerminalSession& session);

} // namespace corvane::ui
