/*
 * Follows the daemon from its start on a fresh root to its end, checking file modes, the
 * capability and protocol checks, the lock on its root and what may or may not stop it. Most tests
 * talk to a DaemonFixture's daemon through f.control. Those that expect a start to fail use
 * runSecondDaemon, which starts another process and collects its message and exit status.
 */
#include "tests/runtime/RuntimeTestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane::e2e;

namespace {

const Json expectedFeatures = {"restart_exited_v1", "agent_tools_v1", "event_wait_v1", "command_lifecycle_v1",
                               "terminal_attention_v1"};

// Reads stderr until the process closes it, so it returns only once that daemon has ended; use it
// only for starts that are expected to fail. stdout is discarded.
std::string runSecondDaemon(const std::string& root, int& status)
{
    const std::string command = daemonPath() + " --root '" + root + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

} // namespace

TEST(DaemonLifecycle, startsOnAFreshRootWithPrivateFiles)
{
    DaemonFixture f;
    ASSERT_TRUE(f.daemon.running());
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link in its place would not pass with its
    // target's mode.
    ASSERT_EQ(lstat(f.root.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat((f.root.path() + "/runtime.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(f.daemon.capability().size(), 72u);

    const Json metadata = Json::parse(readFile(f.root.path() + "/native-tools/runtime.json"));
    EXPECT_EQ(metadata["schemaVersion"], 1);
    EXPECT_EQ(metadata["pid"], f.daemon.pid());
    EXPECT_EQ(metadata["version"], "1.262.0-rc2");
    EXPECT_EQ(metadata["cursor"]["appEpoch"], metadata["appEpoch"]);
    EXPECT_EQ(metadata["cursor"]["sequence"], 0);
}

TEST(DaemonLifecycle, helloNeedsNoCapabilityButEverythingElseDoes)
{
    DaemonFixture f;
    Connection anonymous(f.daemon.socketPath());
    const Json hello = anonymous.request("hello");
    EXPECT_EQ(hello["ok"], true);
    EXPECT_EQ(hello["protocolVersion"], 3);
    EXPECT_EQ(hello["version"], "1.262.0-rc2");
    EXPECT_EQ(hello["features"], expectedFeatures);
    EXPECT_TRUE(hello.contains("serviceEpoch"));
    // The answer to an anonymous hello leaves out the event position, while the invalid_capability
    // refusals below do carry it.
    EXPECT_FALSE(hello.contains("eventHead"));

    // Covers an empty value, one that is too short, one of the right length with wrong content,
    // and the real capability without its last character, so a matching prefix must not be enough.
    for (const std::string& capability :
         std::vector<std::string>{"", "0", std::string(72, 'A'), f.daemon.capability().substr(0, 71)}) {
        Connection wrong(f.daemon.socketPath(), capability);
        const Json reply = wrong.request("list");
        EXPECT_EQ(reply["ok"], false) << capability;
        EXPECT_EQ(reply["error"], "invalid_capability");
        EXPECT_TRUE(reply.contains("eventHead"));
        EXPECT_EQ(reply["features"], expectedFeatures);
    }
    const Json list = f.control.request("list");
    EXPECT_EQ(list["ok"], true);
    // The same epoch on both connections shows that one daemon run answered them.
    EXPECT_EQ(list["serviceEpoch"], hello["serviceEpoch"]);
}

TEST(DaemonLifecycle, otherProtocolVersionsAreRefusedWithoutEffect)
{
    DaemonFixture f;
    for (int version : {2, 4}) {
        // A create would leave a session behind if it were carried out, which the empty list at
        // the end rules out.
        Json request = f.control.make("create", {{"launch", launchOf({"/bin/cat"})}});
        request["protocolVersion"] = version;
        ASSERT_TRUE(f.control.send(request));
        const Json reply = f.control.receive().value_or(Json());
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["error"], "incompatible_protocol");
        EXPECT_FALSE(reply.contains("eventHead"));
    }
    EXPECT_TRUE(f.control.request("list")["sessions"].empty());
}

TEST(DaemonLifecycle, secondDaemonOnTheSameRootFailsAndTheFirstKeepsServing)
{
    DaemonFixture f;
    // Read before the second start, to show that the failed daemon did not replace the capability
    // that clients of the first one hold.
    const std::string capability = readFile(f.root.path() + "/ui-capability");
    int status = 0;
    EXPECT_EQ(runSecondDaemon(f.root.path(), status), "Corvane Runtime could not start or continue.\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFile(f.root.path() + "/ui-capability"), capability);
    EXPECT_EQ(f.daemon.connect().request("list")["ok"], true);
}

TEST(DaemonLifecycle, unsafeRootsAreRefused)
{
    TempRoot base;
    mkdir(base.path().c_str(), 0700);
    // chmod sets the mode exactly, whatever the umask; 0755 opens the root to group and others,
    // which must be refused before a socket is made.
    chmod(base.path().c_str(), 0755);
    int status = 0;
    EXPECT_EQ(runSecondDaemon(base.path(), status), "Corvane Runtime could not start or continue.\n");
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(base.path() + "/runtime.sock"));

    const std::string link = base.base() + "/link";
    // Back to 0700, so that the symbolic link is the only thing left to refuse.
    chmod(base.path().c_str(), 0700);
    symlink(base.path().c_str(), link.c_str());
    EXPECT_EQ(runSecondDaemon(link, status), "Corvane Runtime could not start or continue.\n");
    EXPECT_EQ(status, 1);
}

TEST(DaemonLifecycle, shutdownIfEmptyRefusesWhileSessionsLiveThenEndsTheDaemon)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    ASSERT_FALSE(session.is_null());
    // A live session blocks the shutdown. Closing it takes the id, generation and control epoch
    // that create returned.
    EXPECT_EQ(f.control.request("shutdownIfEmpty")["error"], "control_owned");

    const Json closed = f.control.request("close", {{"sessionID", session["id"]},
                                                    {"generation", session["generation"]},
                                                    {"controlEpoch", session["controlEpoch"]}});
    EXPECT_EQ(closed["ok"], true);
    // Both in one write: the create is handled before the daemon drains and leaves.
    const Json shutdown = f.control.make("shutdownIfEmpty");
    const Json create = f.control.make("create", {{"launch", launchOf({"/bin/cat"})}});
    // The replies come in the order of the requests: the shutdown is accepted, and the create
    // behind it is turned down instead of starting a session in a daemon that is leaving.
    ASSERT_TRUE(f.control.sendRaw(shutdown.dump() + "\n" + create.dump() + "\n"));
    EXPECT_EQ(f.control.receive().value_or(Json())["ok"], true);
    EXPECT_EQ(f.control.receive().value_or(Json())["error"], "unavailable");
    ASSERT_TRUE(f.daemon.waitForExit(patience));
    EXPECT_EQ(f.daemon.exitStatus(), 0);
    // Only the socket goes away on a normal end; the capability, the lock file and the metadata
    // stay in the root.
    EXPECT_FALSE(std::filesystem::exists(f.root.path() + "/runtime.sock"));
    EXPECT_TRUE(std::filesystem::exists(f.root.path() + "/ui-capability"));
    EXPECT_TRUE(std::filesystem::exists(f.root.path() + "/runtime.lock"));
    EXPECT_TRUE(std::filesystem::exists(f.root.path() + "/native-tools/runtime.json"));
}

TEST(DaemonLifecycle, lastClientLeavingDoesNotEndTheDaemon)
{
    DaemonFixture f;
    {
        Connection brief = f.daemon.connect();
        EXPECT_EQ(brief.request("list")["ok"], true);
    }
    // Replaces the fixture's own connection, so that no client is left at all.
    f.control = Connection();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(f.daemon.waitForExit(std::chrono::milliseconds(10)));
    EXPECT_EQ(f.daemon.connect().request("list")["ok"], true);
}

TEST(DaemonLifecycle, stopAndContinueDoNotEndTheLoop)
{
    DaemonFixture f;
    // On Linux a stop and continue can make a waiting system call such as epoll_wait fail with
    // EINTR even without a signal handler; the daemon must carry on after it.
    ASSERT_EQ(::kill(f.daemon.pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::kill(f.daemon.pid(), SIGCONT), 0);
    EXPECT_EQ(f.control.request("list")["ok"], true);
    EXPECT_FALSE(f.daemon.waitForExit(std::chrono::milliseconds(10)));
}
