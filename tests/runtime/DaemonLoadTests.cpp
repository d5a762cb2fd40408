// The daemon under load: slow and stalled subscribers, many busy sessions, no descriptors left.
#include "tests/runtime/RuntimeTestClient.h"

#include "common/Crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace corvane::e2e;

namespace {

Json subscribeFields(const Json& session)
{
    return {{"sessionID", session["id"]}, {"generation", session["generation"]}};
}

// CPU seconds the process has used, from the scheduler's own account.
double cpuSeconds(pid_t pid)
{
    std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/schedstat"));
    double nanoseconds = 0;
    stat >> nanoseconds;
    return nanoseconds / 1e9;
}

std::size_t openDescriptors(pid_t pid)
{
    const std::filesystem::path folder("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

} // namespace

TEST(DaemonLoad, outOfDescriptorsNewClientsAreClosedWhileSessionsGoOnAndTheLoopRests)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    ASSERT_FALSE(session.is_null());
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(subscriber.request("subscribe", subscribeFields(session))["ok"], true);

    // Room for two more descriptors at most (fewer where numbers below are taken).
    rlimit limit{};
    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    rlimit tight = limit;
    tight.rlim_cur = openDescriptors(f.daemon.pid()) + 2;
    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

    std::vector<Connection> extra;
    bool closed = false;
    for (int i = 0; i < 10 && !closed; ++i) {
        extra.push_back(f.daemon.connect());
        ASSERT_TRUE(extra.back().connected());
        closed = !extra.back().request("list").contains("ok");
    }
    EXPECT_TRUE(closed) << "a connection past the limit is closed unanswered";

    // No connection left waiting to spin on: the loop sleeps in poll.
    const double before = cpuSeconds(f.daemon.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(cpuSeconds(f.daemon.pid()) - before, 0.5);

    // The session and the connections made before go on as before.
    ASSERT_EQ(f.input(session, "still here\n", 1)["ok"], true);
    EXPECT_NE(receiveUntil(subscriber, "still here").find("still here"), std::string::npos);
    EXPECT_EQ(f.control.request("list")["ok"], true);

    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    EXPECT_EQ(f.daemon.connect().request("list")["ok"], true) << "new clients are served once descriptors are free";
}
