// ZModem in the real window: an rz typed into the tab opens the upload panel, and the file
// chosen there arrives in the shell's folder byte for byte.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, anRzTypedIntoTheTabGetsTheFileChosenInTheUploadPanel)
{
    const auto local = home_.root() / "local" / "notes.bin";
    std::filesystem::create_directories(local.parent_path());
    std::string payload(256 * 1024, '\0');
    std::mt19937 random(47);
    for (auto& c : payload)
        c = static_cast<char>(random());
    std::ofstream(local, std::ios::binary) << payload;
    const auto inbox = home_.root() / "inbox";
    std::filesystem::create_directories(inbox);

    // The sidebar shows the file-transfer section alone, opened.
    const nlohmann::json defaults{
        {"sidebar.hiddenSections", {"quickPaths", "learnedCommands", "shortcuts", "profiles", "sshHosts"}},
        {"sidebar.sectionExpansionOverrides", {"fileTransfer"}},
    };
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << defaults.dump();

    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    command("cd " + inbox.string() + " && rz");
    std::optional<std::string> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = windowTitled(home_.root(), "Choose Files to Upload")).has_value(); }))
        << readText(home_.root() / "app.log");
    // The panel's file name field has the focus: a full path and Return choose the file.
    ASSERT_TRUE(waitUntil(
        [&] {
            screenshot("file-transfer-upload-panel");
            (void)runProgram({"xdotool", "windowactivate", "--sync", *panel});
            key("ctrl+a");
            type(local.string());
            key("Return");
            return waitUntil([&] { return !windowTitled(home_.root(), "Choose Files to Upload"); }, 3);
        },
        30));
    const auto arrived = inbox / "notes.bin";
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(arrived) && std::filesystem::file_size(arrived) == payload.size();
    })) << readText(home_.root() / "app.log");
    std::ifstream in(arrived, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == payload) << "byte for byte";
    // The shell takes commands again, in the folder the file went to.
    EXPECT_EQ(ask("after", "pwd"), inbox.string());
    screenshot("file-transfer-uploaded");
}
