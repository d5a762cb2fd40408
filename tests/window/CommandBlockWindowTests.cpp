// Command blocks in the real window: what the shell runs becomes the tab's blocks, each with
// its own output, status and duration, also when the next line is typed while one runs.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class CommandBlockWindow : public WindowTest {
protected:
    // The selected tab's published block for `command`, or null.
    Json block(const std::string& command) const
    {
        const auto tab = selectedTab();
        if (tab.is_object() && tab.contains("commandBlocks"))
            for (const auto& b : tab["commandBlocks"])
                if (b.value("command", "") == command)
                    return b;
        return nullptr;
    }
    bool finished(const std::string& command) const
    {
        const auto b = block(command);
        return b.is_object() && b.contains("endedAt");
    }
    // One of this home's shells runs a `sleep`.
    bool sleeping() const
    {
        const auto ours = shells();
        return !processesWhere([&](const std::filesystem::path& proc) {
                    if (readText(proc / "comm") != "sleep")
                        return false;
                    std::ifstream status(proc / "stat");
                    std::string pid, comm, state;
                    int parent = 0;
                    status >> pid >> comm >> state >> parent;
                    return std::find(ours.begin(), ours.end(), parent) != ours.end();
                }).empty();
    }
};

} // namespace

TEST_F(CommandBlockWindow, aLineTypedWhileACommandRunsGetsItsOwnBlock)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const std::string first = "sleep 3; echo one-$((0+1))";
    const std::string second = "echo two-$((1+1))";
    command(first);
    ASSERT_TRUE(waitUntil([&] { return sleeping(); })) << "the first command never started";
    command(second);
    ASSERT_TRUE(waitUntil([&] { return finished(first) && finished(second); }, 30)) << selectedTab().dump(2);
    screenshot("type-ahead");

    const auto one = block(first);
    EXPECT_EQ(one.value("commandLifecycleState", ""), "succeeded") << one.dump(2);
    EXPECT_EQ(one.value("exitCode", -1), 0) << one.dump(2);
    EXPECT_NE(one.value("outputTail", "").find("one-1"), std::string::npos) << one.dump(2);
    // Its own duration: the three seconds of its sleep at least.
    EXPECT_GE(one.value("durationMilliseconds", 0), 2900) << one.dump(2);

    const auto two = block(second);
    EXPECT_EQ(two.value("commandLifecycleState", ""), "succeeded") << two.dump(2);
    EXPECT_EQ(two.value("exitCode", -1), 0) << two.dump(2);
    // It ran after the first one ended: its own start, not the first one's.
    EXPECT_GE(two.value("startedAt", ""), one.value("endedAt", "~")) << two.dump(2);
    EXPECT_NE(two.value("outputTail", "").find("two-2"), std::string::npos) << two.dump(2);
    EXPECT_EQ(two.value("outputTail", "").find("one-1"), std::string::npos) << two.dump(2);
}

TEST_F(CommandBlockWindow, aTabKeepsItsCommandBlocksAcrossARestart)
{
    startApplication();
    const auto shell = ask("first", "echo $$");
    const std::vector<std::string> commands{"echo kept-$((2*3))", "(exit 4)", "true"};
    for (const auto& line : commands)
        command(line);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(commands.begin(), commands.end(), [&](const auto& c) { return finished(c); });
    })) << selectedTab().dump(2);
    const auto before = selectedTab()["commandBlocks"];
    EXPECT_EQ(quitApplication(), 0);
    // What the next run publishes, not what this one left.
    std::filesystem::remove(runtimeDir_ / "corvane" / "state.json");

    startApplication({}, 0);
    ASSERT_TRUE(waitUntil([&] { return selectedTab().is_object(); })) << readText(home_.root() / "app.log");
    EXPECT_EQ(ask("again", "echo $$"), shell) << "the tab came back attached to its shell";
    const auto after = selectedTab()["commandBlocks"];
    ASSERT_GE(after.size(), before.size()) << after.dump(2);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]["id"], before[i]["id"]) << i;
        EXPECT_EQ(after[i]["command"], before[i]["command"]) << i;
        EXPECT_EQ(after[i].value("exitCode", -1), before[i].value("exitCode", -1)) << i;
    }
    const auto kept = block("echo kept-$((2*3))");
    EXPECT_NE(kept.value("outputTail", "").find("kept-6"), std::string::npos) << kept.dump(2);
    EXPECT_EQ(block("(exit 4)").value("exitCode", -1), 4);
    screenshot("blocks-after-restart");
}

// A long output's card in the command inspector shows the output's last lines and the command's
// duration, before and after a restart (the screenshots show it).
TEST_F(CommandBlockWindow, aLongOutputsCardShowsItsEndBeforeAndAfterARestart)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const std::string line = "seq 1 300000; echo END-$((2*21))";
    command(line);
    ASSERT_TRUE(waitUntil([&] { return finished(line); }, 60)) << selectedTab().dump(2);
    auto before = block(line);
    const auto tail = before.value("outputTail", "");
    EXPECT_NE(tail.find("300000\nEND-42"), std::string::npos) << tail.substr(tail.size() > 200 ? tail.size() - 200 : 0);
    ASSERT_GT(before.value("durationMilliseconds", 0), 0) << before.dump(2);
    key("ctrl+shift+f"); // the command inspector
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot("long-output-card");

    EXPECT_EQ(quitApplication(), 0);
    std::filesystem::remove(runtimeDir_ / "corvane" / "state.json");
    startApplication({}, 0);
    ASSERT_TRUE(waitUntil([&] { return finished(line); })) << readText(home_.root() / "app.log");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    key("ctrl+shift+f");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot("long-output-card-after-restart");
    auto after = block(line);
    const auto kept = after.value("outputTail", "");
    EXPECT_NE(kept.find("END-42"), std::string::npos);
    // The card's duration, status and times are the ones it had before.
    for (const char* member : {"durationMilliseconds", "exitCode", "startedAt", "endedAt", "commandLifecycleState"})
        EXPECT_EQ(after[member], before[member]) << member << "\n" << after.dump(2);
}
