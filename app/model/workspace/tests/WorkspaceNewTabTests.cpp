/*
 * Checks how a workspace opens, numbers, starts and selects tabs, and how events in a tab find
 * their way back to it. Tabs use recording controllers, so starts are only counted, and uptime is
 * a plain number that the tests set. Directory changes and finished commands are fed to the
 * sessions by hand and observed through the workspace's callbacks. Automatic starts wait in the
 * main queue until a test runs it.
 */
#include "app/model/session/tests/SessionFixture.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "common/tests/TemporaryHome.h"

#include <filesystem>

using namespace corvane;
using namespace corvane::testing;

namespace {

class Workspace : public SessionTest {
protected:
    Workspace()
    {
        // The folders are made here and dir only joins paths, so a name such as "missing" really
        // stays missing.
        std::filesystem::create_directories(home.root() / "work" / "app");
        std::filesystem::create_directories(home.root() / "profiled");
        std::filesystem::create_directories(home.root() / "selected");
    }

    std::shared_ptr<TerminalWorkspace> makeWorkspace(bool autoStart = false)
    {
        auto log = controllerLog;
        // There is no saved record and the initial tab is deferred, so a new workspace begins
        // empty and the tab counts in the tests start from zero.
        return TerminalWorkspace::make(
            {.main = main,
             .makeController =
                 [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); },
             .uptime = [this] { return uptime; }},
            autoStart, profiles, std::nullopt, true);
    }

    std::string dir(const char* name) const { return (home.root() / name).string(); }

    // The order matters: the defaults need the folder's path, and the store needs the defaults.
    TemporaryHome home;
    UserDefaults defaults{(home.root() / "defaults.json").string()};
    std::shared_ptr<TerminalProfileStore> profiles = std::make_shared<TerminalProfileStore>(defaults);
    double uptime = 100;
};

} // namespace

TEST_F(Workspace, startDirectoryRules)
{
    auto profiled = TerminalProfile::builtInDefault();
    profiled.workingDirectory = dir("profiled");
    auto gone = TerminalProfile::builtInDefault();
    gone.workingDirectory = dir("missing");

    // The two missing directories differ. One given explicitly leads to no directory at all, even
    // with a usable profile, while a missing one in the profile falls back to the selected tab's.
    struct Case {
        const char* name;
        std::optional<std::string> directory;
        std::optional<TerminalProfile> profile;
        bool sshSelected;
        std::optional<std::string> expected;
    } cases[] = {
        {"given directory", dir("work/app"), profiled, false, dir("work/app")},
        {"given directory with dots and slashes", dir("work//app/../app/."), std::nullopt, false, dir("work/app")},
        {"given directory that does not exist", dir("missing"), profiled, false, std::nullopt},
        {"profile directory", std::nullopt, profiled, false, dir("profiled")},
        {"profile directory gone: the selected tab's", std::nullopt, gone, false, dir("selected")},
        {"selected local tab", std::nullopt, std::nullopt, false, dir("selected")},
        {"selected SSH tab", std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto workspace = makeWorkspace();
        auto selected = c.sshSelected ? workspace->openSSHTab(sshProfile("u", "h")) : workspace->openNewTab();
        // The SSH tab gets the same directory, although it exists locally, to show that a remote
        // tab's directory is not carried over to a local one.
        selected->currentDirectory.set(dir("selected"));
        auto tab = workspace->openNewTab(c.directory, c.profile);
        EXPECT_EQ(tab->launchConfiguration.startDirectory(), c.expected) << c.name;
        // The tab shows its directory from the start, before its shell has reported anything.
        EXPECT_EQ(tab->currentDirectory(), c.expected) << c.name;
    }
}

TEST_F(Workspace, aNewTabIsAppendedRegisteredSelectedAndStartedLater)
{
    auto workspace = makeWorkspace(true);
    auto first = workspace->openNewTab();
    auto second = workspace->openSSHTab(sshProfile("deploy", "web1"));
    // Moves the selection away from the end, so that appending the next tab can be told apart from
    // inserting it after the selected one.
    workspace->selectTab(0);
    auto third = workspace->openNewTab();

    ASSERT_EQ(workspace->tabs().size(), 3u);
    EXPECT_EQ(workspace->tabs()[2], third) << "new tabs go to the end";
    EXPECT_EQ(workspace->selectedID(), third->id);
    EXPECT_EQ((std::vector<std::int64_t>{first->sequence, second->sequence, third->sequence}),
              (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(workspace->sessionRegistry.sessions().size(), 3u);
    EXPECT_EQ(third->eventStore(), workspace->sessionRegistry.events());
    EXPECT_EQ(workspace->projectLayout().terminalIDs().size(), 3u);
    EXPECT_EQ(controllerLog->starts, 0) << "never inside the call";
    // With automatic start the starts are queued on the main loop, and running it carries out all
    // three.
    main.runPending();
    EXPECT_EQ(controllerLog->starts, 3);

    // A session made but never shown still takes a number.
    (void)workspace->makeSession(TerminalLaunchConfiguration::localShell(), Uuid::random());
    // The tabs took 1 to 3 and the unshown session 4, so this one gets 5.
    EXPECT_EQ(workspace->openNewTab()->sequence, 5);

    auto manual = makeWorkspace(false);
    manual->openNewTab();
    main.runPending();
    // The count rises from 3 to 4 because of the tab opened just before in the first workspace.
    // The manual one adds no start.
    EXPECT_EQ(controllerLog->starts, 4);
}

TEST_F(Workspace, theDefaultProfileIsKeptOnlyWhenItChangesTheShell)
{
    auto workspace = makeWorkspace();
    EXPECT_EQ(workspace->openNewTab()->launchConfiguration.localProfile(), std::nullopt) << "default settings";

    auto custom = TerminalProfile::builtInDefault();
    custom.name = "  Work ";
    // The shell is what sets this profile apart from the default settings, so it is kept with the
    // tab.
    custom.shell = ProfileShellKind::bash;
    const auto tab = workspace->openNewTab(std::nullopt, custom);
    ASSERT_TRUE(tab->launchConfiguration.localProfile());
    EXPECT_EQ(tab->launchConfiguration.localProfile()->name, "Work") << "normalized";

    // The fixture gives up its reference here. The lookup finds no store only if the workspace
    // does not keep it alive.
    profiles.reset(); // the store has gone: no profile
    EXPECT_EQ(workspace->openNewTab()->launchConfiguration.localProfile(), std::nullopt);
}

TEST_F(Workspace, newTabKeyGuard)
{
    // The uptime is the clock when the press is handled, and the stamp is the time carried by the
    // key event, which may be absent.
    struct Press {
        double uptime;
        std::optional<double> stamp;
    };
    // Unstamped presses are compared by uptime, and one within 0.2 s of the last, limit included,
    // is ignored. Stamped presses are ignored only when the stamp repeats. The kinds do not affect
    // each other: in the last case 100 and the stamped press open tabs, while 100.1 is dropped for
    // being 0.1 s after 100.
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::size_t tabs;
    } cases[] = {
        {"two unstamped presses 0.1 s apart", {{100, std::nullopt}, {100.1, std::nullopt}}, 1},
        {"two unstamped presses 0.3 s apart", {{100, std::nullopt}, {100.3, std::nullopt}}, 2},
        {"exactly 0.2 s apart", {{0, std::nullopt}, {0.2, std::nullopt}}, 1},
        {"one press delivered twice", {{100, 5.0}, {100, 5.0}}, 1},
        {"two stamped presses close together", {{100, 5.0}, {100.01, 5.01}}, 2},
        {"stamped then unstamped", {{100, 5.0}, {100.05, std::nullopt}}, 2},
        {"unstamped, stamped, unstamped", {{100, std::nullopt}, {100.05, 5.0}, {100.1, std::nullopt}}, 2},
    };
    // The case at the limit starts from zero because 100.2 minus 100 is not exactly 0.2 in
    // floating point.
    for (const auto& c : cases) {
        auto workspace = makeWorkspace();
        for (const auto& p : c.presses) {
            // Must be set before the call, since the workspace reads the clock while handling the
            // press.
            uptime = p.uptime;
            workspace->handleNewTabShortcut(p.stamp);
        }
        EXPECT_EQ(workspace->tabs().size(), c.tabs) << c.name;
    }
}

TEST_F(Workspace, selection)
{
    auto workspace = makeWorkspace();
    EXPECT_EQ(workspace->selectedSession(), nullptr);
    auto a = workspace->openNewTab();
    auto b = workspace->openNewTab();
    auto c = workspace->openNewTab();

    workspace->selectedID.set(std::nullopt);
    EXPECT_EQ(workspace->selectedSession(), nullptr) << "no id: nothing, even with tabs";
    workspace->selectedID.set(Uuid::random());
    EXPECT_EQ(workspace->selectedSession(), a) << "an unknown id: the first tab";

    // c is the last tab, so the next step wraps round to a and the step back wraps to c again.
    workspace->select(c);
    workspace->selectNextTab();
    EXPECT_EQ(workspace->selectedSession(), a);
    workspace->selectPreviousTab();
    EXPECT_EQ(workspace->selectedSession(), c);
    workspace->selectTab(1);
    EXPECT_EQ(workspace->selectedSession(), b);
    // An index outside the tabs, too high or negative, leaves the selection alone.
    workspace->selectTab(5);
    workspace->selectTab(-1);
    EXPECT_EQ(workspace->selectedSession(), b);

    // Focusing a tab's pane selects it.
    ASSERT_TRUE(a->onPaneFocus);
    a->onPaneFocus();
    EXPECT_EQ(workspace->selectedSession(), a);

    auto single = makeWorkspace();
    auto only = single->openNewTab();
    int changes = 0;
    auto connection = single->selectedID.changes().connect([&](const auto&) { ++changes; });
    // With one tab the next tab is the same one, and no change may be published for it.
    single->selectNextTab();
    EXPECT_EQ(changes, 0);
}

TEST_F(Workspace, quickPathsCountOneVisitPerDirectoryChange)
{
    auto workspace = makeWorkspace();
    workspace->blacklistedQuickPaths.set({dir("profiled")});
    int saves = 0;
    workspace->onQuickPathsChanged = [&] { ++saves; };
    // work/app counts once at first, and setting it again is no change. selected counts once,
    // profiled is blacklisted and missing does not exist. The return to work/app brings it to two
    // visits, giving two records and three saves.
    auto tab = workspace->openNewTab(dir("work/app"));
    tab->currentDirectory.set(dir("work/app"));
    tab->currentDirectory.set(dir("selected"));
    tab->currentDirectory.set(dir("profiled"));
    tab->currentDirectory.set(dir("missing"));
    tab->currentDirectory.set(dir("work/app"));
    ASSERT_EQ(workspace->quickPathRecords().size(), 2u);
    EXPECT_EQ(workspace->quickPathRecords()[0].path, dir("work/app"));
    EXPECT_EQ(workspace->quickPathRecords()[0].visitCount, 2);
    EXPECT_EQ(saves, 3);

    auto ssh = workspace->openSSHTab(sshProfile("u", "h"));
    // Its directories are on the remote machine, so the workspace does not follow them for local
    // quick paths.
    EXPECT_FALSE(workspace->quickPathCancellables.contains(ssh->id));

    // A quick path whose directory is gone is removed, not opened.
    std::vector<std::string> removed;
    workspace->removeQuickPath = [&](const std::string& p) { removed.push_back(p); };
    const auto count = workspace->tabs().size();
    workspace->openQuickPath(dir("missing"));
    EXPECT_EQ(removed, std::vector<std::string>{dir("missing")});
    workspace->openQuickPath(dir("selected"));
    EXPECT_EQ(workspace->tabs().size(), count + 1);
    EXPECT_EQ(workspace->tabs().back()->launchConfiguration.startDirectory(), dir("selected"));
}

TEST_F(Workspace, finishedCommandsAreLearnedUnlessBlacklisted)
{
    auto workspace = makeWorkspace();
    workspace->blacklistedCommands.set({"rm -rf build"});
    std::vector<std::string> learned;
    // Returning true reports the command as learned, and each such answer leads to one refresh:
    // two for the three commands.
    workspace->learnCommand = [&](const TerminalCommandBlock& block, const TerminalExecutionContext&, Date) {
        learned.push_back(block.command);
        return true;
    };
    int refreshed = 0;
    workspace->onLearnedCommandsChanged = [&] { ++refreshed; };
    auto tab = workspace->openNewTab();
    // The second command matches the blacklist only once its surrounding spaces and line end are
    // trimmed.
    for (const char* command : {"make test", "  rm -rf build\r\n", "ls"}) {
        // A command has to be started before it can be finished, as finishing acts on the active
        // one and hands it on for learning.
        tab->commands().shellIntegrationCommandStarted(command, TerminalTranscript{}, std::nullopt);
        tab->commands().finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, TerminalTranscript{});
    }
    EXPECT_EQ(learned, (std::vector<std::string>{"make test", "ls"}));
    EXPECT_EQ(refreshed, 2);
}

TEST_F(Workspace, callbacksReachTheWorkspaceWhileItLives)
{
    auto workspace = makeWorkspace();
    int persistence = 0, rendered = 0;
    workspace->onRuntimePersistenceNeeded = [&] { ++persistence; };
    workspace->onRuntimeOutputRendered = [&] { ++rendered; };
    // Returns an error so that the result seen through the tab can only come from this callback.
    workspace->onRuntimeCreationPersistence = [] {
        return std::optional<TerminalRuntimeClientError>(std::make_error_code(std::errc::io_error));
    };
    auto tab = workspace->openNewTab(dir("work/app"));
    EXPECT_EQ(persistence, 1) << "the layout changed";
    tab->onRuntimeIdentityChanged();
    tab->onRuntimeOutputRendered();
    EXPECT_TRUE(tab->onRuntimeCreationChanged());
    // One call came from opening the tab and one from the identity change. Rendered output and the
    // creation callback add none.
    EXPECT_EQ(persistence, 2);
    EXPECT_EQ(rendered, 1);

    // The banner's new-terminal button opens a local tab in the tab's start directory.
    tab->onNewLocalTerminal();
    EXPECT_EQ(workspace->tabs().back()->launchConfiguration.startDirectory(), dir("work/app"));

    // The test still owns the tab, but its callbacks must not own the workspace, or this would not
    // release it. Afterwards they have to cope with its absence: no error is returned and no tab
    // is opened.
    workspace.reset();
    EXPECT_FALSE(tab->onRuntimeCreationChanged());
    tab->onNewLocalTerminal(); // nothing to open into
}
