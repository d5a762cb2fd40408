// The most tabs one window and all windows together keep: past it nothing is made, the
// reason is at hand, and the window's recovery record stays one that can be written.

#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

using namespace corvane;
using namespace corvane::testing;

TEST_F(WorkspaceTest, pastTheTabLimitNoTabIsMadeTheWindowSaysWhyAndItsRecordStaysValid)
{
    auto workspace = makeWorkspace();
    for (std::size_t i = 0; i < TerminalWorkspace::maximumTabs; ++i)
        ASSERT_NE(workspace->openNewTab(), nullptr) << "tab " << i + 1;
    EXPECT_FALSE(workspace->newTabRefused());
    const auto selected = workspace->selectedID();

    EXPECT_EQ(workspace->openNewTab(), nullptr);
    EXPECT_EQ(workspace->openSSHTab(sshProfile("deploy", "web1")), nullptr);
    EXPECT_EQ(workspace->openCommandTab({"ls"}), nullptr);
    EXPECT_EQ(workspace->tabs().size(), TerminalWorkspace::maximumTabs);
    EXPECT_EQ(workspace->selectedID(), selected) << "the selection stays";
    EXPECT_TRUE(workspace->newTabRefused());
    const auto refusal = workspace->newTabRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("64"), std::string::npos) << *refusal;
    EXPECT_NO_THROW((void)workspace->runtimeRecord()) << "the record of a full window can be written";

    // A closed tab makes room for one.
    ASSERT_TRUE(workspace->closeTab(workspace->tabs().front(), true));
    EXPECT_FALSE(workspace->newTabRefusal());
    EXPECT_NE(workspace->openNewTab(), nullptr);
    EXPECT_EQ(workspace->openNewTab(), nullptr);
}

TEST_F(WorkspaceTest, theTabLimitCountsTheTabsOfEveryWindow)
{
    auto first = makeWorkspace();
    auto second = makeWorkspace();
    for (std::size_t i = 0; i < 40; ++i)
        ASSERT_NE(first->openNewTab(), nullptr);
    for (std::size_t i = 0; i < TerminalWorkspace::maximumTabs - 40; ++i)
        ASSERT_NE(second->openNewTab(), nullptr);
    EXPECT_EQ(second->openNewTab(), nullptr);
    EXPECT_EQ(first->openNewTab(), nullptr);
    const auto refusal = second->newTabRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, L10n::format("tabs.limit.all_windows", {std::int64_t{64}}))
        << "a window below its own limit names all windows";

    // A window that goes takes its tabs out of the count.
    first.reset();
    EXPECT_FALSE(second->newTabRefusal());
    EXPECT_NE(second->openNewTab(), nullptr);
}
