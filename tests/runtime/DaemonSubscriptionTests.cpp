/*
 * Checks what a running daemon pushes to a subscriber: chunked output, lease changes, the exit and
 * bell attention, and that a restart closes the subscription. Each test builds its own fixture,
 * creates sessions over the fixture's control connection and subscribes over a separate
 * connection, so replies to control requests don't mix with pushes. After `subscribe` the second
 * connection is only read from. Tests wait for a state or a matching push instead of sleeping for
 * a fixed time.
 */
#include "tests/runtime/RuntimeTestClient.h"

#include <gtest/gtest.h>

using namespace corvane::e2e;

namespace {

// Entries in `extra` are written last, so they replace a default of the same name. With
// `{{"owner", "agent"}}` the result has four keys: the three that identify the session and its
// lease epoch, plus the owner.
Json sessionFields(const Json& session, Json extra = Json::object())
{
    Json fields = {
        {"sessionID", session["id"]}, {"generation", session["generation"]}, {"controlEpoch", session["controlEpoch"]}};
    for (auto& [k, v] : extra.items())
        fields[k] = v;
    return fields;
}

// The next push for which `match` holds, or null.
template <class Match>
Json nextPush(Connection& subscriber, Match match)
{
    // The deadline covers the whole search, while each `receive` waits at most 500 ms. Pushes that
    // don't match are consumed and lost, so a test must look for events in the order it expects
    // them.
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline)
        if (auto push = subscriber.receive(std::chrono::milliseconds(500)); push && match(*push))
            return *push;
    return Json();
}

} // namespace

TEST(DaemonSubscriptions, largeOutputArrivesInOrderedChunksOfAtMostSixtyFourKibibytes)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' z; exec cat"});
    // All the output exists before the subscription starts, so the backlog has to be split up. The
    // trailing `exec cat` keeps the session running meanwhile.
    f.waitForInfo(session["id"], [](const Json& s) { return s["outputOffset"] >= 200000; });
    Connection subscriber = f.daemon.connect();
    const Json first = subscriber.request("subscribe",
                                          {{"sessionID", session["id"]}, {"generation", session["generation"]}});
    ASSERT_EQ(first["ok"], true);
    // The reply to `subscribe` already carries the first chunk, and its cursor marks the position
    // after those bytes. Both counters therefore start from the reply and not from zero.
    std::uint64_t offset = first["cursor"]["offset"];
    std::size_t total = bytesOf(first).size();
    EXPECT_LE(total, 65536u);
    EXPECT_FALSE(first.contains("hasGap") && first["hasGap"] == true);
    // Three full chunks hold 3 * 65536 = 196608 bytes, which leaves 3392, so at least four
    // messages are needed, the reply included.
    while (total < 200000) {
        auto push = subscriber.receive();
        ASSERT_TRUE(push.has_value());
        const std::string bytes = bytesOf(*push);
        EXPECT_LE(bytes.size(), 65536u);
        EXPECT_EQ((*push)["cursor"]["offset"].get<std::uint64_t>(), offset + bytes.size())
            << "each push continues the last";
        EXPECT_FALSE(push->contains("features"));
        // Pushes repeat the id of the `subscribe` request, which ties them to that subscription.
        EXPECT_EQ((*push)["id"], first["id"]);
        offset += bytes.size();
        total += bytes.size();
    }
    EXPECT_EQ(total, 200000u);
}

TEST(DaemonSubscriptions, leaseChangesAndExitArePushedWithoutOutput)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/sleep", "60"});
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(
        subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}})["ok"],
        true);

    const Json acquired = f.control.request("acquireControl", sessionFields(session, {{"owner", "agent"}}));
    ASSERT_EQ(acquired["ok"], true);
    // Skips pushes that carry no lease owner. The epoch is compared with the one returned to the
    // acquiring connection, so both sides must see the same lease.
    const Json leasePush = nextPush(
        subscriber, [](const Json& p) { return p.contains("session") && p["session"].contains("controlOwner"); });
    EXPECT_EQ(leasePush["session"]["controlOwner"], "agent");
    EXPECT_EQ(leasePush["session"]["controlEpoch"], acquired["session"]["controlEpoch"]);

    ::kill(session["pid"].get<int>(), SIGKILL);
    const Json exitPush = nextPush(
        subscriber, [](const Json& p) { return p.contains("session") && p["session"]["running"] == false; });
    // 128 plus signal number 9 (SIGKILL) gives 137, the shell's convention for a process ended by
    // a signal.
    EXPECT_EQ(exitPush["session"]["exitStatus"], 137);
    EXPECT_FALSE(exitPush["session"].contains("controlOwner")) << "the exit releases the lease";
}

TEST(DaemonSubscriptions, restartingTheSessionDropsItsSubscriber)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/sh", "-c", "exit 1"});
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(
        subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}})["ok"],
        true);
    // The restart request is built from this later info and not from the `create` reply, so it
    // carries the generation and epoch the session has after its exit.
    const Json exited = f.waitForInfo(session["id"], [](const Json& s) { return s["running"] == false; });
    ASSERT_EQ(f.control.request("restartExited", sessionFields(exited, {{"launch", launchOf({"/bin/cat"})}}))["ok"],
              true);
    EXPECT_TRUE(subscriber.closedByPeer());
    // Asked over the control connection, which is separate from the dropped subscriber and still
    // usable.
    const Json diagnostics = f.control.request("diagnostics");
    bool found = false;
    for (const auto& d : diagnostics["disconnects"])
        found = found || (d["reason"] == "subscription_failed" && d["subscribed"] == true);
    EXPECT_TRUE(found) << diagnostics.dump();
}

TEST(DaemonSubscriptions, bellAttentionIsPushedToTheTabsSubscriberOnly)
{
    DaemonFixture f;
    const Json ringing = f.create({"/bin/cat"});
    const Json quiet = f.create({"/bin/cat"});
    Connection ringingSubscriber = f.daemon.connect();
    Connection quietSubscriber = f.daemon.connect();
    ASSERT_EQ(ringingSubscriber.request("subscribe",
                                        {{"sessionID", ringing["id"]}, {"generation", ringing["generation"]}})["ok"],
              true);
    ASSERT_EQ(
        quietSubscriber.request("subscribe", {{"sessionID", quiet["id"]}, {"generation", quiet["generation"]}})["ok"],
        true);
    ASSERT_EQ(f.input(ringing, "\a\n", 1)["ok"], true); // cat writes the bell back after the line
    const Json push = nextPush(ringingSubscriber,
                               [](const Json& p) { return p.contains("attention") && !p["attention"].empty(); });
    // Null means no matching push came in time. Indexing a constant null value would throw, so the
    // test stops here first.
    ASSERT_FALSE(push.is_null());
    EXPECT_EQ(push["attention"][0]["tabID"], ringing["id"]);
    EXPECT_EQ(push["attention"][0]["kind"], "bell");
    // Runs after the ringing subscriber has received its push, and ends once 300 ms pass with no
    // message. Other pushes are allowed as long as they carry no attention.
    while (auto other = quietSubscriber.receive(std::chrono::milliseconds(300)))
        EXPECT_TRUE(!other->contains("attention") || (*other)["attention"].empty()) << other->dump();

    const Json listed = f.control.request("listAttention", {{"sessionID", ringing["id"]}});
    ASSERT_EQ(listed["attention"].size(), 1u);
    const Json item = listed["attention"][0];
    // With version 1 this would send 6, which doesn't match. The refusal must leave the item in
    // place, because the next request acknowledges it with the true version.
    EXPECT_EQ(
        f.control.request("acknowledgeAttention",
                          {{"attentionID", item["id"]}, {"attentionVersion", item["version"].get<int>() + 5}})["error"],
        "staleVersion");
    EXPECT_EQ(f.control.request("acknowledgeAttention",
                                {{"attentionID", item["id"]}, {"attentionVersion", item["version"]}})["ok"],
              true);
}
