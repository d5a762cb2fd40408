// Quitting when the recovery records cannot be written, in the real window: the user is told,
// the quit is cancelled, and the next quit after the records can be written again goes ahead
// with the shells kept for the next start.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aQuitWhoseRecordsCannotBeWrittenIsCancelledWithAOneButtonNotice)
{
    startWindowManager();
    startApplication();
    const auto shell = ask("shell", "echo $$");
    const auto records = home_.root() / "data" / "Corvane" / "Runtime" / "workspaces";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_directory(records); }));
    const int windows = visibleWindowCount();

    // A records folder others may read is refused (also for root, who could write it).
    ASSERT_EQ(::chmod(records.c_str(), 0755), 0);
    ::kill(app_, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "no notice appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("quit-save-failed");
    // Its one button (the alert's texts are in the screenshot and the lifecycle's own tests).
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the notice stays";
    int status = 0;
    EXPECT_EQ(::waitpid(app_, &status, WNOHANG), 0) << "the quit was cancelled";
    EXPECT_EQ(ask("still-running", "echo $$"), shell) << "the tab still has its shell";

    ASSERT_EQ(::chmod(records.c_str(), 0700), 0);
    EXPECT_EQ(quitApplication(), 0);
    EXPECT_EQ(::kill(std::stoi(shell), 0), 0) << "the shell stays with the daemon";
    startApplication();
    EXPECT_EQ(ask("after-restart", "echo $$"), shell) << "the tab came back to its shell";
}
