#pragma once

// Sessions for the host tests: the session's own controller only records (the host runtime
// under test is driven by the test itself).

#include "app/model/session/tests/SessionFixture.h"

namespace corvane::testing {

inline std::shared_ptr<TerminalSession>
makeHostSession(MainQueue& main, TerminalLaunchConfiguration launch = TerminalLaunchConfiguration::localShell())
{
    auto log = std::make_shared<ControllerLog>();
    return TerminalSession::make(main, 1, std::move(launch), Uuid::random(), [log](std::weak_ptr<TerminalSession>) {
        return std::make_unique<RecordingHostController>(log);
    });
}

} // namespace corvane::testing
