// The user-presence check against a stand-in for the polkit authority on a private system bus.
#include "app/features/shortcuts/TerminalPolkitAuthenticator.h"
#include "app/platform/dbus/tests/PolkitStandIn.h"
#include "common/LoopMainQueue.h"
#include "common/tests/PrivateBus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace corvane {
namespace {

using Answer = testing::PolkitAnswer;

class PolkitCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bus_ = new testing::PrivateBus("system");
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
    }
    static void TearDownTestSuite() { delete bus_; }
    void SetUp() override { ASSERT_FALSE(authenticator_.isInFlight()); }

    // The stand-in takes the authority's name on the bus.
    void serve() { ASSERT_TRUE(standIn_.serve(bus_->address())); }

    // Turns both loops until `done` holds; the limit only keeps a broken build from hanging.
    bool pump(const std::function<bool()>& done)
    {
        // Nothing is delivered unless both loops turn: the queue runs what was posted to it, the
        // other loop moves the messages on the bus. The condition is tested once more at the end,
        // so the result tells whether it held and not whether time ran out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            main_.runPending();
            testing::PolkitStandIn::turnLoop();
        }
        return done();
    }

    using Outcome = std::optional<std::optional<TerminalShortcutPlaybackError>>;
    // The result has two layers: the outer one is empty until an answer arrives, the inner one is
    // empty when the check succeeded. The callback shares ownership of it, so an answer that comes
    // after the caller has let go still has somewhere to write.
    std::shared_ptr<Outcome> ask(std::optional<double> timeout)
    {
        auto outcome = std::make_shared<Outcome>();
        authenticator_.authenticate("play “Deploy”", timeout, main_,
                                    [outcome](std::optional<TerminalShortcutPlaybackError> e) { *outcome = e; });
        // No loop has turned yet, so an answer at this point would mean that the callback ran
        // inside the call.
        EXPECT_FALSE(outcome->has_value()) << "answered before authenticate returned";
        return outcome;
    }

    static inline testing::PrivateBus* bus_ = nullptr;
    LoopMainQueue main_;
    TerminalPolkitAuthenticator authenticator_;
    testing::PolkitStandIn standIn_;
};

TEST_F(PolkitCheck, EachAnswerOfTheAuthorityBecomesItsOutcome)
{
    serve();
    using E = TerminalShortcutPlaybackError;
    const struct {
        Answer answer;
        std::optional<E> expected;
    } cases[] = {
        {Answer::yes, std::nullopt},
        {Answer::no, E::authenticationFailed},
        {Answer::dismissed, E::authenticationCancelled},
        {Answer::challenge, E::authenticationUnavailable},
    };
    for (const auto& c : cases) {
        standIn_.answer = c.answer;
        const auto outcome = ask(std::nullopt);
        ASSERT_TRUE(pump([&] { return outcome->has_value(); }));
        // The first star goes through the shared pointer and the second through the outer
        // optional, which leaves the error, or nothing for a granted check.
        EXPECT_EQ(**outcome, c.expected) << static_cast<int>(c.answer);
        EXPECT_FALSE(authenticator_.isInFlight());
    }
    // Four questions made four requests, so none was repeated or answered from memory.
    ASSERT_EQ(standIn_.actions.size(), 4u);
    EXPECT_EQ(standIn_.actions[0], TerminalPolkitAuthenticator::actionID);
    EXPECT_EQ(standIn_.flags[0], 1u) << "user interaction allowed";
    EXPECT_TRUE(standIn_.details[0].empty()) << "the authority takes details only from root";
}

TEST_F(PolkitCheck, NoAnswerTimesOutWithdrawsTheCheckAndRefusesASecondMeanwhile)
{
    serve();
    standIn_.answer = Answer::nothing;
    // The short limit lets this one run out by itself. The second is asked while it is still
    // pending and is turned away at once with busy.
    const auto first = ask(0.5);
    const auto second = ask(std::nullopt);
    ASSERT_TRUE(pump([&] { return second->has_value(); }));
    EXPECT_EQ(**second, TerminalShortcutPlaybackError::authenticationBusy);
    EXPECT_FALSE(first->has_value()) << "the first one is not disturbed";
    ASSERT_TRUE(pump([&] { return first->has_value(); }));
    EXPECT_EQ(**first, TerminalShortcutPlaybackError::authenticationTimedOut);
    EXPECT_FALSE(authenticator_.isInFlight());
    ASSERT_TRUE(pump([&] { return !standIn_.cancelled.empty(); }));
    // The refused second question never reached the authority.
    EXPECT_EQ(standIn_.actions.size(), 1u);
    // The next confirmation can start.
    standIn_.answer = Answer::yes;
    // The limit of 45 seconds is longer than pump waits, so a success here cannot come from a
    // timeout.
    const auto third = ask(45);
    ASSERT_TRUE(pump([&] { return third->has_value(); }));
    EXPECT_EQ(**third, std::nullopt);
}

TEST_F(PolkitCheck, WithoutAnAuthorityOnTheBusItFailsClosed)
{
    const auto outcome = ask(std::nullopt);
    ASSERT_TRUE(pump([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, TerminalShortcutPlaybackError::authenticationUnavailable);
    EXPECT_FALSE(authenticator_.isInFlight());
}

// The real polkitd of the system on a private system bus: an action without its policy file is
// refused with words of its own, which say what to install.
TEST(PolkitDaemon, anActionThatIsNotInstalledIsRefusedAsNotInstalled)
{
    const char* polkitd = "/usr/lib/polkit-1/polkitd";
    // The daemon starts as root and then changes to its own user, so the test is skipped without
    // root.
    if (::access(polkitd, X_OK) != 0 || ::geteuid() != 0)
        GTEST_SKIP() << "polkitd is not installed or does not run as this user";
    // With the policy file in place the daemon would know the action, and the refusal under test
    // would not happen.
    if (std::filesystem::exists(std::string("/usr/share/polkit-1/actions/") + TerminalPolkitAuthenticator::actionID
                                + ".policy"))
        GTEST_SKIP() << "the action is installed on this machine";
    testing::PrivateBus bus("system");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    testing::PolkitStandIn::ensureLoop();
    pid_t daemon = -1;
    // polkitd gives up root for its own user, which must reach the bus's socket.
    const std::string address = bus.address();
    // Cuts the socket path out of the address. The prefix "unix:path=" is 10 characters long and
    // the path ends at the comma: "unix:path=/tmp/b/s,guid=1f" gives "/tmp/b/s".
    const auto path = address.substr(10, address.find(',') - 10);
    // Search permission on the folder is enough to reach a socket whose name is known; others
    // still cannot list it.
    std::filesystem::permissions(std::filesystem::path(path).parent_path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const char* argv[] = {polkitd, "--no-debug", nullptr};
    ASSERT_EQ(::posix_spawn(&daemon, polkitd, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Waiting after the signal reaps the daemon, so it does not stay behind as a zombie.
    const auto stop = [&] {
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
    };
    // Asked until polkitd has taken its name on the bus (before that nobody answers: unavailable).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    LoopMainQueue main;
    TerminalPolkitAuthenticator authenticator;
    std::optional<std::optional<TerminalShortcutPlaybackError>> outcome;
    do {
        // Skipped on the first round, when nothing has been asked yet; later rounds pause before
        // asking again.
        if (outcome)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Cleared so that the inner loop waits for the new answer and does not stop at the old
        // one.
        outcome.reset();
        authenticator.authenticate("play", 20, main,
                                   [&](std::optional<TerminalShortcutPlaybackError> e) { outcome = e; });
        // Both loops share one deadline, so retries and waiting together take about 30 seconds at
        // most. If it passes without an answer, the outcome stays empty and the assertion below
        // reports it.
        while (!outcome && std::chrono::steady_clock::now() < deadline) {
            main.runPending();
            testing::PolkitStandIn::turnLoop();
        }
    } while (outcome && *outcome == TerminalShortcutPlaybackError::authenticationUnavailable
             && std::chrono::steady_clock::now() < deadline);
    // Comes before the assertions, because a failed ASSERT leaves the function at once and the
    // daemon would keep running.
    stop();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, TerminalShortcutPlaybackError::authenticationNotInstalled);
    // The text shown to the user must name the folder where the policy file belongs.
    EXPECT_NE(localizedDescription(TerminalShortcutPlaybackError::authenticationNotInstalled).find("polkit-1/actions"),
              std::string::npos);
}

} // namespace
} // namespace corvane
