#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::ReplyFixture;

// What the query handlers print for input they do not handle, with silentLog off.
TEST(ReplyLogs, unhandledQueriesAreReportedOnlyWhenLoggingIsOn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\x1b[5%p", "Info: Unhandled CSI 37 with pars=[5]\n"},
        {"\x1bP$qx\x1b\\", "Info: Unknown DCS + x\n"},
    };
    for (const auto& [sequence, line] : cases) {
        ReplyFixture f;
        corvane::testing::captureLog();
        f.in(sequence);
        EXPECT_EQ(corvane::testing::capturedLog(), "") << sequence + 1;
        f.terminal.setSilentLog(false);
        corvane::testing::captureLog();
        f.in(sequence);
        EXPECT_EQ(corvane::testing::capturedLog(), line) << sequence + 1;
    }
}

} // namespace
} // namespace vorlith
