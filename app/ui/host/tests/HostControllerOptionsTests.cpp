// What a tab's terminal takes from the preferences beyond colours and fonts: the image cache
// of its Kitty image store, and the skin's colour scheme as programs read it.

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

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Asks the colour scheme, turns on its updates and records the first and the next report.
constexpr const char* schemeProbe = R"(import os, select, sys, termios, tty
out = sys.argv[1]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
def reply(seconds):
    data = b''
    while not data.endswith(b'n') and select.select([fd], [], [], seconds)[0]:
        data += os.read(fd, 64)
    return data.decode().replace('\x1b', 'ESC')
try:
    os.write(1, b'\x1b[?996n')
    first = reply(20)
    os.write(1, b'\x1b[?2031h')
    open(out + '.ready', 'w').close()
    second = reply(60)
finally:
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
open(out + '.part', 'w').write(first + ' ' + second)
os.rename(out + '.part', out)
)";

class HostControllerOptions : public RuntimeClientTest {
protected:
    HostControllerOptions()
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(900, 560);
    }
    ~HostControllerOptions() override
    {
        for (auto& session : sessions_)
            session->close();
        sessions_.clear();
        spin(0.1);
    }

    std::shared_ptr<TerminalSession> openTab()
    {
        auto session = makeBashTab(qtMain_, static_cast<std::int64_t>(sessions_.size() + 1), home_.root().string(),
                                   environment_);
        sessions_.push_back(session);
        showAtPrompt(*session, window_);
        return session;
    }
    static std::int64_t imageStoreLimit(TerminalSession& tab)
    {
        auto& terminal = hostController(tab)->terminalView()->terminal();
        return terminal.terminalLock.withLock([&] { return terminal.options().kittyGraphicsStorageLimit(); });
    }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    vorlith::QtMainQueue qtMain_;
    TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    QWidget window_;
    std::vector<std::shared_ptr<TerminalSession>> sessions_;
};

} // namespace

TEST_F(HostControllerOptions, theImageCacheSizesATabsImageStoreWhenItsViewIsMade)
{
    constexpr std::int64_t megabyte = 1048576;
    auto standard = openTab();
    EXPECT_EQ(imageStoreLimit(*standard), 128 * megabyte) << "the default cache, not the engine's own";

    preferences_.imageCacheMegabytes.set(64);
    auto small = openTab();
    EXPECT_EQ(imageStoreLimit(*small), 64 * megabyte);

    // A change reaches new tabs; a running one applies the rest of its preferences again.
    const auto before = *hostController(*small)->lastAppliedPreferences();
    preferences_.imageCacheMegabytes.set(4096);
    ASSERT_TRUE(
        spinUntil([&] { return hostController(*small)->lastAppliedPreferences()->imageCacheMegabytes == 512; }));
    EXPECT_NE(*hostController(*small)->lastAppliedPreferences(), before);
    EXPECT_EQ(imageStoreLimit(*small), 64 * megabyte);
    auto large = openTab();
    EXPECT_EQ(imageStoreLimit(*large), 512 * megabyte) << "clamped to the largest cache";
}

TEST_F(HostControllerOptions, aProgramReadsTheSkinsSchemeAndHearsWhenTheSkinChangesIt)
{
    const auto probe = home_.root() / "scheme.py";
    std::ofstream(probe) << schemeProbe;
    const auto answer = home_.root() / "scheme-answer";
    preferences_.skin.set(TerminalVisualSkin::midnight);
    auto tab = openTab();
    hostController(*tab)->sendInput("python3 " + probe.string() + " " + answer.string() + "\r");
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(answer.string() + ".ready"); }))
        << screenText(*hostController(*tab)->view());

    // A change that keeps the scheme sends nothing; the light skin sends the update.
    preferences_.fontSize.set(preferences_.fontSize() + 1);
    spin(0.3);
    EXPECT_FALSE(std::filesystem::exists(answer));
    preferences_.skin.set(TerminalVisualSkin::seaSalt);
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(answer); }))
        << screenText(*hostController(*tab)->view());
    EXPECT_EQ(readWholeFile(answer.string()), "ESC[?997;1n ESC[?997;2n");
}
