/*
 * Runs RuntimeSession against real child processes and checks its launch limits, output journal,
 * events, reminders, control lease and deferred launch. A session gets its event and attention
 * stores from Stores and its files from a TestRoot; both are declared before it, so they outlive
 * it. Nothing happens in the background: output and exits show up only when a test calls refresh()
 * and readOutput(), which pump() repeats in the loop's order. Control requests carry the session's
 * generation and epoch as they were when requestFor() ran, so a request built before a change of
 * epoch is stale after it.
 */
#include "daemon/RuntimeSession.h"
#include "daemon/tests/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <sys/wait.h>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace corvane;
using corvane::testing::TestRoot;

namespace {

// The order of the members matters: events and attention are both initialised from eventStore, so
// it has to come first. Both then work on the same store, and an event is visible whichever way it
// was added.
struct Stores {
    std::shared_ptr<TerminalSessionEventStore> eventStore = std::make_shared<TerminalSessionEventStore>(1024,
                                                                                                        Uuid::random());
    TerminalSessionEventStore& events = *eventStore;
    TerminalAttentionStore attention{eventStore};
};

// The first string is the executable's path and the rest its arguments, so argv must not be empty.
// Directory and environment are fixed, which the size calculation in the launch checks relies on.
TerminalRuntimeLaunch launchOf(std::vector<std::string> argv)
{
    TerminalRuntimeLaunch launch(argv.front(), "/tmp");
    launch.arguments.assign(argv.begin() + 1, argv.end());
    launch.environment = {{"PATH", "/usr/bin:/bin"}};
    return launch;
}

// Turns the outcome into a value a table can compare: nullopt for a launch that succeeded, else
// the failure. Exceptions other than RuntimeError pass through and fail the test.
std::optional<RuntimeFailure> launchFailure(const TerminalRuntimeLaunch& launch, const std::string& root)
{
    Stores stores;
    try {
        RuntimeSession session(Uuid::random(), launch, root, stores.events, stores.attention);
        // An accepted child is not waited for; only the launch matters here.
        session.close();
    } catch (const RuntimeError& error) {
        return error.error;
    }
    return std::nullopt;
}

// Drives the session the way the loop does until `done` holds.
template <class Done>
bool pump(RuntimeSession& session, Done done)
{
    // The condition is tested after both calls, so it sees the state they have just produced.
    // After 20 seconds the result is false, which callers assert on so that a silent child cannot
    // hang the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        session.refresh();
        session.readOutput();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string journalText(const RuntimeSession& session)
{
    // Asks for up to the journal's full capacity in one read, so that the tests can compare the
    // text as a whole.
    return session.journal().read(std::nullopt, RuntimeSession::journalCapacity).data;
}

std::size_t countEvents(TerminalSessionEventStore& events, TerminalSessionEventKind kind)
{
    // Starts at position 0 of the store's present epoch. One read returns at most 1024 events, the
    // same number Stores passes to the store, so a test that produced more would be undercounted.
    TerminalEventCursor start{events.appEpoch(), 0};
    std::size_t n = 0;
    for (const auto& event : events.read(start, 1024).events)
        n += event.kind == kind ? 1 : 0;
    return n;
}

} // namespace

TEST(RuntimeSessionLaunch, boundariesOfTheLaunchChecks)
{
    TestRoot root;
    // Valid as it stands, so a row's one change is the sole reason for its result.
    auto base = launchOf({"/bin/true"});
    struct Case {
        const char* name;
        std::function<void(TerminalRuntimeLaunch&)> change;
        std::optional<RuntimeFailure> expected;
    };
    // Limits are tested in pairs, the last accepted value and the first refused one. The 1023-byte
    // directory passes the checks and fails only when the child tries to enter it, hence
    // processLaunchFailed; with 1024 bytes the request itself is refused.
    const std::vector<Case> cases = {
        {"1023-byte directory", [](auto& l) { l.directory = "/" + std::string(1022, 'd'); },
         RuntimeFailure::processLaunchFailed},
        {"1024-byte directory", [](auto& l) { l.directory = "/" + std::string(1023, 'd'); },
         RuntimeFailure::invalidRequest},
        {"256 arguments", [](auto& l) { l.arguments.assign(256, "a"); }, std::nullopt},
        {"257 arguments", [](auto& l) { l.arguments.assign(257, "a"); }, RuntimeFailure::invalidRequest},
        {"512 environment entries",
         [](auto& l) {
             // PATH from launchOf() is already in the map, so 511 more make 512.
             for (int i = 0; i < 511; ++i)
                 l.environment["V" + std::to_string(i)] = "1";
         },
         std::nullopt},
        {"513 environment entries",
         [](auto& l) {
             // One more than above: 512 added to PATH make 513.
             for (int i = 0; i < 512; ++i)
                 l.environment["V" + std::to_string(i)] = "1";
         },
         RuntimeFailure::invalidRequest},
        {"name with =", [](auto& l) { l.environment["A=B"] = "1"; }, RuntimeFailure::invalidRequest},
        {"empty name", [](auto& l) { l.environment[""] = "1"; }, RuntimeFailure::invalidRequest},
        {"value with =", [](auto& l) { l.environment["A"] = "B=C"; }, std::nullopt},
        {"empty executable name", [](auto& l) { l.executableName = ""; }, RuntimeFailure::invalidRequest},
        {"relative executable", [](auto& l) { l.executable = "bin/true"; }, RuntimeFailure::invalidRequest},
        {"zero byte", [](auto& l) { l.arguments = {std::string("a\0b", 3)}; }, RuntimeFailure::invalidRequest},
        {"0 columns", [](auto& l) { l.columns = 0; }, RuntimeFailure::invalidRequest},
        {"1001 rows", [](auto& l) { l.rows = 1001; }, RuntimeFailure::invalidRequest},
        {"1000 x 1",
         [](auto& l) {
             // The largest and the smallest size together, so each dimension is checked by itself.
             l.columns = 1000;
             l.rows = 1;
         },
         std::nullopt},
        {"negative policy duration",
         [](auto& l) {
             TerminalReminderPolicy p;
             p.longCommandSeconds = -1;
             l.reminderPolicy = p;
         },
         RuntimeFailure::invalidRequest},
        {"missing directory", [](auto& l) { l.directory = "/nonexistent-corvane"; },
         RuntimeFailure::processLaunchFailed},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that changes do not add up.
        auto launch = base;
        c.change(launch);
        EXPECT_EQ(launchFailure(launch, root.path()), c.expected) << c.name;
    }
    // Strings adding up to exactly half a frame are accepted; one byte more is not.
    auto exact = base;
    // An environment entry counts as name, equals sign and value. Here that is 9 bytes for
    // /bin/true, 4 for /tmp and 18 for the PATH entry, 31 in all, which leaves 65505 for the
    // argument to reach 65536.
    const std::size_t fixed = exact.executable.size() + exact.directory.size()
                              + std::string("PATH=/usr/bin:/bin").size();
    exact.arguments = {std::string(65536 - fixed, 'x')};
    EXPECT_EQ(launchFailure(exact, root.path()), std::nullopt);
    exact.arguments.front() += 'x';
    EXPECT_EQ(launchFailure(exact, root.path()), RuntimeFailure::invalidRequest);
    // Checked after all the launches above, so it covers those that ran and were closed as well as
    // those that were refused or failed.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() + "/native-agent-contexts")) << "no context file left behind";
}

TEST(RuntimeSessionLaunch, childGetsExactlyTheLaunchEnvironmentPlusTheContextVariables)
{
    TestRoot root;
    Stores stores;
    auto launch = launchOf({"/usr/bin/env"});
    // Replaces the map from launchOf(), so PATH is gone too and must not reappear in the child.
    // The context variable is given a value on purpose, to show that the session's own path wins
    // over it.
    launch.environment = {{"CORVANE_AGENT_CONTEXT", "/given"}, {"ZED", "last"}};
    launch.executableName = "renamed";
    RuntimeSession session(Uuid::random(), launch, root.path(), stores.events, stores.attention);
    // Taken before the first refresh() or readOutput(), so it shows the initial state even if the
    // child has already ended.
    const auto info = session.info();
    EXPECT_EQ(info.revision, 1u);
    EXPECT_EQ(info.nextInputSequence, 1u);
    EXPECT_EQ(info.outputRevision, 0);
    EXPECT_EQ(info.outputOffset, 0u);
    EXPECT_TRUE(info.running);
    EXPECT_FALSE(info.controlOwner);
    ASSERT_TRUE(info.commands);
    EXPECT_TRUE(info.commands->empty());
    EXPECT_EQ(info.reminderPolicy, TerminalReminderPolicy());

    // The exit and the end of the output are noticed separately. Waiting for both makes sure that
    // the last lines are in the journal before it is compared.
    ASSERT_TRUE(pump(session, [&] { return !session.running() && session.fd() < 0; }));
    std::string text = journalText(session);
    // The terminal turns each newline of the child into a carriage return and a newline; without
    // the former the text compares as env printed it.
    std::erase(text, '\r');
    const auto contexts = root.path() + "/native-agent-contexts/";
    // 21 is the length of the first variable's name with its equals sign, so the path starts at
    // that index.
    ASSERT_EQ(text.substr(0, 21 + contexts.size()).substr(0, 21 + contexts.size()), "BREVIK_AGENT_CONTEXT=" + contexts);
    const auto lines = text.find('\n');
    const std::string path = text.substr(21, lines - 21);
    // Comparing the whole text also proves that nothing else was added. Both context variables
    // carry the same path, and the given value has been replaced.
    EXPECT_EQ(text, "BREVIK_AGENT_CONTEXT=" + path + "\nCORVANE_AGENT_CONTEXT=" + path + "\nZED=last\n");
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the context goes with the exit";
}

TEST(RuntimeSessionOutput, oneReadMovesAtMostSixtyFourKibibytes)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(),
                           launchOf({"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' a; exec sleep 60"}),
                           root.path(), stores.events, stores.attention);
    // Wait until the terminal holds everything, then read once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Called once and not through pump(), because the limit applies to a single call. The child
    // writes 100000 bytes, more than the 65536 one call may move.
    session.readOutput();
    EXPECT_LE(session.outputRevision(), 4);
    EXPECT_LE(session.journal().cursor().offset, 65536u);
    // Each step of the output revision has to come with exactly one event, or a client following
    // the events would miss output.
    EXPECT_EQ(countEvents(stores.events, TerminalSessionEventKind::outputChanged),
              static_cast<std::size_t>(session.outputRevision()));
    // The remainder is delayed, not lost: further calls bring the journal to the full 100000
    // bytes. The final sleep keeps the child alive meanwhile.
    ASSERT_TRUE(pump(session, [&] { return session.journal().cursor().offset >= 100000; }));
    session.close();
}

TEST(RuntimeSessionOutput, bellsInOneChunkMakeOneAttentionItem)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(),
                           launchOf({"/bin/sh", "-c", "printf 'a\\a\\a\\ab\\033]0;title\\a'; exec sleep 60"}),
                           root.path(), stores.events, stores.attention);
    // The title is printed after the bells, so once it is in the journal they have been read as
    // well.
    ASSERT_TRUE(pump(session, [&] { return journalText(session).find("title") != std::string::npos; }));
    const auto items = stores.attention.activeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().tabID, session.id());
    ASSERT_TRUE(items.front().terminal);
    // Four bell bytes are printed, but the last one ends the title sequence and is not a bell,
    // which leaves 3.
    EXPECT_EQ(items.front().terminal->occurrences, 3);
    session.close();
}

TEST(RuntimeSessionOutput, exitStatusesAndTheExitReminder)
{
    TestRoot root;
    Stores stores;
    TerminalReminderPolicy policy;
    // Set for the first session only; the second keeps the default policy, and the single
    // attention item at the end depends on that difference.
    policy.processExits = true;
    auto failing = launchOf({"/bin/sh", "-c", "exit 2"});
    failing.reminderPolicy = policy;
    RuntimeSession exits(Uuid::random(), failing, root.path(), stores.events, stores.attention);
    RuntimeSession killed(Uuid::random(), launchOf({"/bin/sleep", "60"}), root.path(), stores.events, stores.attention);
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(pump(exits, [&] { return !exits.running(); }));
    ASSERT_TRUE(pump(killed, [&] { return !killed.running(); }));
    EXPECT_EQ(exits.exitStatus(), 2);
    // A signal is reported as 128 plus its number, so SIGKILL gives 137.
    EXPECT_EQ(killed.exitStatus(), 137);
    // Both sessions share the stores, so the count covers the two of them. The event is recorded
    // whatever the reminder policy says.
    EXPECT_EQ(countEvents(stores.events, TerminalSessionEventKind::processExited), 2u);
    const auto items = stores.attention.activeItems();
    ASSERT_EQ(items.size(), 1u) << "only the session with process-exit reminders on";
    EXPECT_EQ(items.front().tabID, exits.id());
}

TEST(RuntimeSessionOutput, closeHangsUpTheChildAndRemovesTheContext)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(), launchOf({"/bin/sleep", "60"}), root.path(), stores.events,
                           stores.attention);
    // Kept from before close(), because the test has to wait for this process itself afterwards.
    const pid_t pid = session.pid();
    session.close();
    EXPECT_EQ(session.fd(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(root.path() + "/native-agent-contexts"));
    int status = 0;
    // close() does not wait for the child, so it is still there to be reaped. It ended by SIGHUP
    // because closing the terminal hangs up the session that runs on it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST(RuntimeSessionOutput, configureRemindersCountsOnlyRealChanges)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(), launchOf({"/bin/cat"}), root.path(), stores.events, stores.attention);
    const auto before = session.info().revision;
    // Equal to the policy in effect, so the revision stays and clients see no change.
    session.configureReminders(TerminalReminderPolicy());
    EXPECT_EQ(session.info().revision, before);
    TerminalReminderPolicy other;
    other.bells = false;
    session.configureReminders(other);
    EXPECT_EQ(session.info().revision, before + 1);
    // Infinity is not a usable duration, so the whole policy is refused with an exception.
    other.failureMinimumSeconds = std::numeric_limits<double>::infinity();
    EXPECT_THROW(session.configureReminders(other), RuntimeError);
    session.close();
}

namespace {

// Copies the session's present generation and epoch, so the request is valid at this moment. It
// has to be built anew after each change of epoch; a test that wants a stale one overwrites the
// fields.
TerminalRuntimeRequest requestFor(const RuntimeSession& session, TerminalRuntimeAction action,
                                  std::optional<std::string> owner = std::nullopt)
{
    TerminalRuntimeRequest request(action);
    request.sessionID = session.id();
    request.generation = session.journal().generation();
    request.controlEpoch = session.controlEpoch();
    request.owner = std::move(owner);
    return request;
}

// Gives the refusal as a value, or nullopt when the request was carried out.
std::optional<RuntimeFailure> controlFailure(RuntimeSession& session, const TerminalRuntimeRequest& request)
{
    try {
        session.updateControl(request);
    } catch (const RuntimeError& error) {
        return error.error;
    }
    return std::nullopt;
}

} // namespace

TEST(RuntimeSessionControl, leaseRules)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(), launchOf({"/bin/cat"}), root.path(), stores.events, stores.attention);
    using A = TerminalRuntimeAction;
    // Nobody holds control yet, so there is nothing to renew, and renewing does not acquire it.
    EXPECT_EQ(controlFailure(session, requestFor(session, A::renewControl, "one")), RuntimeFailure::controlChanged);

    // Kept to show that acquiring replaces the epoch, and used again below as a stale one.
    const Uuid freeEpoch = session.controlEpoch();
    EXPECT_EQ(controlFailure(session, requestFor(session, A::acquireControl, "one")), std::nullopt);
    const Uuid heldEpoch = session.controlEpoch();
    EXPECT_NE(heldEpoch, freeEpoch);
    EXPECT_EQ(session.owner(), "one");
    ASSERT_TRUE(session.leaseExpiresAt());
    // A lower bound only, as some time passes between the grant and this check.
    EXPECT_GT(session.leaseExpiresAt()->secondsSince(Date::now()), 100);

    // For the holder, acquiring again works like renewing. A new epoch here would make requests it
    // has already prepared stale.
    EXPECT_EQ(controlFailure(session, requestFor(session, A::acquireControl, "one")), std::nullopt);
    EXPECT_EQ(controlFailure(session, requestFor(session, A::renewControl, "one")), std::nullopt);
    EXPECT_EQ(session.controlEpoch(), heldEpoch) << "the holder keeps the epoch";
    // The epoch in these three requests is current, so they fail on the owner alone. Acquiring and
    // releasing report that somebody else holds control, while renewing reports that the caller's
    // own hold is gone.
    EXPECT_EQ(controlFailure(session, requestFor(session, A::acquireControl, "two")), RuntimeFailure::controlOwned);
    EXPECT_EQ(controlFailure(session, requestFor(session, A::renewControl, "two")), RuntimeFailure::controlChanged);
    EXPECT_EQ(controlFailure(session, requestFor(session, A::releaseControl, "two")), RuntimeFailure::controlOwned);

    // Names no owner, so only the old epoch can be the reason for the refusal.
    auto stale = requestFor(session, A::releaseControl);
    stale.controlEpoch = freeEpoch;
    EXPECT_EQ(controlFailure(session, stale), RuntimeFailure::controlChanged);
    // Now both generation and epoch are wrong, and the generation is the one reported, so it is
    // checked first.
    stale.generation = Uuid::random();
    EXPECT_EQ(controlFailure(session, stale), RuntimeFailure::generationChanged);

    // With the current epoch a release needs no owner. It also replaces the epoch, so requests
    // made under the old lease no longer pass.
    EXPECT_EQ(controlFailure(session, requestFor(session, A::releaseControl)), std::nullopt);
    EXPECT_FALSE(session.owner());
    EXPECT_NE(session.controlEpoch(), heldEpoch);
    EXPECT_EQ(session.info().nextInputSequence, 1u);

    // An owner is 1 to 128 printable ASCII characters. The tilde is the last of these, so the
    // first row tests the length and the upper end of the range together; the last two rows fall
    // outside it, with a control character and with bytes above 127.
    const std::pair<std::string, std::optional<RuntimeFailure>> owners[] = {
        {std::string(128, '~'), std::nullopt},
        {std::string(129, 'a'), RuntimeFailure::invalidRequest},
        {"", RuntimeFailure::invalidRequest},
        {"tab\there", RuntimeFailure::invalidRequest},
        {"caf\xc3\xa9", RuntimeFailure::invalidRequest},
    };
    for (const auto& [owner, expected] : owners) {
        // An accepted owner is released again, so that the next row meets a free session and is
        // judged by its name only.
        EXPECT_EQ(controlFailure(session, requestFor(session, A::acquireControl, owner)), expected) << owner;
        if (!expected)
            session.releaseControl();
    }
    session.close();
}

TEST(RuntimeSessionControl, resizeAcceptsOnlyTerminalSizes)
{
    TestRoot root;
    Stores stores;
    RuntimeSession session(Uuid::random(), launchOf({"/bin/cat"}), root.path(), stores.events, stores.attention);
    auto resize = requestFor(session, TerminalRuntimeAction::resize);
    const auto revision = session.info().revision;
    // The last pair equals 80 in its low 32 bits, so it would pass if the value were narrowed
    // before the range check.
    for (auto [columns, rows] : {std::pair<std::int64_t, std::int64_t>{0, 24}, {80, 1001}, {(1LL << 32) + 80, 24}}) {
        resize.columns = columns;
        resize.rows = rows;
        EXPECT_THROW(session.resize(resize), RuntimeError) << columns << "x" << rows;
    }
    resize.columns = 80;
    resize.rows = 24;
    // The same size as at launch. The revision is one above the value taken before the loop, so
    // the refused sizes did not count.
    session.resize(resize);
    EXPECT_EQ(session.info().revision, revision + 1) << "counted even without a change";
    resize.columns = 1000;
    resize.rows = 1000;
    session.resize(resize);
    EXPECT_EQ(session.info().columns, 1000);
    session.close();
}

TEST(RuntimeSessionLaunch, deferredLaunchCompletesWhenTheChildReports)
{
    TestRoot root;
    Stores stores;
    auto session = RuntimeSession::beginLaunch(Uuid::random(), launchOf({"/bin/cat"}), root.path(), stores.events,
                                               stores.attention);
    // beginLaunch() returns before the outcome is known; this descriptor is what a loop waits on
    // until then.
    ASSERT_GE(session->launchReport(), 0);
    EXPECT_EQ(session->fd(), -1) << "no terminal before the exec report";
    pollfd entry{session->launchReport(), POLLIN, 0};
    // poll also returns 1 for a hang-up, so the wait ends however the child makes its report.
    ASSERT_EQ(poll(&entry, 1, 20000), 1);
    // False means that the report arrived in time. The call takes up the outcome, gives up the
    // report descriptor and only then offers the terminal.
    session->completeLaunch(false);
    EXPECT_EQ(session->launchReport(), -1);
    EXPECT_GE(session->fd(), 0);
    EXPECT_TRUE(session->running());
    session->close();
}

TEST(RuntimeSessionLaunch, failedOrOverdueDeferredLaunchLeavesNothingBehind)
{
    TestRoot root;
    Stores stores;
    auto failing = RuntimeSession::beginLaunch(Uuid::random(), launchOf({"/nonexistent-corvane"}), root.path(),
                                               stores.events, stores.attention);
    pollfd entry{failing->launchReport(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1);
    // The missing program is not noticed by beginLaunch(); the failure comes out here, once the
    // child's report is taken up.
    EXPECT_THROW(failing->completeLaunch(false), RuntimeError);

    auto overdue = RuntimeSession::beginLaunch(Uuid::random(), launchOf({"/bin/sleep", "60"}), root.path(),
                                               stores.events, stores.attention);
    // Read before the launch is given up, since the checks below need the process and not the
    // session.
    const pid_t pid = overdue->pid();
    try {
        // True declares the time to be up, so the launch fails even though sleep itself would have
        // started normally.
        overdue->completeLaunch(true);
        ADD_FAILURE() << "an overdue launch fails";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.error, RuntimeFailure::processLaunchFailed);
    }
    // The loop must not wait for a child stuck in the kernel, so one that has not ended by
    // now is left to the caller; it has been killed and ends without further help.
    if (overdue->unreapedChild()) {
        // Blocking is fine in a test: the child has been killed, so the wait ends soon.
        EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
    }
    // Signal 0 only asks whether the process exists. An ended child that nobody has reaped still
    // does, so a failure here proves the reaping too.
    EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";
    // Covers both launches, the one that failed by itself and the one given up.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() + "/native-agent-contexts"));
}
