#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <memory>
#include <vector>

namespace corvane::testing {

// Real workspaces (whose host controllers only record) under the window's views, on the
// offscreen platform. The workspaces made here live as long as the test.
class WindowWorkspaceTest : public WorkspaceTest {
protected:
    WindowWorkspaceTest() { offscreenApplication(); }

    // Runs the main queue and the event loop until both have settled.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            main.runPending();
            drainEvents();
        }
    }

    std::shared_ptr<TerminalWorkspace> workspace()
    {
        auto w = makeWorkspace(false, true);
        held_.push_back(w);
        return w;
    }

    std::vector<std::shared_ptr<TerminalWorkspace>> held_;
    TerminalPreferences preferences{defaults};
};

} // namespace corvane::testing
