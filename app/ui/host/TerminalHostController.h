#pragma once

#include "app/features/host/TerminalHostRuntime.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalHostControlling.h"
#include "common/MainQueue.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace vorlith {
class TerminalView;
}

namespace corvane::ui {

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

    // The launch the tab's daemon session is created with, at the view's current grid size.
    [[nodiscard]] std::optional<TerminalRuntimeLaunch> launch();

    // Typed bytes for the tab's shell; held until its session accepts input.
    void sendInput(std::string bytes);
    [[nodiscard]] const std::string& typeAhead() const { return typeAhead_; }

    static constexpr std::size_t maximumTypeAhead = 64 * 1024;
    static constexpr double typeAheadRetryInterval = 0.05;
    static constexpr double redrawSizeHoldSeconds = 0.1;

private:
    class Screen;
    class Delegate;

    void applyAppearance();
    [[nodiscard]] bool runtimeAcceptsInput() const;
    void scheduleTypeAheadFlush();
    void requestProgramRedraw();

    TerminalHostEnvironment environment_;
    std::weak_ptr<TerminalSession> session_;
    QPointer<vorlith::TerminalView> view_;
    std::shared_ptr<Screen> screen_;
    std::shared_ptr<Delegate> delegate_;
    std::shared_ptr<TerminalHostRuntime> runtime_;
    Signal<const TerminalVisualSkin&>::Connection skinChanges_;
    Signal<const std::optional<TerminalRuntimeSessionInfo>&>::Connection runtimeInfoChanges_;
    bool redrawRequested_ = false;
    std::string typeAhead_;
    bool flushScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool terminated_ = false;
};

// The host controller of a session made by the application, or null.
[[nodiscard]] TerminalHostController* hostController(TerminalSession& session);

} // namespace corvane::ui
