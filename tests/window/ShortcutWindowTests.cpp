// Shortcuts in the real window: one recorded with the sidebar's record button in a bash tab
// is played from its row later, in a new tab in the folder it was recorded in.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

class ShortcutWindow : public WindowTest {
protected:
    // The window at its prompt, its sidebar showing the shortcut section alone, opened.
    void startWithTheSection()
    {
        writeDefaultsShowingSection("shortcuts");
        startWindowManager();
        startApplication();
        (void)ask("ready", "echo ready");
    }

    void click(std::pair<int, int> at) { clickAt(windowID().value_or(""), at.first, at.second); }

    // How many shortcuts the application's file holds.
    std::size_t storedShortcuts() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.root()))
            if (entry.path().filename() == "shortcuts.json") {
                const auto list = nlohmann::json::parse(readText(entry.path()), nullptr, false);
                return list.is_array() ? list.size() : 0;
            }
        return 0;
    }

    // Clicks the record button until the recording has been stored: a click that lands while
    // the section is rebuilt is lost.
    void stopRecording()
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                click(recordButton);
                return waitUntil([&] { return storedShortcuts() == 1; }, 3);
            },
            30))
            << readText(home_.root() / "app.log");
    }

    // In the main window's own coordinates, as the pictures of this test show them.
    static constexpr std::pair<int, int> recordButton{31, 238};
    static constexpr std::pair<int, int> firstRow{90, 274};
};

} // namespace

TEST_F(ShortcutWindow, aShortcutRecordedInTheSidebarPlaysInANewTabInItsFolder)
{
    const auto project = home_.root() / "project";
    std::filesystem::create_directories(project);
    const auto visits = home_.root() / "visits.txt";
    const auto lines = [&] {
        std::vector<std::string> found;
        std::ifstream in(visits);
        for (std::string line; std::getline(in, line);)
            found.push_back(line);
        return found;
    };

    startWithTheSection();
    command("cd " + project.string());
    EXPECT_EQ(ask("moved", "pwd"), project.string());
    screenshot("shortcut-section-empty");

    click(recordButton);
    command("echo \"$PWD\" >> " + visits.string());
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 1; })) << readText(home_.root() / "app.log");
    screenshot("shortcut-recording");
    stopRecording();
    EXPECT_EQ(ask("away", "cd / && pwd"), "/");
    screenshot("shortcut-recorded");

    // Clicked again only when no tab opened for it: the click can land while the section is
    // rebuilt after the move.
    ASSERT_TRUE(waitUntil(
        [&] {
            click(firstRow);
            return waitUntil([&] { return shells().size() >= 2; }, 8);
        },
        30))
        << readText(home_.root() / "app.log");
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; })) << readText(home_.root() / "app.log");
    EXPECT_EQ(lines(), (std::vector<std::string>{project.string(), project.string()}))
        << "played in a new tab in the recorded folder, not in the selected one";
    // The new tab is the selected one and takes the keys once the playback is over.
    EXPECT_EQ(ask("there", "pwd"), project.string());
    screenshot("shortcut-played");
}
