// What the host records of its input road: the reminder policy taken from the notification
// settings, and the code and issue a refused input leaves behind.

#include "app/features/host/HeadlessHostScreen.h"
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/host/TerminalReminderPreferences.h"
#include "app/features/host/tests/HostTestSupport.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "common/LoopMainQueue.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Checks two functions on the same settings: reminderPolicy must pass the values through
// unchanged, even a negative or infinite duration, while validReminderPolicy must return none for
// those rows.
TEST(HostReminderPolicy, takesEachFieldFromItsNotificationSettingAndRefusesDurationsTheDaemonWouldRefuse)
{
    struct Case {
        bool bell, failures, longCompletion, exits;
        double longSeconds, failureSeconds;
        bool valid;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is the lowest accepted duration, as the second row shows. Each refused row has one bad
    // duration beside a good one, so both fields are shown to be checked on their own.
    const Case cases[] = {
        {true, true, true, false, 30, 5, true},
        {false, true, false, true, 0, 0, true},
        {true, false, true, true, 120.5, 0.25, true},
        {true, true, true, true, -1, 5, false},
        {true, true, true, true, 30, -0.5, false},
        {true, true, true, true, inf, 5, false},
        {true, true, true, true, 30, std::nan(""), false},
    };
    // Each object is built from the one before it, so this order also destroys them in reverse,
    // the temporary home last.
    TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
    TerminalPreferences preferences{defaults};
    // The preferences object is shared by all rows, so each pass sets all six values and nothing
    // carries over from the row before.
    for (const auto& c : cases) {
        preferences.notifyTerminalBell.set(c.bell);
        preferences.notifyCommandFailures.set(c.failures);
        preferences.notifyLongCommandCompletion.set(c.longCompletion);
        preferences.notifyProcessExits.set(c.exits);
        preferences.longCommandNotificationThresholdSeconds.set(c.longSeconds);
        preferences.failureNotificationMinimumDurationSeconds.set(c.failureSeconds);
        const auto policy = reminderPolicy(preferences);
        EXPECT_EQ(policy.bells, c.bell);
        EXPECT_EQ(policy.commandFailures, c.failures);
        EXPECT_EQ(policy.longCommandCompletion, c.longCompletion);
        EXPECT_EQ(policy.processExits, c.exits);
        if (!std::isnan(c.longSeconds)) {
            EXPECT_EQ(policy.longCommandSeconds, c.longSeconds);
        }
        // NaN never equals itself, so EXPECT_EQ would fail on the last row even when the value was
        // passed through correctly.
        if (!std::isnan(c.failureSeconds)) {
            EXPECT_EQ(policy.failureMinimumSeconds, c.failureSeconds);
        }
        EXPECT_EQ(validReminderPolicy(preferences).has_value(), c.valid) << c.longSeconds << " " << c.failureSeconds;
    }
}

// Feeds each error straight to recordInputFailure and reads back the two things it leaves: the
// code on the runtime and the issue on the session.
TEST(HostInputFailure, recordsTheWireCodeAndTheIssueOfEachKindOfRefusal)
{
    using Issue = TerminalRuntimePresentationIssue;
    using Kind = TerminalRuntimeConnectionError::Kind;
    struct Case {
        TerminalRuntimeClientError error;
        std::string code;
        Issue issue;
    };
    // A refusal maps to inputRejected and a lost connection to disconnected. A rejected connection
    // error keeps its own code, whereas a plain system error such as broken_pipe falls back to
    // "input_rejected" yet still counts as disconnected. The unavailable and timedOut rows take
    // the expected code from the error itself, so they test that it is passed on, not its
    // spelling.
    const Case cases[] = {
        {TerminalAIControlError::inputRejected, "input_rejected", Issue::inputRejected},
        {TerminalAIControlError::owned, "input_rejected", Issue::inputRejected},
        {TerminalRuntimeConnectionError::rejected("control_owned"), "control_owned", Issue::inputRejected},
        {TerminalRuntimeConnectionError(Kind::unavailable), TerminalRuntimeConnectionError(Kind::unavailable).code(),
         Issue::disconnected},
        {TerminalRuntimeConnectionError(Kind::timedOut), TerminalRuntimeConnectionError(Kind::timedOut).code(),
         Issue::disconnected},
        {std::make_error_code(std::errc::broken_pipe), "input_rejected", Issue::disconnected},
    };
    LoopMainQueue main;
    auto session = makeHostSession(main);
    // The test starts no session on this runtime, so the paths need not exist.
    auto runtime = TerminalHostRuntime::make(main, session, std::make_shared<HeadlessHostScreen>(80, 24),
                                             "/nonexistent", "/nonexistent");
    for (const auto& c : cases) {
        // Neighbouring rows expect the same issue, so without this reset a call that recorded
        // nothing would still pass.
        session->runtimeConnectionIssue.set(std::nullopt);
        runtime->recordInputFailure(c.error);
        EXPECT_EQ(runtime->inputErrorCode(), c.code);
        EXPECT_EQ(session->runtimeConnectionIssue.get(), c.issue) << c.code;
    }
}

} // namespace
