/*
 * Sends whole, split, malformed and oversized request lines to a running daemon and checks which
 * are answered and which end their connection. Each test starts its own DaemonFixture. Its
 * f.control connection plays the well-behaved client, and misbehaving ones are opened with
 * f.daemon.connect(), so a later list on f.control shows that the daemon still serves others. Why
 * a connection ended is read back from the daemon through a diagnostics request.
 */
#include "tests/runtime/RuntimeTestClient.h"

#include <gtest/gtest.h>

using namespace corvane::e2e;

namespace {

// Asks over a fresh connection, so replies still due on f.control are not mixed up with this one.
// A reply without a disconnects list gives an empty vector.
std::vector<std::string> disconnectReasons(DaemonFixture& f)
{
    std::vector<std::string> reasons;
    const Json reply = f.daemon.connect().request("diagnostics");
    for (const auto& d : reply.value("disconnects", Json::array()))
        reasons.push_back(d["reason"]);
    return reasons;
}

// Polls every 50 ms until the reason shows up or patience runs out, because the daemon may note a
// disconnect slightly later than the client sees it.
bool recorded(DaemonFixture& f, const std::string& reason)
{
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        const auto reasons = disconnectReasons(f);
        if (std::find(reasons.begin(), reasons.end(), reason) != reasons.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(DaemonFraming, requestsInOneWriteAreAnsweredInOrderAndSplitLinesWait)
{
    DaemonFixture f;
    const Json a = f.control.make("list");
    const Json b = f.control.make("diagnostics");
    // The first line ends in CR LF and the second in LF alone; both must be accepted, and the ids
    // below prove the order of the replies.
    ASSERT_TRUE(f.control.sendRaw(a.dump() + "\r\n" + b.dump() + "\n"));
    EXPECT_EQ(f.control.receive().value()["id"], a["id"]);
    EXPECT_EQ(f.control.receive().value()["id"], b["id"]);

    const std::string line = f.control.make("list").dump();
    ASSERT_TRUE(f.control.sendRaw(line.substr(0, 10)));
    // Ten bytes without a line feed are no request yet, so silence is right here; the rest of the
    // line then completes the same request.
    EXPECT_FALSE(f.control.receive(std::chrono::milliseconds(300)).has_value());
    ASSERT_TRUE(f.control.sendRaw(line.substr(10) + "\n"));
    EXPECT_EQ(f.control.receive().value()["ok"], true);
}

TEST(DaemonFraming, badLinesEndOnlyTheirOwnConnection)
{
    DaemonFixture f;
    // Valid JSON is not enough: an array, a missing id, an id that is not a UUID and an action in
    // the wrong case are refused like plain garbage. The last case has no line feed at all: 131073
    // bytes are one more than 128 KiB (131072), so the size alone must end the connection.
    const std::pair<std::string, std::string> cases[] = {
        {"this is not json\n", "invalid_frame"},
        {"\n", "invalid_frame"},
        {"[1,2,3]\n", "invalid_frame"},
        {R"({"protocolVersion":3,"action":"list"})"
         "\n",
         "invalid_frame"},
        {R"({"protocolVersion":3,"id":"x","action":"list"})"
         "\n",
         "invalid_frame"},
        {R"({"protocolVersion":3,"id":"00000000-0000-0000-0000-000000000001","action":"List"})"
         "\n",
         "invalid_frame"},
        {std::string(1000, '[') + std::string(1000, ']') + "\n", "invalid_frame"},
        {std::string(131073, ' '), "request_too_large"},
    };
    for (const auto& [bytes, reason] : cases) {
        Connection bad = f.daemon.connect();
        ASSERT_TRUE(bad.sendRaw(bytes));
        EXPECT_TRUE(bad.closedByPeer()) << bytes.substr(0, 60);
        EXPECT_TRUE(recorded(f, reason)) << reason;
    }
    EXPECT_EQ(f.control.request("list")["ok"], true);
}

TEST(DaemonFraming, exactlyTheFrameLimitMayWaitUnprocessed)
{
    DaemonFixture f;
    Connection c = f.daemon.connect();
    const Json request = c.make("list");
    std::string line = request.dump();
    // The limit counts the line feed.
    line.insert(line.size() - 1, std::string(131071 - line.size(), ' '));
    ASSERT_EQ(line.size(), 131071u);
    ASSERT_TRUE(c.sendRaw(line));
    // Gives the daemon time to take in the unfinished line, so that a limit applied one byte too
    // early would close the connection before the line feed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(c.sendRaw("\n"));
    const auto reply = c.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["id"], request["id"]);
}

TEST(DaemonFraming, clientThatDisconnectsMidFrameLeavesTheDaemonServing)
{
    DaemonFixture f;
    {
        // The inner scope closes this connection with its request half sent.
        Connection partial = f.daemon.connect();
        ASSERT_TRUE(partial.sendRaw(R"({"protocolVersion":3,"id":)"));
    }
    EXPECT_EQ(f.control.request("list")["ok"], true);
    const auto reasons = disconnectReasons(f);
    EXPECT_EQ(std::find(reasons.begin(), reasons.end(), "peer_closed"), reasons.end())
        << "clean closes leave no record";
}

TEST(DaemonFraming, silentUnsubscribedClientIsDroppedAfterItsDeadline)
{
    DaemonFixture f;
    Connection idle = f.daemon.connect();
    // Without a line feed this never becomes a request, so the connection has to end with nothing
    // answered. The drop must leave no idle_deadline record either.
    ASSERT_TRUE(idle.sendRaw("{\"partial\":"));
    EXPECT_TRUE(idle.closedByPeer());
    const auto reasons = disconnectReasons(f);
    EXPECT_EQ(std::find(reasons.begin(), reasons.end(), "idle_deadline"), reasons.end());
}

TEST(DaemonFraming, clientThatNeverReadsItsRepliesIsCutOffWithoutStallingOthers)
{
    DaemonFixture f;
    // Prints 200000 bytes for the reads to return, then turns into cat, which keeps the session
    // alive.
    const Json session = f.create({"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' z; exec cat"});
    ASSERT_FALSE(session.is_null());
    f.waitForInfo(session["id"], [](const Json& s) { return s["outputOffset"] >= 200000; });
    // Sixty replies of 64 KiB each are far more than the 2 MiB queue and the socket hold.
    Connection greedy = f.daemon.connect();
    std::string requests;
    for (int i = 0; i < 60; ++i)
        requests += greedy.make("read", {{"sessionID", session["id"]}, {"generation", session["generation"]}}).dump()
                    + "\n";
    // No reply is ever received on this connection, so 60 times 64 KiB, or 3.75 MiB, piles up on
    // the daemon's side.
    ASSERT_TRUE(greedy.sendRaw(requests));
    EXPECT_TRUE(recorded(f, "output_backpressure"));
    EXPECT_EQ(f.control.request("list")["ok"], true);
}

TEST(DaemonFraming, nulByteInsideOrAfterARequestLineEndsTheConnectionUnanswered)
{
    DaemonFixture f;
    const std::string line = f.control.make("list").dump();
    // The NUL stands after the object, between two objects, just before the closing brace and
    // ahead of the line. It is built with std::string(1, '\0') because a "\0" literal would be
    // appended as an empty C string.
    const std::string cases[] = {
        line + std::string(1, '\0') + "\n",
        line + std::string(1, '\0')
            + R"({"protocolVersion":3})"
              "\n",
        line.substr(0, line.size() - 1) + std::string(1, '\0') + "}\n",
        std::string(1, '\0') + line + "\n",
    };
    for (const auto& bytes : cases) {
        Connection bad = f.daemon.connect();
        ASSERT_TRUE(bad.sendRaw(bytes));
        const auto reply = bad.receive();
        EXPECT_FALSE(reply.has_value()) << "answered: " << reply.value_or(Json()).dump();
    }
    const auto reasons = disconnectReasons(f);
    // One record for each of the four cases.
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "invalid_frame"), 4);
    EXPECT_EQ(f.control.request("list")["ok"], true);
}

TEST(DaemonFraming, manyMoreClientsThanTheProtocolMinimumAreServed)
{
    DaemonFixture f;
    // Each tab holds a subscription and opens request connections; 64 tabs need more than 32.
    std::vector<Connection> connections;
    for (int i = 0; i < 100; ++i)
        connections.push_back(f.daemon.connect());
    // All requests go out before any reply is read, so the 100 connections are open at the same
    // time.
    for (auto& c : connections)
        ASSERT_TRUE(c.send(c.make("list")));
    int answered = 0;
    for (auto& c : connections)
        if (auto reply = c.receive(); reply && (*reply)["ok"] == true)
            ++answered;
    EXPECT_EQ(answered, 100);

    // The limit still exists: past it, a connection is closed without a word.
    for (int i = 0; i < 70; ++i)
        connections.push_back(f.daemon.connect());
    // With 170 connections here besides f.control, the newest is over the limit, while the oldest
    // keeps being served.
    EXPECT_TRUE(connections.back().closedByPeer());
    EXPECT_EQ(connections.front().request("list")["ok"], true);
}
