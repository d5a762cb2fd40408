/*
 * Takes sessions in a running daemon through their life: launch, subscription, input under a
 * control lease, resize, restart of an exited tab, close and shutdown. Most requests go over the
 * fixture's control connection, and tests that need a second party open more with
 * f.daemon.connect(). Replies return the session with its generation and controlEpoch, which
 * sessionFields puts into the next request, so a test has to carry on with the newest copy
 * wherever a step changes them. The tests with a StalledDirectory catch a child in the middle of
 * its launch and are skipped where FUSE cannot be mounted.
 */
#include "tests/runtime/RuntimeTestClient.h"
#include "tests/runtime/StalledDirectory.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace corvane::e2e;

namespace {

// Adds the control epoch to the id and generation, as requests that change a session need it.
// Extra fields are copied in last and win over these three. After control is acquired, pass the
// session from that reply, because the older copy holds an outdated epoch.
Json sessionFields(const Json& session, Json extra = Json::object())
{
    Json fields = {
        {"sessionID", session["id"]}, {"generation", session["generation"]}, {"controlEpoch", session["controlEpoch"]}};
    for (auto& [k, v] : extra.items())
        fields[k] = v;
    return fields;
}

// Returns the session as reported after its child ended, not the copy from its creation. Callers
// check once more that it is not running before they build on it.
Json exitedSession(DaemonFixture& f)
{
    const Json session = f.create({"/bin/sh", "-c", "exit 0"});
    return f.waitForInfo(session["id"], [](const Json& s) { return s["running"] == false; });
}

// Asks on `connection` for the exited tab to restart with its new child starting in the
// stalled directory; the request sent.
Json sendRestartInto(Connection& connection, const Json& exited, StalledDirectory& stalled)
{
    // Sends without reading the reply, which is due only when the launch has succeeded or failed.
    // The caller keeps the request to match its id with the reply later.
    const Json restart = connection.make(
        "restartExited", sessionFields(exited, {{"launch", launchOf({"/bin/cat"}, Json::object(), stalled.path())}}));
    EXPECT_TRUE(connection.send(restart));
    return restart;
}

} // namespace

TEST(DaemonSessions, shellOutputReachesASubscriber)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/sh", "-c", "echo hello-from-sh; exec cat"});
    ASSERT_FALSE(session.is_null());
    EXPECT_EQ(session["running"], true);
    EXPECT_EQ(session["revision"], 1);
    EXPECT_EQ(session["nextInputSequence"], 1);
    EXPECT_EQ(session["outputRevision"], 0);
    EXPECT_TRUE(session["commands"].empty());
    EXPECT_TRUE(session.contains("reminderPolicy"));

    Connection subscriber = f.daemon.connect();
    const Json subscribed = subscriber.request("subscribe",
                                               {{"sessionID", session["id"]}, {"generation", session["generation"]}});
    ASSERT_EQ(subscribed["ok"], true) << subscribed.dump();
    std::string output = bytesOf(subscribed);
    Json last = subscribed;
    // The text may already have come with the subscribe reply, and waiting for it again would then
    // run into the timeout.
    if (output.find("hello-from-sh") == std::string::npos)
        output += receiveUntil(subscriber, "hello-from-sh", &last);
    EXPECT_NE(output.find("hello-from-sh"), std::string::npos);
    // Pushes carry the id and action of the subscribe request they belong to.
    EXPECT_EQ(last["id"], subscribed["id"]);
    EXPECT_EQ(last["action"], "subscribe");

    // Typed input comes back through the terminal's echo and cat.
    EXPECT_EQ(f.input(session, "typed-line\n", 1)["ok"], true);
    EXPECT_NE(receiveUntil(subscriber, "typed-line").find("typed-line"), std::string::npos);
}

TEST(DaemonSessions, bashRunsWithTheGivenEnvironmentAndTheAgentContext)
{
    DaemonFixture f;
    // The script prints "set" instead of the context path if that variable has a value. HOME is
    // not among the variables given, so its empty brackets show that the child gets no HOME from
    // elsewhere.
    const Json session = f.create({"/bin/bash", "--noprofile", "--norc", "-c",
                                   "echo \"[$GREETING][${CORVANE_AGENT_CONTEXT:+set}][$HOME]\"; pwd; exec cat"},
                                  {{"GREETING", "a=b"}, {"PATH", "/usr/bin:/bin"}}, "/usr");
    ASSERT_FALSE(session.is_null());
    // Waits for the output of pwd, which comes last. The terminal ends the line with CR LF.
    const std::string output = f.readUntil(session, "/usr\r\n");
    EXPECT_NE(output.find("[a=b][set][]"), std::string::npos) << output;
    EXPECT_NE(output.find("/usr"), std::string::npos);
}

TEST(DaemonSessions, badLaunchesAreRefused)
{
    DaemonFixture f;
    // The first four are refused for their form: a relative program, a relative directory, a
    // variable name with an equals sign and an empty one. The last two are well formed and fail on
    // launching.
    const std::pair<Json, std::string> cases[] = {
        {launchOf({"sh"}), "invalid_request"},
        {launchOf({"/bin/sh"}, Json::object(), "tmp"), "invalid_request"},
        {launchOf({"/bin/sh"}, {{"A=B", "x"}}), "invalid_request"},
        {launchOf({"/bin/sh"}, {{"", "x"}}), "invalid_request"},
        {launchOf({"/bin/sh"}, Json::object(), "/nonexistent-directory"), "process_launch_failed"},
        {launchOf({"/nonexistent-program"}), "process_launch_failed"},
    };
    for (const auto& [launch, error] : cases) {
        const Json reply = f.control.request("create", {{"launch", launch}});
        EXPECT_EQ(reply["error"], error) << launch.dump();
    }
    Json tooWide = launchOf({"/bin/cat"});
    // The widest terminal allowed is below this; the resize test has the same number refused for
    // rows.
    tooWide["columns"] = 1001;
    EXPECT_EQ(f.control.request("create", {{"launch", tooWide}})["error"], "invalid_request");
    EXPECT_EQ(f.control.request("create")["error"], "resource_limit");
    EXPECT_TRUE(f.control.request("list")["sessions"].empty());
    // The failed launches must not leave their agent context files behind.
    EXPECT_TRUE(std::filesystem::is_empty(f.root.path() + "/native-tools/native-agent-contexts"));
}

TEST(DaemonSessions, inputFollowsTheSequenceAndTheControlLease)
{
    DaemonFixture f;
    Json session = f.create({"/bin/cat"});
    ASSERT_FALSE(session.is_null());
    // Sequence 1 is due, so 2 is refused.
    EXPECT_EQ(f.input(session, "x", 2)["error"], "control_changed");
    EXPECT_EQ(f.input(session, "one\n", 1)["ok"], true);
    // Neither empty data nor 65537 bytes, one more than 65536, is accepted.
    EXPECT_EQ(f.input(session, "", 2)["error"], "resource_limit");
    EXPECT_EQ(f.input(session, std::string(65537, 'a'), 2)["error"], "resource_limit");

    const Json acquired = f.control.request("acquireControl", sessionFields(session, {{"owner", "agent one"}}));
    ASSERT_EQ(acquired["ok"], true) << acquired.dump();
    // Acquiring control starts a new epoch, and with it the input sequence begins again at 1.
    EXPECT_NE(acquired["session"]["controlEpoch"], session["controlEpoch"]);
    EXPECT_EQ(acquired["session"]["controlOwner"], "agent one");
    EXPECT_EQ(acquired["session"]["nextInputSequence"], 1);
    EXPECT_TRUE(acquired["session"].contains("controlExpiresAt"));

    // This copy of the session is from before the lease, so its epoch no longer fits although the
    // sequence number would.
    EXPECT_EQ(f.input(session, "stale\n", 1)["error"], "control_changed") << "old epoch";
    session = acquired["session"];
    // The epoch is now right, but input that names no owner is refused while the lease is held.
    EXPECT_EQ(f.input(session, "human\n", 1)["error"], "control_owned");
    EXPECT_EQ(f.input(session, "ai\n", 1, "ai", {{"owner", "someone else"}})["error"], "control_changed");
    // Still sequence 1: the refused attempts before it did not use up the number.
    EXPECT_EQ(f.input(session, "from-ai\n", 1, "ai", {{"owner", "agent one"}})["ok"], true);
    EXPECT_EQ(f.control.request("acquireControl", sessionFields(session, {{"owner", "agent two"}}))["error"],
              "control_owned");
    EXPECT_EQ(f.control.request("releaseControl", sessionFields(session, {{"owner", "agent two"}}))["error"],
              "control_owned");
    EXPECT_EQ(f.control.request("acquireControl", sessionFields(session, {{"owner", std::string(129, 'o')}}))["error"],
              "invalid_request");

    // Names no owner and succeeds, while the release naming the wrong owner was refused above.
    const Json released = f.control.request("releaseControl", sessionFields(session));
    ASSERT_EQ(released["ok"], true);
    // The session must be taken over again here, as its input sequence is back at 1 after the
    // release.
    session = released["session"];
    EXPECT_FALSE(session.contains("controlOwner"));
    EXPECT_EQ(f.input(session, "after-release\n", 1)["ok"], true);
    // Waits for the last accepted input, so that a refused line, had it reached the terminal,
    // would already be in the output.
    const std::string output = f.readUntil(session, "after-release");
    EXPECT_NE(output.find("from-ai"), std::string::npos);
    EXPECT_EQ(output.find("human"), std::string::npos);
}

TEST(DaemonSessions, repeatedRequestIdReturnsTheRememberedReply)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    // Built once and sent twice, so both copies have the same request id. Calling request() again
    // would make a new one.
    Json request = f.control.make(
        "input", sessionFields(session, {{"data", encoded("once\n")}, {"source", "human"}, {"inputSequence", 1}}));
    ASSERT_TRUE(f.control.send(request));
    const Json first = f.control.receive().value();
    ASSERT_TRUE(f.control.send(request));
    const Json second = f.control.receive().value();
    EXPECT_EQ(first["ok"], true);
    Json withoutHead = first;
    // The remembered reply is the first one without eventHead. The memory test below uses this
    // difference to tell a replay from a fresh run.
    withoutHead.erase("eventHead");
    EXPECT_EQ(second, withoutHead);
    // The same id with another action is an error and not answered from memory.
    request["action"] = "list";
    ASSERT_TRUE(f.control.send(request));
    EXPECT_EQ(f.control.receive().value()["error"], "invalid_request");
    // The sequence moved from 1 to 2, not to 3, so the repeated input was not typed a second time.
    EXPECT_EQ(f.info(session["id"])["nextInputSequence"], 2);
}

TEST(DaemonSessions, resizeChangesTheTerminalSize)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/sh"}, {{"PATH", "/usr/bin:/bin"}, {"PS1", "$ "}});
    const Json resized = f.control.request("resize", sessionFields(session, {{"columns", 100}, {"rows", 30}}));
    ASSERT_EQ(resized["ok"], true);
    EXPECT_EQ(resized["session"]["columns"], 100);
    EXPECT_EQ(resized["session"]["rows"], 30);
    // Zero columns and 1001 rows are both outside the allowed range.
    for (auto [c, r] : {std::pair{0, 30}, {100, 1001}})
        EXPECT_EQ(f.control.request("resize", sessionFields(session, {{"columns", c}, {"rows", r}}))["error"],
                  "resize_failed");
    // Leaving out the generation is treated like naming an outdated one.
    EXPECT_EQ(f.control.request("resize", {{"sessionID", session["id"]}, {"columns", 90}, {"rows", 20}})["error"],
              "generation_changed");
    // stty prints rows before columns, so 100 columns by 30 rows reads "30 100". It also shows
    // that the refused resizes left the terminal as it was.
    EXPECT_EQ(f.input(session, "stty size\n", 1)["ok"], true);
    EXPECT_NE(f.readUntil(session, "30 100").find("30 100"), std::string::npos);
}

TEST(DaemonSessions, exitStatusesOfNormalAndKilledChildren)
{
    DaemonFixture f;
    const Json exits = f.create({"/bin/sh", "-c", "exit 3"});
    const Json sleeper = f.create({"/bin/sleep", "60"});
    ASSERT_FALSE(exits.is_null());
    ASSERT_FALSE(sleeper.is_null());
    ::kill(sleeper["pid"].get<int>(), SIGKILL);
    auto ended = [](const Json& s) { return s["running"] == false; };
    EXPECT_EQ(f.waitForInfo(exits["id"], ended)["exitStatus"], 3);
    // A child ended by a signal reports 128 plus the signal number: 128 + 9 for SIGKILL is 137.
    EXPECT_EQ(f.waitForInfo(sleeper["id"], ended)["exitStatus"], 137);
    EXPECT_EQ(f.input(exits, "late\n", 1)["error"], "unavailable");
    EXPECT_EQ(f.control.request("inspectInput", sessionFields(exits))["error"], "unavailable");
}

// The new child's output goes on after the old one's, which stays readable under the new
// generation: a tab drawn again from the journal shows both.
TEST(DaemonSessions, restartExitedGivesTheSameTabANewChild)
{
    DaemonFixture f;
    const Json first = f.create({"/bin/sh", "-c", "echo before-restart; exit 0"});
    // Waits for some output as well as the exit, so that the offset comparison after the restart
    // starts from more than 0.
    const Json exited = f.waitForInfo(
        first["id"], [](const Json& s) { return s["running"] == false && s["outputOffset"].get<int>() > 0; });
    const Json restarted = f.control.request(
        "restartExited", sessionFields(exited, {{"launch", launchOf({"/bin/sh", "-c", "echo after-restart; cat"})}}));
    ASSERT_EQ(restarted["ok"], true) << restarted.dump();
    EXPECT_EQ(restarted["session"]["id"], first["id"]);
    EXPECT_NE(restarted["session"]["generation"], first["generation"]);
    EXPECT_EQ(restarted["session"]["running"], true);
    // The offset carries on from the old child's output instead of starting at 0.
    EXPECT_GE(restarted["session"]["outputOffset"], exited["outputOffset"]);
    const auto output = f.readUntil(restarted["session"], "after-restart");
    // If the old output were missing, find would return npos, which is not less than anything, and
    // the check would fail.
    EXPECT_LT(output.find("before-restart"), output.find("after-restart")) << output;
    // Reading with the old generation is refused. The old text is reached through the new one, as
    // above.
    const Json old = f.control.request("read", {{"sessionID", exited["id"]}, {"generation", exited["generation"]}});
    EXPECT_EQ(old["error"], "generation_changed") << old.dump();
    // A tab whose child is running cannot be restarted.
    EXPECT_EQ(f.control.request("restartExited",
                                sessionFields(restarted["session"], {{"launch", launchOf({"/bin/cat"})}}))["error"],
              "invalid_request");
}

TEST(DaemonSessions, failedRestartLeavesTheExitedSessionInPlace)
{
    DaemonFixture f;
    const Json exited = exitedSession(f);
    ASSERT_EQ(exited["running"], false);
    const std::pair<Json, std::string> cases[] = {
        {launchOf({"/nonexistent-program"}), "process_launch_failed"},
        {launchOf({"/bin/cat"}, Json::object(), "/nonexistent-directory"), "process_launch_failed"},
        {launchOf({"cat"}), "invalid_request"},
    };
    Connection other = f.daemon.connect();
    for (const auto& [launch, error] : cases) {
        // A list from another connection right behind the restart is answered as well.
        const Json restart = f.control.make("restartExited", sessionFields(exited, {{"launch", launch}}));
        // Does not wait for the reply, so the list request goes out while the restart may still be
        // in progress.
        ASSERT_TRUE(f.control.send(restart));
        const Json list = other.request("list");
        const Json reply = f.control.receive().value_or(Json());
        EXPECT_EQ(reply["id"], restart["id"]);
        EXPECT_EQ(reply["error"], error) << launch.dump();
        ASSERT_EQ(list["sessions"].size(), 1u) << list.dump();
        // The generation is unchanged after a failure, so the next round can use the same copy of
        // the session.
        EXPECT_EQ(f.info(exited["id"])["generation"], exited["generation"]) << launch.dump();
    }
    // Failures are not remembered: the tab can still be restarted.
    const Json restarted = f.control.request("restartExited",
                                             sessionFields(exited, {{"launch", launchOf({"/bin/cat"})}}));
    ASSERT_EQ(restarted["ok"], true) << restarted.dump();
    EXPECT_TRUE(std::filesystem::exists(f.root.path() + "/native-tools/native-agent-contexts"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.root.path() + "/native-tools/native-agent-contexts"),
                            std::filesystem::directory_iterator()),
              1)
        << "only the new child's context file";
}

TEST(DaemonSessions, restartWaitingOnAStalledDirectoryHoldsUpNobody)
{
    DaemonFixture f;
    StalledDirectory stalled(f.root.base() + "/stalled");
    if (!stalled.ready())
        GTEST_SKIP() << "no FUSE mount possible here";
    const Json exited = exitedSession(f);
    ASSERT_EQ(exited["running"], false);

    Connection restarting = f.daemon.connect();
    const Json restart = sendRestartInto(restarting, exited, stalled);
    // From here on the child is known to be inside the launch, so the requests below really meet a
    // pending restart.
    ASSERT_TRUE(stalled.awaitVisitor()) << "the new child is stuck entering the directory";

    // The daemon goes on serving everyone while the child cannot report.
    const Json list = f.control.request("list");
    ASSERT_EQ(list["sessions"].size(), 1u) << list.dump();
    // Until the new child has started, the tab is listed and can be read under its old generation.
    EXPECT_EQ(list["sessions"][0]["generation"], exited["generation"]);
    const Json read = f.control.request("read", {{"sessionID", exited["id"]}, {"generation", exited["generation"]}});
    EXPECT_EQ(read["ok"], true);
    EXPECT_EQ(f.control.request("restartExited", sessionFields(exited, {{"launch", launchOf({"/bin/cat"})}}))["error"],
              "invalid_request")
        << "one launch per tab at a time";
    // The limit applies to one tab; a launch for another tab goes through meanwhile.
    const Json created = f.control.request("create", {{"launch", launchOf({"/bin/cat"})}});
    EXPECT_EQ(created["ok"], true);

    // The file system gives up: the child cannot enter, the tab keeps its exited session.
    stalled.release();
    // This reply was left unread since the restart was sent and arrives only now that the launch
    // is decided.
    const Json failed = restarting.receive().value_or(Json());
    EXPECT_EQ(failed["id"], restart["id"]);
    EXPECT_EQ(failed["error"], "process_launch_failed");
    EXPECT_EQ(f.info(exited["id"])["generation"], exited["generation"]);
}

TEST(DaemonSessions, sessionClosedWhileItsRestartStartsEndsTheNewChild)
{
    DaemonFixture f;
    StalledDirectory stalled(f.root.base() + "/stalled");
    if (!stalled.ready())
        GTEST_SKIP() << "no FUSE mount possible here";
    const Json exited = exitedSession(f);
    ASSERT_EQ(exited["running"], false);

    Connection restarting = f.daemon.connect();
    const Json restart = sendRestartInto(restarting, exited, stalled);
    const auto visitor = stalled.awaitVisitor();
    ASSERT_TRUE(visitor);
    // Closes the tab between the child's arrival at the directory and its entry, which the next
    // line allows.
    ASSERT_EQ(f.control.request("close", sessionFields(exited))["ok"], true);
    stalled.letPass(*visitor);

    // The child did start, but its tab is gone: it is hung up rather than left running.
    const Json reply = restarting.receive().value_or(Json());
    EXPECT_EQ(reply["id"], restart["id"]);
    EXPECT_EQ(reply["error"], "unavailable");
    EXPECT_TRUE(f.control.request("list")["sessions"].empty());
    // The reply is an error, so the child's pid is taken from its request to the stalled file
    // system.
    const pid_t child = static_cast<pid_t>(visitor->pid);
    const auto deadline = Clock::now() + patience;
    // Signal 0 sends nothing and just tells whether the pid exists. A child that has ended but was
    // not reaped still counts as existing, so the loop waits for the reaping too.
    while (Clock::now() < deadline && ::kill(child, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_TRUE(std::filesystem::is_empty(f.root.path() + "/native-tools/native-agent-contexts"));
}

TEST(DaemonSessions, overdueLaunchFailsWithoutWaitingForAChildStuckInTheKernel)
{
    DaemonFixture f;
    StalledDirectory stalled(f.root.base() + "/stalled");
    if (!stalled.ready())
        GTEST_SKIP() << "no FUSE mount possible here";
    Connection creating = f.daemon.connect();
    const Json create = creating.make("create", {{"launch", launchOf({"/bin/cat"}, Json::object(), stalled.path())}});
    ASSERT_TRUE(creating.send(create));
    // Its request is read and never answered: the child cannot end, not even when killed.
    const auto visitor = stalled.awaitVisitor();
    ASSERT_TRUE(visitor);

    // The directory is still stalled here, so the failure comes from the daemon's own time limit
    // and not from the child.
    const Json reply = creating.receive().value_or(Json());
    EXPECT_EQ(reply["id"], create["id"]);
    EXPECT_EQ(reply["error"], "process_launch_failed");
    EXPECT_TRUE(f.control.request("list")["sessions"].empty());
    const pid_t child = static_cast<pid_t>(visitor->pid);
    EXPECT_EQ(::kill(child, 0), 0) << "still stuck, so nobody waited for it";

    stalled.release();
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline && ::kill(child, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::kill(child, 0), 0) << "reaped once it could end";
}

TEST(DaemonSessions, closeEndsTheSubscriptionAndTheChild)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(
        subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}})["ok"],
        true);
    // Closing needs the control epoch as well as the generation, and this request leaves it out.
    EXPECT_EQ(
        f.control.request("close", {{"sessionID", session["id"]}, {"generation", session["generation"]}})["error"],
        "control_changed");
    const Json closed = f.control.request("close", sessionFields(session));
    ASSERT_EQ(closed["ok"], true);
    EXPECT_EQ(closed["session"]["id"], session["id"]);
    EXPECT_TRUE(f.control.request("list")["sessions"].empty());

    std::optional<Json> push;
    const auto deadline = Clock::now() + patience;
    // Reads past ordinary pushes and empty waits until a push reports a failure, which is how the
    // subscriber learns of the close.
    while (Clock::now() < deadline) {
        push = subscriber.receive(std::chrono::milliseconds(500));
        if (push && (*push)["ok"] == false)
            break;
    }
    ASSERT_TRUE(push.has_value());
    EXPECT_EQ((*push)["error"], "target_closed");
    // The hung-up child is reaped: the pid goes away.
    const pid_t pid = session["pid"].get<int>();
    // A close is answered before the child has necessarily gone, so the pid is polled.
    const auto gone = Clock::now() + patience;
    while (Clock::now() < gone && ::kill(pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(DaemonSessions, eventsRecordRegistrationOutputAndClose)
{
    DaemonFixture f;
    // A read without a cursor returns no events but does give the position from which the later
    // read starts.
    const Json start = f.control.request("readEvents");
    ASSERT_EQ(start["ok"], true);
    EXPECT_TRUE(start["events"]["events"].empty());
    const Json session = f.create({"/bin/sh", "-c", "echo out; exec cat"});
    // Lets the output arrive before the close, so that an outputChanged event can be recorded
    // between the other two.
    f.readUntil(session, "out");
    f.control.request("close", sessionFields(session));
    const Json batch = f.control.request("readEvents",
                                         {{"eventAfter", start["events"]["nextCursor"]}, {"eventLimit", 1000}});
    ASSERT_EQ(batch["ok"], true);
    std::vector<std::string> kinds;
    for (const auto& e : batch["events"]["events"])
        kinds.push_back(e["kind"]);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "registered");
    // Its place and number are left open, because output may be reported in one event or several.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "outputChanged"), kinds.end());
    EXPECT_EQ(kinds.back(), "closed");
}

TEST(DaemonSessions, childIgnoringTheHangUpIsKilledAfterTheGraceAndDelaysShutdown)
{
    DaemonFixture f;
    // "armed" is printed after the trap is set, so waiting for it makes sure that the hang-up
    // meets a shell already ignoring it.
    const Json session = f.create({"/bin/sh", "-c", "trap '' HUP; echo armed; while :; do sleep 1; done"});
    f.readUntil(session, "armed");
    ASSERT_EQ(f.control.request("close", sessionFields(session))["ok"], true);
    // The closed session no longer counts, so the shutdown is accepted although its child is still
    // alive.
    ASSERT_EQ(f.control.request("shutdownIfEmpty")["ok"], true);
    ASSERT_TRUE(f.daemon.waitForExit(patience));
    EXPECT_EQ(f.daemon.exitStatus(), 0);
    // The child ignores the hang-up and never ends by itself: it is gone only because the
    // daemon killed and reaped it before leaving.
    EXPECT_NE(::kill(session["pid"].get<int>(), 0), 0);
}

TEST(DaemonSessions, pipelinedCreateIsAnsweredBeforeTheRequestsAfterIt)
{
    DaemonFixture f;
    const Json create = f.control.make("create", {{"launch", launchOf({"/bin/cat"})}});
    const Json list = f.control.make("list");
    // Both requests go out in one write, so the list can already be waiting while the child of the
    // first is being launched. It must see the new session all the same.
    ASSERT_TRUE(f.control.sendRaw(create.dump() + "\n" + list.dump() + "\n"));
    const Json first = f.control.receive().value_or(Json());
    const Json second = f.control.receive().value_or(Json());
    EXPECT_EQ(first["id"], create["id"]);
    ASSERT_EQ(first["ok"], true);
    EXPECT_EQ(second["id"], list["id"]);
    ASSERT_EQ(second["sessions"].size(), 1u);
    EXPECT_EQ(second["sessions"][0]["id"], first["session"]["id"]);
}

TEST(DaemonSessions, replyMemoryKeepsTheNewestThousandTwentyFour)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    auto resize = [&](int columns) {
        return f.control.make("resize", sessionFields(session, {{"columns", columns}, {"rows", 24}}));
    };
    // Kept as an object so that exactly this id can be sent again later. The request on the next
    // line has an id of its own.
    const Json oldest = resize(81);
    ASSERT_EQ(f.control.request("resize", sessionFields(session, {{"columns", 81}, {"rows", 24}}))["ok"], true);
    ASSERT_TRUE(f.control.send(oldest));
    ASSERT_EQ(f.control.receive().value()["ok"], true);
    // The second sending of the same id, answered from memory.
    ASSERT_TRUE(f.control.send(oldest));
    const Json replayed = f.control.receive().value();
    EXPECT_FALSE(replayed.contains("eventHead")) << "a remembered reply";

    std::string batch;
    // 1024 newer requests are enough to push the oldest one out of the memory.
    for (int i = 0; i < 1024; ++i)
        batch += resize(82).dump() + "\n";
    // Sends the batch in pieces of 32768 bytes and reads replies in between, so that unread
    // replies do not pile up while requests are still being written. A piece may end inside a
    // request; the next one completes it.
    for (std::size_t at = 0; at < batch.size(); at += 32768) {
        ASSERT_TRUE(f.control.sendRaw(batch.substr(at, 32768)));
        while (auto reply = f.control.receive(std::chrono::milliseconds(20)))
            ASSERT_EQ((*reply)["ok"], true);
    }
    // Takes in replies still on their way, stopping at the first 200 ms of silence. One left over
    // would be mistaken for the answer to the request below.
    for (int i = 0; i < 10 && f.control.receive(std::chrono::milliseconds(200)); ++i) {
    }
    ASSERT_TRUE(f.control.send(oldest));
    const Json again = f.control.receive().value();
    EXPECT_TRUE(again.contains("eventHead")) << "forgotten, so it ran again";
    // The batch had set 82 columns, so 81 shows that the old request was carried out again.
    EXPECT_EQ(f.info(session["id"])["columns"], 81);
}
