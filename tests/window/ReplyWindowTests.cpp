// The terminal's own answers in the real window: a program's query reaches the daemon as a
// reply and its answer comes back to the program, also while an agent holds the tab.

#include "tests/runtime/RuntimeTestClient.h"
#include "tests/window/WindowTestSupport.h"

#include <filesystem>
#include <regex>

using namespace corvane::testing;

namespace {

// The daemon's root below the test's home: the folder that holds its socket.
std::optional<std::filesystem::path> daemonRoot(const std::filesystem::path& home)
{
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             home, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->path().filename() == "runtime.sock")
            return it->path().parent_path();
    return std::nullopt;
}

} // namespace

TEST_F(WindowTest, aProgramThatAsksWhereTheCursorIsGetsItsAnswer)
{
    startApplication();
    // Row and column of the cursor, as the terminal answers the query the line writes.
    const auto position = ask("cursor", "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos; echo \"${pos#*[}\"");
    screenshot("cursor-answer");
    EXPECT_TRUE(std::regex_match(position, std::regex("[0-9]+;1"))) << position;
    // Typing goes on as before: the answer left nothing in the line typed next.
    EXPECT_EQ(ask("after", "echo typed-after"), "typed-after");
}

TEST_F(WindowTest, aProgramAsksWhereTheCursorIsWhileAnAgentHoldsItsTabAndGetsItsAnswer)
{
    startApplication();
    EXPECT_EQ(ask("ready", "echo ready"), "ready");

    // The program waits for a sign, then asks; the daemon refuses the user's typing meanwhile.
    const auto go = result("go");
    const auto answer = result("held");
    {
        std::ofstream script(result("held.sh"));
        script << "while [ ! -e " << go.string() << " ]; do sleep 0.05; done\n"
               << "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos\n"
               << "echo \"${pos#*[}\" > " << answer.string() << ".part && mv " << answer.string() << ".part "
               << answer.string() << "\n";
    }
    command(". " + result("held.sh").string());

    // An agent takes the tab's lease at the daemon, as a tool would.
    const auto root = daemonRoot(home_.root());
    ASSERT_TRUE(root) << "no daemon socket below " << home_.root();
    // Each request on a connection of its own, as the application's requests go.
    const auto request = [&](const std::string& action, const nlohmann::json& fields) {
        corvane::e2e::Connection agent((*root / "runtime.sock").string(),
                                       corvane::e2e::readFile((*root / "ui-capability").string()));
        return agent.request(action, fields);
    };
    const auto list = request("list", nlohmann::json::object());
    ASSERT_TRUE(list.is_object() && list.contains("sessions")) << list.dump();
    ASSERT_EQ(list["sessions"].size(), 1u) << list.dump();
    const auto& session = list["sessions"][0];
    const auto acquired = request("acquireControl", {{"sessionID", session["id"]},
                                                     {"generation", session["generation"]},
                                                     {"controlEpoch", session["controlEpoch"]},
                                                     {"owner", "window-test-agent"}});
    ASSERT_EQ(acquired["ok"], true) << acquired.dump();

    std::ofstream(go.string()) << "go\n";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); })) << readText(home_.root() / "app.log");
    screenshot("cursor-answer-under-lease");
    const auto position = readText(answer);
    EXPECT_TRUE(std::regex_match(position, std::regex("[0-9]+;1"))) << position;

    const auto& held = acquired["session"];
    const auto released = request("releaseControl", {{"sessionID", held["id"]},
                                                     {"generation", held["generation"]},
                                                     {"controlEpoch", held["controlEpoch"]},
                                                     {"owner", "window-test-agent"}});
    EXPECT_EQ(released["ok"], true) << released.dump();
    // The user's typing reaches the shell again once the agent let go.
    EXPECT_EQ(ask("after", "echo typed-after"), "typed-after");
}
