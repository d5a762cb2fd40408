/*
 * Checks when closing a terminal tab asks the user first, what the alert says, and when the user's
 * choice to stop being asked is stored. The fixture plays the user: each alert is recorded in
 * `shown` and answered from a queue, while `stored()` reads the setting back from the defaults
 * file. A test starts a session's process, sets the shared controller log to report a foreground
 * process, then calls `confirmClose`. The last test also runs a real shell with background jobs,
 * as the wording depends on how many are counted.
 */
#include "app/model/L10n.h"
#include "app/model/session/TerminalTabCloseConfirmer.h"
#include "app/model/session/tests/SessionFixture.h"
#include "app/platform/UserDefaults.h"
#include "common/tests/TemporaryHome.h"

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class TabCloseConfirmation : public SessionTest {
protected:
    // The user's answers, in order; each alert shown is kept.
    SystemTerminalTabCloseConfirmer confirmer(std::vector<TerminalTabCloseAnswer> answers)
    {
        // Queue at least one answer for each alert expected: the callback takes `front()` without
        // testing for an empty queue. The callback also holds `this`, so the confirmer must not
        // outlive the fixture.
        answers_ = std::move(answers);
        return SystemTerminalTabCloseConfirmer(*defaults, [this](const TerminalTabCloseAlert& alert) {
            shown.push_back(alert);
            auto answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        });
    }

    std::optional<bool> stored() const
    {
        // A second `UserDefaults` over the same file proves that the value reached the disk, not
        // just the memory of `defaults`. `nullopt` means that the key was never written, which
        // differs from a stored false.
        UserDefaults reread(home.defaultsFile());
        return reread.boolValue(SystemTerminalTabCloseConfirmer::skipConfirmationKey);
    }

    // Must stay declared before `defaults`, whose initializer takes the file path from it; members
    // are built in this order and destroyed in reverse.
    TemporaryHome home;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(home.defaultsFile());
    std::vector<TerminalTabCloseAlert> shown;

private:
    std::vector<TerminalTabCloseAnswer> answers_;
};

} // namespace

TEST_F(TabCloseConfirmation, idleTabsCloseWithoutAsking)
{
    auto c = confirmer({});
    auto untouched = makeSession();
    controllerLog->foregroundProcess = true; // never asked: the controller was never made
    EXPECT_TRUE(c.confirmClose(*untouched));
    EXPECT_FALSE(untouched->didCreateController());

    auto idle = makeSession();
    // Starting the process creates the controller, so this time the answer comes from
    // `foregroundProcess` being false and not from a missing controller.
    idle->startProcessIfNeeded();
    controllerLog->foregroundProcess = false;
    EXPECT_TRUE(c.confirmClose(*idle));
    EXPECT_TRUE(shown.empty());
}

TEST_F(TabCloseConfirmation, cancellingKeepsTheTabAndStoresNothingEvenWithTheBoxTicked)
{
    // The ticked box counts only together with a confirmed close, so a cancelled alert must leave
    // the key unset.
    auto c = confirmer({{.confirmed = false, .suppressionChecked = true}});
    auto busy = makeSession(TerminalLaunchConfiguration::localShell("/srv/app"));
    busy->startProcessIfNeeded();
    controllerLog->foregroundProcess = true;

    EXPECT_FALSE(c.confirmClose(*busy));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, L10n::string("tab.close_running.title"));
    // The message names the last component of the launch directory: "/srv/app" gives "app".
    EXPECT_EQ(shown[0].informativeText, L10n::format("tab.close_running.message", {std::string("app")}));
    EXPECT_EQ(shown[0].confirmButton, L10n::string("tab.close_running.action"));
    EXPECT_EQ(shown[0].cancelButton, L10n::string("action.cancel"));
    EXPECT_EQ(shown[0].suppressionTitle, L10n::string("tab.close_running.do_not_ask_again"));
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(TabCloseConfirmation, closingWithTheBoxTickedStopsFurtherQuestions)
{
    // Two answers serve three closes: the first stores nothing, the second stores true, and the
    // third must pass without an alert.
    auto c = confirmer(
        {{.confirmed = true, .suppressionChecked = false}, {.confirmed = true, .suppressionChecked = true}});
    auto busy = makeSession();
    busy->startProcessIfNeeded();
    controllerLog->foregroundProcess = true;

    EXPECT_TRUE(c.confirmClose(*busy));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(c.confirmClose(*busy));
    EXPECT_EQ(stored(), true);
    EXPECT_TRUE(c.confirmClose(*busy));
    EXPECT_EQ(shown.size(), 2u);

    // The stored answer holds for a confirmer made later over the same defaults file.
    UserDefaults reread(home.defaultsFile());
    SystemTerminalTabCloseConfirmer later(reread, [](const TerminalTabCloseAlert&) -> TerminalTabCloseAnswer {
        ADD_FAILURE() << "asked again";
        return {};
    });
    EXPECT_TRUE(later.confirmClose(*busy));
}

// A shell with job control (as a tab's shell is) running two jobs: the question names both.
TEST_F(TabCloseConfirmation, theQuestionNamesHowManyJobsRunInTheTabsShell)
{
    const auto ready = home.root() / "jobs-started";
    // The child calls `setsid`, so its pid is also its session id; the `pkill -s` below relies on
    // that to reach the shell and both jobs.
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setsid();
        // `set -m` puts each background job in its own process group, and `wait` keeps the shell
        // alive as their parent. The file is touched after both jobs were launched, so its
        // presence means there are two to count.
        const std::string script = "set -m; sleep 60 & sleep 60 & touch '" + ready.string() + "'; wait";
        ::execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits at most 500 × 10 ms, about five seconds, for the shell to launch its jobs.
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    auto c = confirmer({{.confirmed = false}, {.confirmed = false}});
    auto busy = makeSession(TerminalLaunchConfiguration::localShell("/srv/app"));
    busy->startProcessIfNeeded();
    controllerLog->foregroundProcess = true;
    TerminalRuntimeSessionInfo info;
    info.pid = shell;
    busy->runtimeInfo.set(info);
    EXPECT_FALSE(c.confirmClose(*busy));
    // The jobs lead groups of their own: everything in the shell's session goes.
    (void)std::system(("pkill -KILL -s " + std::to_string(shell)).c_str());
    ::waitpid(shell, nullptr, 0);
    // Fatal checks come only after the kill and `waitpid`, so that a failure here can't leave the
    // shell and its sleeping jobs behind.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].informativeText,
              L10n::format("tab.close_running.message_many", {std::int64_t{2}, std::string("app")}));

    // One job (or none that can be seen) keeps the single sentence.
    info.pid = ::getpid();
    busy->runtimeInfo.set(info);
    EXPECT_FALSE(c.confirmClose(*busy));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].informativeText, L10n::format("tab.close_running.message", {std::string("app")}));
}
