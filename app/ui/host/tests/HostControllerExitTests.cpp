// The end of a local tab's shell through the real daemon: the open command block is finished
// by the exit, the tab is marked exited with the status and reports it, input goes nowhere, and
// a tab that re-attaches to the ended session after a restart of the application ends the same.

#include "Vorlith/view/QtMainQueue.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class AttentionRecorder final : public TerminalAttentionReporting {
public:
    void report(TerminalSession&, const TerminalAttentionEvent& event) override { events.push_back(event); }
    std::vector<TerminalAttentionEvent> events;
};

class HostControllerExit : public RuntimeClientTest {
protected:
    HostControllerExit() { ::setenv("SHELL", "/bin/bash", 1); }
    ~HostControllerExit() override
    {
        for (auto& session : sessions_)
            session->close();
        sessions_.clear();
        spin(0.1);
    }

    std::shared_ptr<TerminalSession> makeTab(Uuid id)
    {
        TerminalProfile profile;
        profile.id = Uuid::random();
        profile.shell = ProfileShellKind::bash;
        profile.promptStyle = PromptStyle::system;
        auto session = TerminalSession::make(qtMain_, static_cast<std::int64_t>(sessions_.size() + 1),
                                             TerminalLaunchConfiguration::localShell(home_.root().string(), profile),
                                             id, [this](std::weak_ptr<TerminalSession> s) {
                                                 return std::make_unique<TerminalHostController>(environment_,
                                                                                                 std::move(s));
                                             });
        session->attentionReporter = attention_;
        sessions_.push_back(session);
        return session;
    }

    void show(TerminalSession& session)
    {
        auto* view = hostController(session)->terminalView();
        view->setParent(&window_);
        view->setGeometry(0, 0, 800, 480);
        window_.resize(800, 480);
        window_.show();
        spin(0.05);
        session.startProcessIfNeeded();
    }

    std::vector<std::optional<std::int32_t>> exitReports() const
    {
        std::vector<std::optional<std::int32_t>> codes;
        for (const auto& e : attention_->events)
            if (e.kind == TerminalAttentionEventKind::processExited)
                codes.push_back(e.exitCode);
        return codes;
    }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    vorlith::QtMainQueue qtMain_;
    TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    std::shared_ptr<AttentionRecorder> attention_ = std::make_shared<AttentionRecorder>();
    QWidget window_;
    std::vector<std::shared_ptr<TerminalSession>> sessions_;
};

TEST_F(HostControllerExit, aShellThatExitsEndsItsTabWithTheStatusAndTheBlockItLeftOpen)
{
    const Uuid id = Uuid::random();
    auto session = makeTab(id);
    auto* controller = hostController(*session);
    show(*session);
    ASSERT_TRUE(spinUntil([&] { return controller->isProcessRunning(); }));
    ASSERT_TRUE(spinUntil([&] { return session->commands().didFinishStartupCommands(); }));

    // A command still running when the shell ends: its block is closed by the exit.
    controller->sendInput("echo going-away; sleep 0.3; exit 3\r");
    ASSERT_TRUE(spinUntil([&] { return session->state().isExited(); })) << screenText(*controller->terminalView());
    EXPECT_EQ(session->state().exitCode, 3);
    ASSERT_FALSE(session->commandBlocks().empty());
    const auto& block = session->commandBlocks().back();
    EXPECT_EQ(block.completionSource, TerminalCommandCompletionSource::processExit);
    EXPECT_EQ(block.exitCode, 3);
    EXPECT_FALSE(session->commands().activeCommandBlockID().has_value());
    EXPECT_EQ(exitReports(), (std::vector<std::optional<std::int32_t>>{3}));
    EXPECT_FALSE(controller->isProcessRunning());
    // Nothing of this end is printed into the tab.
    EXPECT_EQ(screenText(*controller->terminalView()).find("Reconnect"), std::string::npos);

    // Typed keys after the end are dropped, not held for a shell that will never come.
    controller->sendInput("echo after\r");
    spin(0.2);
    EXPECT_TRUE(controller->typeAhead().empty());
    EXPECT_EQ(exitReports().size(), 1u);

    // The application quits and comes back: the tab re-attaches to the ended session and ends
    // the same way, without starting a new shell.
    controller->terminate(true);
    auto restored = makeTab(id);
    restored->runtimeRequiresExisting = true;
    restored->runtimeGenerationToRestore = session->runtimeInfo()->generation;
    show(*restored);
    ASSERT_TRUE(spinUntil([&] { return restored->state().isExited(); }));
    EXPECT_EQ(restored->state().exitCode, 3);
    EXPECT_FALSE(hostController(*restored)->isProcessRunning());
    EXPECT_EQ(exitReports(), (std::vector<std::optional<std::int32_t>>{3, 3}));
}

TEST_F(HostControllerExit, prepareRuntimeRestartAnswersByTheDaemonsWordOnTheOldSession)
{
    auto session = makeTab(Uuid::random());
    auto* controller = hostController(*session);
    // No handle yet: a start may go ahead and nothing changes.
    EXPECT_TRUE(controller->prepareRuntimeRestart());
    EXPECT_FALSE(session->runtimeConnectionIssue().has_value());

    show(*session);
    ASSERT_TRUE(spinUntil([&] { return controller->isProcessRunning(); }));
    // A running process is never restarted over.
    EXPECT_FALSE(controller->prepareRuntimeRestart());
    EXPECT_EQ(session->runtimeConnectionIssue(), TerminalRuntimePresentationIssue::disconnected);

    controller->sendInput("exit 0\r");
    ASSERT_TRUE(spinUntil([&] { return session->state().isExited(); }));
    EXPECT_TRUE(controller->prepareRuntimeRestart());
}

} // namespace
