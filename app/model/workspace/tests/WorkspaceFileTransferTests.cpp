/*
 * Checks that transfer requests made through the workspace reach the selected tab's controller,
 * and that they have no target without a tab. A change is published for each request, even one
 * that transfers nothing.
 */
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

class WorkspaceFileTransfer : public WorkspaceTest {};

TEST_F(WorkspaceFileTransfer, theSidebarsRequestsGoToTheSelectedRunningTab)
{
    auto w = makeWorkspace();
    int changes = 0;
    auto counted = w->objectWillChange.connect([&] { ++changes; });

    // No tab: only the change is published.
    w->uploadFilesToSelectedTab({"/a"});
    w->cancelFileTransferInSelectedTab();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(controllerLog->transfers.empty());

    auto tab = w->openNewTab(dir("work"));
    const int starts = controllerLog->starts;
    changes = 0;
    w->uploadFilesToSelectedTab({"/a", "/b"});
    w->downloadFromSelectedTab(" /srv/x ", "/home/u/x");
    w->cancelFileTransferInSelectedTab();
    // The spaces around the remote path must arrive untouched, since they can be part of a file
    // name.
    EXPECT_EQ(controllerLog->transfers,
              (std::vector<std::string>{"upload /a,/b", "download  /srv/x  -> /home/u/x", "cancel"}));
    // The upload and the download each add one start and the cancel adds none, which makes two for
    // three requests.
    EXPECT_EQ(controllerLog->starts, starts + 2) << "the tab is started for a transfer";
    EXPECT_GE(changes, 3);

    // A tab whose process ended takes no new transfer; cancelling still reaches it.
    tab->state.set(TerminalSession::State::exited(0));
    controllerLog->transfers.clear();
    changes = 0;
    w->uploadFilesToSelectedTab({"/a"});
    w->downloadFromSelectedTab("/srv/x", "/home/u/x");
    w->cancelFileTransferInSelectedTab();
    EXPECT_EQ(controllerLog->transfers, (std::vector<std::string>{"cancel"}));
    EXPECT_GE(changes, 3);
}

} // namespace
} // namespace corvane::testing
