/*
 * Checks how a workspace's quick-path list and its files on disk follow each other, using real
 * directories under a temporary root. Each test ties the workspace to the files through
 * WorkspaceQuickPaths, changes the list through that object or directly on the workspace, then
 * reads the files back. Adding a path is expected on disk when the call returns. Removals and
 * recorded visits are saved later, so the tests run main_ or release an owner before they read.
 */
#include "app/features/learned/WorkspaceQuickPaths.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class WorkspaceQuickPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random part gives each test a root of its own, so no list from another run is
        // loaded.
        root_ = fs::temp_directory_path() / ("workspace-quick-paths-" + Uuid::random().toString());
        fs::create_directories(root_ / "dirs");
        files_ = std::make_unique<TerminalQuickPathFiles>((root_ / "QuickPaths").string());
        workspace_ = TerminalWorkspace::make(
            {.main = main_,
             .makeController =
                 [](std::weak_ptr<TerminalSession>) { return std::unique_ptr<TerminalHostControlling>(); }},
            false, {}, std::nullopt, true);
    }
    void TearDown() override
    {
        // Writes still under way must end first, or one could land in the tree while it is being
        // deleted.
        files_->waitForPendingWrites();
        fs::remove_all(root_);
    }
    std::string dir(const std::string& name)
    {
        fs::create_directories(root_ / "dirs" / name);
        return (root_ / "dirs" / name).string();
    }

    fs::path root_;
    // Declared before the workspace that is made with it, so it is destroyed after it.
    LoopMainQueue main_;
    std::unique_ptr<TerminalQuickPathFiles> files_;
    std::shared_ptr<TerminalWorkspace> workspace_;
};

TEST_F(WorkspaceQuickPathsTest, addingTwiceCountsTwoVisitsWrittenAtOnce)
{
    auto paths = WorkspaceQuickPaths::attach(workspace_, main_, *files_);
    const auto a = dir("a");
    EXPECT_FALSE(paths->addQuickPath((root_ / "missing").string()));
    ASSERT_TRUE(paths->addQuickPath(a));
    // The padding is trimmed, so this is the same entry again: 1 + 1 = 2 visits, and one record in
    // the file.
    const auto second = paths->addQuickPath(" " + a + " ");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->visitCount, 2);
    ASSERT_EQ(files_->load().size(), 1u);
    EXPECT_EQ(files_->load()[0].visitCount, 2);
}

TEST_F(WorkspaceQuickPathsTest, removalOfAGoneDirectoryAndBlacklistingReachTheFileAfterTheDelay)
{
    auto paths = WorkspaceQuickPaths::attach(workspace_, main_, *files_);
    const auto a = dir("a");
    const auto b = dir("b");
    paths->addQuickPath(a);
    paths->addQuickPath(b);
    // With b gone from disk, the removal has to match the record by its path text alone.
    fs::remove(b);
    paths->removeQuickPath(b + "  ");
    paths->blacklistQuickPath(a);
    EXPECT_TRUE(workspace_->quickPathRecords().empty());
    EXPECT_TRUE(workspace_->blacklistedQuickPaths().contains(a));
    EXPECT_EQ(files_->loadBlacklist(), std::set<std::string>{a});
    EXPECT_TRUE(paths->recentQuickPaths().empty());
    EXPECT_TRUE(paths->addQuickPath(a)); // by hand, the blacklist is not consulted
    EXPECT_TRUE(paths->recentQuickPaths().empty());
    paths->removeQuickPath(a);
    // The removal is saved through main_, so the loop has to run. Each check waits for pending
    // writes before it loads.
    ASSERT_TRUE(main_.runUntil(
        [&] {
            files_->waitForPendingWrites();
            return files_->load().empty();
        },
        10));
}

TEST_F(WorkspaceQuickPathsTest, aVisitArmsTheSaveAndTheReleaseWritesTheList)
{
    auto paths = WorkspaceQuickPaths::attach(workspace_, main_, *files_);
    const auto a = dir("a");
    workspace_->quickPathRecords.set(TerminalQuickPathStore::recordVisit(a, {}, Date::now()));
    workspace_->onQuickPathsChanged();
    // main_ is not run in this test, so the record found next was written by the release.
    paths.reset();
    ASSERT_EQ(files_->load().size(), 1u);

    // A second window loads what the first one wrote.
    auto other = TerminalWorkspace::make(
        {.main = main_,
         .makeController = [](std::weak_ptr<TerminalSession>) { return std::unique_ptr<TerminalHostControlling>(); }},
        false, {}, std::nullopt, true);
    auto otherPaths = WorkspaceQuickPaths::attach(other, main_, *files_);
    ASSERT_EQ(other->quickPathRecords().size(), 1u);
    EXPECT_EQ(other->quickPathRecords()[0].path, a);
}

TEST_F(WorkspaceQuickPathsTest, visitsBeforeLoadingCountOnTopAndTheWorkspaceKeepsTheLastWord)
{
    const auto a = dir("a");
    const auto b = dir("b");
    // Four visits on disk and one made in memory before the install add up to 5.
    files_->saveNow({{a, Date::fromUnixSeconds(1'700'000'000), 4}});
    workspace_->quickPathRecords.set(TerminalQuickPathStore::recordVisit(a, {}, Date::now()));
    WorkspaceQuickPaths::install(workspace_, main_, *files_);
    ASSERT_EQ(workspace_->quickPathRecords().size(), 1u);
    EXPECT_EQ(workspace_->quickPathRecords()[0].visitCount, 5);

    // The new list is built from the current records, so a stays in it and two entries are saved.
    workspace_->quickPathRecords.set(
        TerminalQuickPathStore::recordVisit(b, workspace_->quickPathRecords(), Date::now()));
    workspace_->onQuickPathsChanged();
    workspace_.reset(); // the window closes before the delayed save
    const auto saved = files_->load();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0].path == b || saved[1].path == b);
}

} // namespace
} // namespace corvane
