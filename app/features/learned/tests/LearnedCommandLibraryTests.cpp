/*
 * Tests the library that joins the command index, the store on disk and the open windows.
 * Completed commands go into one shared list, whose changes are saved later through the main queue
 * or at the latest when the library is released. Attaching a workspace gives it a callback for
 * learning and the current blacklist, so a change made through one window is seen by the others.
 * The last test follows a record from the list into a tab that types its command.
 */
#include "app/features/learned/LearnedCommandLibrary.h"
#include "app/features/learned/RecommendationBlacklistNotice.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using learnedtest::finishedBlock;
using learnedtest::localContext;

// The library works on a reference to store_ and main_, so both live in the fixture and outlast
// the library each test creates locally.
class LearnedCommandLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random folder name keeps runs in parallel, or left over from an aborted run, from
        // reading each other's files.
        folder_ = fs::temp_directory_path() / ("learned-library-" + Uuid::random().toString());
        store_ = std::make_unique<LearnedCommandStore>(folder_.string());
    }
    void TearDown() override
    {
        // A released library may still have queued a write; deleting the folder before it is done
        // could let the write bring files back.
        store_->waitForPendingWrites();
        fs::remove_all(folder_);
    }

    // A window's workspace without tabs.
    std::shared_ptr<TerminalWorkspace> makeWorkspace()
    {
        // The factory returns a null controller, which suffices because the tests using this
        // workspace open no tab in it.
        return TerminalWorkspace::make(
            {.main = main_,
             .makeController =
                 [](std::weak_ptr<TerminalSession>) { return std::unique_ptr<TerminalHostControlling>(); }},
            false, {}, std::nullopt, true);
    }
    // Three successful runs are just enough for a recommendation, which asks for three runs and
    // two successes.
    std::shared_ptr<LearnedCommandLibrary> learnThreeTimes(const std::string& command)
    {
        auto library = LearnedCommandLibrary::make(main_, *store_);
        for (int i = 0; i < 3; ++i)
            library->learnFromCompletedCommand(finishedBlock(command), localContext(), t0_.addingSeconds(i));
        return library;
    }

    const Date t0_ = Date::now();
    fs::path folder_;
    std::unique_ptr<LearnedCommandStore> store_;
    LoopMainQueue main_;
};

TEST_F(LearnedCommandLibraryTest, aBurstOfChangesIsSavedOnceWithTheListOfTheLastChange)
{
    auto library = learnThreeTimes("make check");
    ASSERT_EQ(library->learnedCommands().size(), 1u);
    EXPECT_EQ(library->learnedCommands()[0].observationCount, 3);
    EXPECT_EQ(library->recommendedLearnedCommands().size(), 1u);
    // The save is not written at once, so the main queue is run until the file shows the final
    // count of 3; waiting for the store inside the condition makes the load see every write queued
    // by then.
    ASSERT_TRUE(main_.runUntil(
        [&] {
            store_->waitForPendingWrites();
            const auto saved = store_->load();
            return saved.size() == 1 && saved[0].observationCount == 3;
        },
        10));
}

TEST_F(LearnedCommandLibraryTest, releasingTheLibraryWritesAPendingSave)
{
    // Dropping the only owner destroys the library while its save is still pending. main_ is never
    // run in this test, so the file can only come from that release.
    learnThreeTimes("make check").reset();
    store_->waitForPendingWrites();
    ASSERT_EQ(store_->load().size(), 1u);
    EXPECT_EQ(store_->load()[0].command, "make check");
}

TEST_F(LearnedCommandLibraryTest, everyWindowSharesOneListAndOneBlacklist)
{
    auto library = learnThreeTimes("make check");
    library->learnFromCompletedCommand(finishedBlock("make lint"), localContext(), t0_);
    auto first = makeWorkspace();
    auto second = makeWorkspace();
    library->attach(*first);
    library->attach(*second);

    // A finished block in the second window counts in the one index.
    ASSERT_TRUE(second->learnCommand);
    EXPECT_TRUE(second->learnCommand(finishedBlock("make check"), localContext(), t0_.addingSeconds(5)));
    // "make check" is first because its four recent runs rank above the single run of "make lint";
    // the index 0 used below depends on this order.
    EXPECT_EQ(library->learnedCommands()[0].observationCount, 4);

    const auto id = library->learnedCommands()[0].id;
    // Blacklisting drops the record, informs both windows and updates the file in one call, so the
    // checks below need no waiting and no run of the main queue.
    library->blacklist(id);
    EXPECT_TRUE(first->blacklistedCommands().contains("make check"));
    EXPECT_TRUE(second->blacklistedCommands().contains("make check"));
    EXPECT_FALSE(library->record(id));
    EXPECT_FALSE(first->learnCommand(finishedBlock("make check"), localContext(), t0_.addingSeconds(9)));
    EXPECT_EQ(store_->loadBlacklist(), std::set<std::string>{"make check"});

    // With "make check" gone, position 0 now holds "make lint".
    library->blacklist(library->learnedCommands()[0].id);
    EXPECT_EQ(store_->loadBlacklist(), (std::set<std::string>{"make check", "make lint"}));
    library->removeFromBlacklist("make check");
    EXPECT_EQ(second->blacklistedCommands(), std::set<std::string>{"make lint"});
    // Once off the blacklist the command can be learned again, even with a time earlier than the
    // last run it had before.
    EXPECT_TRUE(library->learnFromCompletedCommand(finishedBlock("make check"), localContext(), t0_));
}

TEST_F(LearnedCommandLibraryTest, anAnnouncedBlacklistChangeReachesEveryWindow)
{
    auto library = LearnedCommandLibrary::make(main_, *store_);
    auto window = makeWorkspace();
    library->attach(*window);
    // Writing through the store goes past the library, so the window learns of the entry only
    // after reloadBlacklist has read the file again.
    store_->insertBlacklisted("rm -rf build");
    library->reloadBlacklist();
    ASSERT_TRUE(window->blacklistedCommands().contains("rm -rf build"));

    // Taken off in the file by the settings, then announced.
    store_->removeBlacklisted("rm -rf build");
    EXPECT_TRUE(window->blacklistedCommands().contains("rm -rf build")) << "not before the announcement";
    // The notice carries no list; after it the library and its window both match the file, without
    // a direct call to the library.
    recommendationBlacklistChanged().notify();
    EXPECT_TRUE(window->blacklistedCommands().empty());
    EXPECT_TRUE(library->blacklistedCommands().empty());
}

TEST_F(LearnedCommandLibraryTest, blacklistedRecordsInOtherPlacesLeaveTheRecommendations)
{
    auto library = learnThreeTimes("make check");
    for (int i = 0; i < 3; ++i)
        library->learnFromCompletedCommand(finishedBlock("make check"), localContext("/srv/other"), t0_);
    ASSERT_EQ(library->recommendedLearnedCommands().size(), 2u);
    // Only the record with this id is removed. The one for "/srv/other" stays in the learned list
    // but is no longer recommended, because the blacklist works on the command text whatever the
    // place.
    library->blacklist(library->learnedCommands()[0].id);
    EXPECT_EQ(library->learnedCommands().size(), 1u);
    EXPECT_TRUE(library->recommendedLearnedCommands().empty());

    library->setPinned(true, library->learnedCommands()[0].id);
    EXPECT_TRUE(library->learnedCommands()[0].isPinned);
    library->dismiss(library->learnedCommands()[0].id);
    EXPECT_TRUE(library->learnedCommands()[0].isDismissed);
    library->forget(library->learnedCommands()[0].id);
    EXPECT_TRUE(library->learnedCommands().empty());
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// Keeps what the tab types.
class TypingController final : public TerminalHostControlling {
public:
    explicit TypingController(std::vector<std::string>* typed) : typed_(typed) {}
    void startWhenReady() override {}
    void sendInput(std::string bytes) override { typed_->push_back(std::move(bytes)); }
    void terminate(bool) override {}
    // A running process with nothing in the foreground makes the tab look like an idle shell that
    // can take a command.
    bool isProcessRunning() const override { return true; }
    bool hasForegroundProcess() const override { return false; }
    std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override { return std::nullopt; }
    void reconnectSSH() override {}
    void reconnectRuntime() override {}
    void startSessionTunnel(const SessionTunnelConfiguration&) override {}
    void stopSessionTunnel() override {}
    void refreshAgentState(Date) override {}

private:
    // Not owned: the vector must outlive the controller, which is why the test declares it before
    // the workspace.
    std::vector<std::string>* typed_;
};

TEST_F(LearnedCommandLibraryTest, runningARecordOpensItsPlaceMarksItAndTypesTheCommandThere)
{
    // The folder must really exist, since run refuses a record whose working directory is missing.
    fs::create_directories(folder_ / "app");
    const auto directory = (folder_ / "app").string();
    auto library = LearnedCommandLibrary::make(main_, *store_);
    for (int i = 0; i < 3; ++i)
        library->learnFromCompletedCommand(finishedBlock("make check"), localContext(directory), t0_);
    const auto record = library->learnedCommands().at(0);
    std::vector<std::string> typed;
    auto workspace = TerminalWorkspace::make(
        {.main = main_,
         .makeController =
             [&typed](std::weak_ptr<TerminalSession>) { return std::make_unique<TypingController>(&typed); }},
        false, {}, std::nullopt, true);

    // A folder that has gone: nothing opens, nothing is marked.
    auto gone = record;
    // Changing the copy leaves the library's record alone. The exception has to come before any
    // tab is opened and before the run is marked, which the next two checks confirm.
    gone.context.workingDirectory = (folder_ / "gone").string();
    EXPECT_THROW(library->run(*workspace, gone, {}, t0_.addingSeconds(60)), TerminalContextExecutionError);
    EXPECT_TRUE(workspace->tabs().empty());
    EXPECT_EQ(library->learnedCommands().at(0).lastExecutedAt, record.lastExecutedAt);

    auto tab = library->run(*workspace, record, {}, t0_.addingSeconds(60));
    EXPECT_EQ(workspace->selectedSession(), tab);
    EXPECT_EQ(library->learnedCommands().at(0).lastExecutedAt, t0_.addingSeconds(60));
    // The test plays the shell's part: startup commands end, a command finishes with status 0,
    // then the shell reports the record's directory. After that the command has been typed exactly
    // once, with a carriage return to submit it.
    tab->commands().markStartupCommandsFinished();
    tab->commands().applyShellEvent(TerminalShellIntegrationEvent::commandFinished(0), TerminalTranscript{},
                                    std::nullopt);
    TerminalShellReportedContext report;
    report.workingDirectory = directory;
    report.user = "alice";
    tab->applyReportedContext(report);
    EXPECT_EQ(typed, (std::vector<std::string>{"make check\r"}));
}

} // namespace
} // namespace corvane
