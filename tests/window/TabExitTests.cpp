// A tab whose shell exits, in the real window: the tab ends exited with the status, keys typed
// into it go nowhere, and after a restart of the application it comes back the same.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aTabWhoseShellExitedStaysExitedWithItsStatusAlsoAfterARestart)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto state = runtimeDir_ / "corvane" / "state.json";
    const auto exited = [&] { return readText(state).find("\"state\": \"exited(3)\"") != std::string::npos; };
    command("exit 3");
    ASSERT_TRUE(waitUntil(exited)) << readText(state);
    // Typed text after the end starts nothing and changes nothing.
    command("echo after-the-end > " + result("after").string());
    screenshot("tab-exited");
    EXPECT_FALSE(std::filesystem::exists(result("after")));
    EXPECT_TRUE(exited());

    EXPECT_EQ(quitApplication(), 0);
    startApplication({}, 0);
    EXPECT_TRUE(waitUntil(exited)) << readText(state);
    EXPECT_TRUE(shells().empty()) << "no shell is started for the ended tab";
    screenshot("tab-exited-after-restart");
}
