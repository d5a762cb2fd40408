#include "app/runtime/tests/RuntimeClientFixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Sockets the daemon holds open: its listener and one per client.
int daemonSocketCount(pid_t pid)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        char target[128] = {};
        if (::readlink(entry.path().c_str(), target, sizeof target - 1) > 0
            && std::string_view(target).starts_with("socket:"))
            ++count;
    }
    return count;
}

} // namespace

using ManyTabs = RuntimeClientTest;

// Each tab keeps one subscription and at most one request connection, reused while its
// requests follow each other and closed when idle, so 64 busy tabs stay within the daemon's
// 160 clients and idle ones leave nothing for the daemon to expire.
TEST_F(ManyTabs, sixtyFourTabsOpenAtOnceAndStayWithinTheDaemonsClients)
{
    constexpr int tabs = 64;
    TerminalRuntimeService::connectOrLaunch(root_, daemonExecutable());
    const pid_t pid = daemonPid(root_);
    ASSERT_GT(pid, 0);

    std::vector<std::shared_ptr<Tab>> all;
    for (int i = 0; i < tabs; ++i) {
        all.push_back(makeTab());
        startNew(*all.back(), shellLaunch("stty -echo; printf 'ready\\n'; exec cat"));
    }
    int most = 0;
    const auto allReady = [&] {
        most = std::max(most, daemonSocketCount(pid));
        return std::all_of(all.begin(), all.end(), [](const auto& t) {
            return t->handle->connected() && t->output.find("ready") != std::string::npos;
        });
    };
    if (!runUntil(allReady, 120)) {
        for (int i = 0; i < tabs; ++i) {
            const auto& t = *all[i];
            const auto* e = t.lastFailure ? connectionError(*t.lastFailure) : nullptr;
            ADD_FAILURE() << i << " connected " << t.handle->connected() << " output " << t.output.size()
                          << " failures " << t.failures << " recoveries " << t.recoveries << " " << (e ? e->code() : "")
                          << " stage " << t.handle->lastErrorStage().value_or("");
        }
        return;
    }

    // Every tab sends a burst of requests at once.
    int answered = 0;
    for (int i = 0; i < tabs; ++i) {
        auto& tab = *all[i];
        tab.handle->resize(100 + i % 10, 30);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(tab.handle->sendDirect("tab" + std::to_string(i) + "-" + std::to_string(k) + "\n",
                                               TerminalRuntimeInputSource::human, std::nullopt, [&](auto result) {
                                                   EXPECT_TRUE(std::holds_alternative<TerminalRuntimeResponse>(result));
                                                   ++answered;
                                               }));
    }
    ASSERT_TRUE(runUntil(
        [&] {
            most = std::max(most, daemonSocketCount(pid));
            return answered == 3 * tabs;
        },
        120));
    for (int i = 0; i < tabs; ++i) {
        const std::string last = "tab" + std::to_string(i) + "-2\r\n";
        ASSERT_TRUE(runUntil([&] { return all[i]->output.find(last) != std::string::npos; })) << i;
        EXPECT_EQ(all[i]->failures, 0) << i;
        EXPECT_EQ(all[i]->handle->info()->columns, 100 + i % 10);
    }
    EXPECT_LE(most, 1 + 2 * tabs);

    // Idle request connections are closed by the client: the daemon ends up with the 64
    // subscriptions and has expired nobody.
    ASSERT_TRUE(runUntil([&] { return daemonSocketCount(pid) <= 1 + tabs + 1; }, 20)) << daemonSocketCount(pid);
    TerminalRuntimeConnection connection(root_);
    const auto diagnostics = connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::diagnostics));
    for (const auto& d : diagnostics.disconnects.value_or(std::vector<TerminalRuntimeDisconnectDiagnostic>{}))
        EXPECT_NE(d.reason, "idle_deadline");
}
