// The real application under a private X display, driven by a real MCP client (the SDK from
// npm) through `corvane mcp`: rounds of run, wait and read, where the read straight after each
// wait holds the command's exit code and its whole output (the node script asserts each round).

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class WaitThenReadWindow : public BridgeScriptWindow {};

TEST_F(WaitThenReadWindow, aReadStraightAfterAWaitIsNeverBehindIt)
{
    const std::filesystem::path sdk = std::filesystem::path(CORVANE_BINARY_DIR)
                                      / "node/node_modules/@modelcontextprotocol/sdk";
    ASSERT_TRUE(std::filesystem::exists(sdk / "package.json"))
        << "run scripts/setup.sh: it installs the MCP SDK into build/node";
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());
    ::setenv("CORVANE_MCP_SDK", sdk.c_str(), 1);
    const auto out = home_.root() / "rounds-out";
    const std::string line = "node '" CORVANE_SOURCE_DIR "/app/ui/host/cli-bridge-tests/mcp-rounds.mjs' '"
                             + script_.string() + "' '" + tab + "' 10 > '" + out.string() + "' 2>&1";
    const int raw = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readText(out);
    EXPECT_NE(readText(out).find("rounds 10 ok"), std::string::npos) << readText(out);
    screenshot("ten-rounds-of-run-wait-and-read");
}

} // namespace
