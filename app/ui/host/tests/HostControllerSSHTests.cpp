// An SSH tab run by its host controller through the real daemon: the OpenSSH client on the
// profile's generated configuration reaches a real sshd on loopback and types the profile's
// start-up commands there.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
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

class HostControllerSSH : public RuntimeClientTest {
protected:
    HostControllerSSH()
    {
        std::filesystem::create_directories(home_.root() / "run");
        ::setenv("XDG_RUNTIME_DIR", (home_.root() / "run").c_str(), 1);
    }
    ~HostControllerSSH() override
    {
        if (session_)
            session_->close();
        spin(0.1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    void start(const SSHConnectionProfile& profile)
    {
        session_ = TerminalSession::make(qtMain_, 1, TerminalLaunchConfiguration::ssh(profile), Uuid::random(),
                                         [this](std::weak_ptr<TerminalSession> s) {
                                             return std::make_unique<TerminalHostController>(environment_,
                                                                                             std::move(s));
                                         });
        auto* view = hostController(*session_)->terminalView();
        window_.resize(800, 480);
        view->setParent(&window_);
        view->setGeometry(0, 0, 800, 480);
        window_.show();
        spin(0.05);
        session_->startProcessIfNeeded();
    }

    [[nodiscard]] vorlith::TerminalView& view() { return *hostController(*session_)->terminalView(); }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    vorlith::QtMainQueue qtMain_;
    TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    QWidget window_;
    std::shared_ptr<TerminalSession> session_;
};

TEST_F(HostControllerSSH, aSavedHostOpensAWorkingSSHTab)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    SSHConnectionProfile profile;
    profile.host = "127.0.0.1";
    profile.port = server.port();
    profile.user = LoopbackSSHServer::userName();
    profile.identityFiles = {server.userKey()};
    profile.extraOptions = server.clientOptions();
    profile.connectionReuseEnabled = false;
    profile.startupCommands = {"echo corvane-$((40 + 2))"};
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return screenText(view()).find("corvane-42") != std::string::npos; }))
        << screenText(view());
    EXPECT_TRUE(std::filesystem::exists(profile.configURL()));
}

TEST_F(HostControllerSSH, aConfigurationThatCannotBeWrittenIsShownInTheTab)
{
    // A file where the SSH folder belongs: nothing can be written and nothing is started.
    std::filesystem::create_directories(home_.root() / "data/Corvane");
    std::ofstream(home_.root() / "data/Corvane/SSH") << "in the way";
    SSHConnectionProfile profile;
    profile.host = "127.0.0.1";
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return screenText(view()).find("could not be started") != std::string::npos; }))
        << screenText(view());
    EXPECT_FALSE(hostController(*session_)->didStart());
}

} // namespace
