/*
 * Exercises the way an application finds, starts and reuses its runtime daemon, from the choice of
 * root folder and daemon program to the first successful connection. The fixture tests launch the
 * real daemon and inspect it through /proc, while the start-up sequence is driven by substituted
 * operations and a simulated clock. The folder watch and the path lookups run on temporary trees
 * that the tests build step by step, so later expectations depend on what earlier steps left on
 * disk. Environment variables are process-wide state here: the daemon takes them at launch, and
 * the root lookup reads them when called.
 */
#include "app/runtime/tests/RuntimeClientFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::testing;
using Kind = TerminalRuntimeConnectionError::Kind;

namespace {

// Turns the outcome into a comparable value: nullopt means connected, otherwise the error's kind.
// Any other exception type passes through and fails the test.
std::optional<Kind> connectOrLaunchFailure(const std::string& root, const std::string& executable)
{
    try {
        TerminalRuntimeService::connectOrLaunch(root, executable);
    } catch (const TerminalRuntimeConnectionError& error) {
        return error.kind();
    }
    return std::nullopt;
}

std::vector<std::string> environmentOf(pid_t pid)
{
    const std::string raw = readWholeFile("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < raw.size();) {
        // Entries in environ are NUL-terminated. "A=1\0B=2\0" gives ends 3 and 7; start then
        // becomes 8, the size, so the last terminator adds no empty entry.
        const auto end = raw.find('\0', start);
        entries.push_back(raw.substr(start, end - start));
        // Without a final NUL, substr has already taken the rest. Going on would compute npos + 1,
        // which wraps to 0 and restarts the loop for ever.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return entries;
}

} // namespace

using RuntimeService = RuntimeClientTest;

TEST_F(RuntimeService, launchesADetachedDaemonWhenAbsentAndReusesItWhenPresent)
{
    // A descriptor the daemon must not inherit, and a variable it must not see.
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);
    ::setenv("CORVANE_TEST_SECRET", "x", 1);
    ::setenv("LANG", "C.UTF-8", 1);

    ASSERT_EQ(connectOrLaunchFailure(root_, daemonExecutable()), std::nullopt);
    // The pid is the daemon's identity: an unchanged value after the second call shows that no
    // second daemon took over.
    const pid_t first = daemonPid(root_);
    ASSERT_GT(first, 0);
    ASSERT_EQ(connectOrLaunchFailure(root_, daemonExecutable()), std::nullopt);
    EXPECT_EQ(daemonPid(root_), first) << "a running daemon is reused";
    ::unsetenv("CORVANE_TEST_SECRET");

    // Detached: its own session, not our child, standard streams on the null device.
    const std::string stat = readWholeFile("/proc/" + std::to_string(first) + "/stat");
    // The command name sits in parentheses and may itself hold spaces or ')', so parsing starts
    // two characters after the last one. "12 (a) b) S 1 12 12" leaves "S 1 12 12": state, parent,
    // group, session.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_NE(parent, ::getpid());
    // A session id equal to the process id marks a session leader, which a child that merely
    // stayed in our session would not be.
    EXPECT_EQ(session, first);
    for (int fd = 0; fd <= 2; ++fd) {
        // readlink writes no terminator; the zeroed buffer and the size less one guarantee it.
        char target[256] = {};
        ASSERT_GT(::readlink(("/proc/" + std::to_string(first) + "/fd/" + std::to_string(fd)).c_str(), target,
                             sizeof target - 1),
                  0);
        EXPECT_STREQ(target, "/dev/null");
    }
    // Descriptor numbers may differ between processes, so the pipe is recognised by device and
    // inode. Both ends share one inode, so looking at the read end covers the write end too.
    struct stat ours {};
    ASSERT_EQ(::fstat(leak[0], &ours), 0);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(first) + "/fd")) {
        struct stat theirs {};
        // stat follows the link to the open object. It can fail for a descriptor closed since the
        // listing, which is then skipped.
        if (::stat(entry.path().c_str(), &theirs) == 0) {
            EXPECT_FALSE(theirs.st_ino == ours.st_ino && theirs.st_dev == ours.st_dev) << "inherited " << entry.path();
        }
    }
    ::close(leak[0]);
    ::close(leak[1]);

    // Only the seven listed variables the application has.
    const std::set<std::string> allowed{"PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL"};
    // The loop below would also pass on an empty environment; this proves that an allowed variable
    // really got through with its value.
    bool sawLang = false;
    for (const auto& entry : environmentOf(first)) {
        const std::string name = entry.substr(0, entry.find('='));
        EXPECT_TRUE(allowed.contains(name)) << entry;
        sawLang = sawLang || entry == "LANG=C.UTF-8";
    }
    EXPECT_TRUE(sawLang);
}

TEST_F(RuntimeService, refusesAnUnsafeRootWithoutLaunchingAndReportsAMissingProgram)
{
    // The umask can strip bits from mkdir's mode, so the chmod after it sets exactly 0755, which
    // lets others read and enter the folder.
    ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
    ::chmod(root_.c_str(), 0755);
    EXPECT_EQ(connectOrLaunchFailure(root_, daemonExecutable()), Kind::invalidCapability);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/runtime.sock")) << "no daemon was started";

    const std::string fresh = base_ + "/Other";
    EXPECT_EQ(connectOrLaunchFailure(fresh, base_ + "/no-such-program"), Kind::unavailable);
    // A failed launch must not leave an empty root behind.
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(RuntimeService, startupSequenceRetriesUntilTheFilesAppearAndReportsADeadDaemon)
{
    // Replacements: the daemon "publishes" its files on the third attempt.
    int connects = 0;
    int launches = 0;
    double clock = 0;
    // No process is started and no real time passes: sleep only advances the clock that uptime
    // reads. Connects 1 to 3 fail and the fourth succeeds, while the files count as missing until
    // the third.
    TerminalRuntimeService::StartupOperations operations{
        .connect =
            [&](const std::string&) {
                if (++connects < 4)
                    throw TerminalRuntimeConnectionError(Kind::invalidCapability);
            },
        .startupFilesAreMissing = [&](const std::string&) { return connects < 3; },
        .launch = [&](const std::string&, const std::string&) -> TerminalRuntimeService::IsRunning {
            ++launches;
            return [] { return false; };
        },
        .uptime = [&] { return clock; },
        .sleep = [&](double s) { clock += s; },
    };
    EXPECT_NO_THROW(TerminalRuntimeService::connectOrLaunch(root_, "x", operations));
    // The repeated attempts must share one launch, even though its process already reports itself
    // as gone.
    EXPECT_EQ(launches, 1);

    // Never answering: timedOut while the process runs, unavailable once it has gone.
    for (const bool running : {true, false}) {
        // connects keeps its value from the first part, so the files no longer count as missing;
        // here the launch has to follow from the unavailable error.
        clock = 0;
        operations.connect = [](const std::string&) { throw TerminalRuntimeConnectionError(Kind::unavailable); };
        operations.launch = [running](const std::string&, const std::string&) -> TerminalRuntimeService::IsRunning {
            return [running] { return running; };
        };
        try {
            TerminalRuntimeService::connectOrLaunch(root_, "x", operations);
            ADD_FAILURE();
        } catch (const TerminalRuntimeConnectionError& e) {
            EXPECT_EQ(e.kind(), running ? Kind::timedOut : Kind::unavailable);
        }
        // Even a process that has gone is given at least five simulated seconds before the failure
        // is reported.
        EXPECT_GE(clock, 5.0);
    }
    // A daemon that answers wrongly is never replaced by a launch.
    operations.connect = [](const std::string&) { throw TerminalRuntimeConnectionError(Kind::incompatibleProtocol); };
    launches = 0;
    operations.launch = [&](const std::string&, const std::string&) -> TerminalRuntimeService::IsRunning {
        ++launches;
        return [] { return true; };
    };
    EXPECT_THROW(TerminalRuntimeService::connectOrLaunch(root_, "x", operations), TerminalRuntimeConnectionError);
    EXPECT_EQ(launches, 0);
}

TEST(RootWatch, aWaitEndsWhenAFolderOnTheWayToTheRootOrAFileInItAppears)
{
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/cvwatch-XXXXXX";
    const std::filesystem::path base = ::mkdtemp(pattern);
    const auto root = base / "Corvane" / "Runtime";
    // Made before anything exists, as the start-up makes it before the launch.
    const auto wait = TerminalRuntimeService::watchRoot(root.string());
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"the parent folder", [&] { std::filesystem::create_directory(base / "Corvane"); }},
        {"the root", [&] { std::filesystem::create_directory(root); }},
        {"a socket-like entry", [&] { std::ofstream(root / "runtime.sock") << ""; }},
        {"a file moved in",
         [&] {
             // Written outside the root and then renamed, so the file enters as a move, not as a
             // creation.
             std::ofstream(base / "staged") << "capability";
             std::filesystem::rename(base / "staged", root / "ui-capability");
         }},
    };
    for (const auto& step : steps) {
        // From another thread, as the daemon publishes: the wait ends on the change, long
        // before its bound.
        std::thread other(step.change);
        // The change may land before this call starts waiting; the watch must then still report
        // it, not sleep through the 60 seconds.
        EXPECT_TRUE(wait(60)) << step.what;
        // Joining comes before the draining, so that no event of this step can arrive afterwards
        // and end the next step's wait early.
        other.join();
        while (wait(0)) {
        } // what the step's writes left queued
    }
    EXPECT_FALSE(wait(0.01)) << "nothing changed";
    std::filesystem::remove_all(base);
}

TEST(RuntimeRoot, formerProductFolderIsUsedOnlyWhileTheCurrentOneIsMissing)
{
    char pattern[] = "/tmp/cvroot-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    // Neither folder exists yet, so the current name is the default.
    EXPECT_EQ(CorvaneLegacyCompatibility::applicationSupportDirectory("Runtime", base), base + "/Corvane/Runtime");
    std::filesystem::create_directories(base + "/Brevik/Runtime");
    EXPECT_EQ(CorvaneLegacyCompatibility::applicationSupportDirectory("Runtime", base), base + "/Brevik/Runtime");
    std::filesystem::create_directories(base + "/Corvane/Runtime");
    EXPECT_EQ(CorvaneLegacyCompatibility::applicationSupportDirectory("Runtime", base), base + "/Corvane/Runtime");
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    // The same lookup, with the base now taken from XDG_DATA_HOME.
    EXPECT_EQ(TerminalRuntimeService::runtimeRoot(), base + "/Corvane/Runtime");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(base);
}

TEST(DaemonProgram, isFoundBesideTheApplicationElseInTheInstalledPrivateFolder)
{
    char pattern[] = "/tmp/cvprefix-XXXXXX";
    const std::filesystem::path prefix = ::mkdtemp(pattern);
    const auto placeProgram = [](const std::filesystem::path& path, std::filesystem::perms mode) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, mode);
    };
    const auto executable = std::filesystem::perms::owner_all;
    // bin must exist even while empty: the installed path goes through "bin/..", which the system
    // can resolve only if bin is there.
    std::filesystem::create_directories(prefix / "bin");
    const std::string program = (prefix / "bin" / "corvane").string();
    const std::string beside = (prefix / "bin" / "corvane-runtime").string();
    // The ".." stays unresolved because the result is compared as text.
    const std::string installed = (prefix / "bin" / ".." / "libexec" / "corvane" / "corvane-runtime").string();

    // Neither exists: the path beside the program, so the launch reports it missing there.
    EXPECT_EQ(TerminalRuntimeService::helperExecutable(program), beside);
    // A file that cannot run is passed over.
    placeProgram(prefix / "libexec" / "corvane" / "corvane-runtime", std::filesystem::perms::owner_read);
    EXPECT_EQ(TerminalRuntimeService::helperExecutable(program), beside);
    std::filesystem::permissions(installed, executable);
    EXPECT_EQ(TerminalRuntimeService::helperExecutable(program), installed);
    // The build tree puts the daemon beside the program, which wins.
    placeProgram(beside, executable);
    EXPECT_EQ(TerminalRuntimeService::helperExecutable(program), beside);
    std::filesystem::remove_all(prefix);
}
