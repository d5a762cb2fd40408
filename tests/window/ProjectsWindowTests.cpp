// Projects end to end: folders found in a coding agent's history are imported through the
// sheet, a project is opened and split into panes with real shells, and after a restart the
// project and its panes come back attached to the same shells.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class ProjectsWindow : public WindowTest {
protected:
    // The layout the window publishes for tools.
    Json layout() const
    {
        const auto state = Json::parse(readText(runtimeDir_ / "corvane" / "state.json"), nullptr, false);
        return state.is_object() && state.contains("projectLayout") ? state["projectLayout"] : Json();
    }
    static const Json* project(const Json& layout, const std::string& name)
    {
        if (!layout.is_object())
            return nullptr;
        for (const auto& p : layout["projects"])
            if (p["name"] == name)
                return &p;
        return nullptr;
    }
    std::string main() const { return windowID().value_or(""); }

    // Where the divider is drawn on the row `y` of the window, near `around`: the middle of the
    // one strip, as wide as the divider, whose colour differs from the panes on both sides.
    std::optional<int> drawnDividerAt(int around, int y) const
    {
        const std::string window = main();
        const auto [left, top] = windowOrigin(window);
        const auto picture = grabScreen(home_.root(), "divider-row");
        const auto pixels = home_.root() / "divider-row.txt";
        const std::string command = "convert '" + picture.string() + "' -crop 60x1+"
                                    + std::to_string(left + around - 30) + "+" + std::to_string(top + y)
                                    + " +repage txt:- > '" + pixels.string() + "'";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        std::vector<std::string> colours;
        std::istringstream in(readText(pixels));
        for (std::string line; std::getline(in, line);)
            if (const auto hash = line.find('#'); hash != std::string::npos && line[0] != '#')
                colours.push_back(line.substr(hash, 7));
        for (std::size_t start = 1; start + dividerWidth < colours.size(); ++start) {
            const bool uniform = std::all_of(colours.begin() + static_cast<std::ptrdiff_t>(start),
                                             colours.begin() + static_cast<std::ptrdiff_t>(start + dividerWidth),
                                             [&](const std::string& c) { return c == colours[start]; });
            if (uniform && colours[start - 1] != colours[start] && colours[start + dividerWidth] != colours[start])
                return around - 30 + static_cast<int>(start + dividerWidth / 2);
        }
        return std::nullopt;
    }

    // Places in the main window and the sheet, in their own coordinates, as the screenshots
    // of this test show them.
    static constexpr std::pair<int, int> importButton{175, 129};
    static constexpr std::pair<int, int> createButton{203, 129};
    static constexpr std::pair<int, int> selectShown{450, 118};
    static constexpr std::pair<int, int> alphaHeader{51, 221};
    static constexpr std::pair<int, int> splitRight{1098, 34};
    // The divider of a canvas split once to the right, and the width its two panes share.
    static constexpr std::pair<int, int> divider{711, 400};
    static constexpr double canvasWidth = 975;
    static constexpr std::size_t dividerWidth = 5;
    // The Tab menu's title in the menu bar.
    static constexpr std::pair<int, int> tabMenu{136, 9};
};

} // namespace

TEST_F(ProjectsWindow, importedFoldersBecomeProjectsWhosePanesComeBackAttachedAfterARestart)
{
    // A coding agent's history names two folders.
    const auto alpha = home_.root() / "work" / "alpha";
    const auto beta = home_.root() / "work" / "beta";
    std::filesystem::create_directories(alpha);
    std::filesystem::create_directories(beta);
    std::ofstream(home_.root() / ".claude.json")
        << Json{{"numStartups", 3}, {"projects", {{alpha.string(), Json::object()}, {beta.string(), Json::object()}}}}
               .dump();

    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    screenshot("projects-start");

    // The sidebar's import button opens the sheet; Select Shown and Return import both folders.
    clickAt(main(), importButton.first, importButton.second);
    std::optional<std::string> sheet;
    ASSERT_TRUE(waitUntil([&] { return (sheet = windowTitled(home_.root(), "Import Projects")).has_value(); }))
        << readText(home_.root() / "app.log");
    ASSERT_TRUE(waitUntil(
        [&] {
            // Tried again while the sheet is up; it can close between the look and the click.
            if (windowTitled(home_.root(), "Import Projects")) {
                screenshot("projects-import-sheet");
                (void)runProgram({"xdotool", "mousemove", "--window", *sheet, std::to_string(selectShown.first),
                                  std::to_string(selectShown.second)});
                (void)runProgram({"xdotool", "click", "1"});
                key("Return");
            }
            return waitUntil([&] { return project(layout(), "beta") != nullptr; }, 2);
        },
        30))
        << layout().dump();
    ASSERT_TRUE(project(layout(), "alpha"));
    EXPECT_EQ((*project(layout(), "alpha"))["directory"], std::filesystem::canonical(alpha).string());
    EXPECT_TRUE((*project(layout(), "alpha"))["tabs"].empty()) << "importing opens no terminal";
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "Import Projects").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("projects-imported");

    // The create button opens the editor sheet; Escape closes it unchanged.
    clickAt(main(), createButton.first, createButton.second);
    ASSERT_TRUE(waitUntil([&] { return windowTitled(home_.root(), "New Project").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("projects-editor");
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "New Project").has_value(); }));
    EXPECT_EQ(layout()["projects"].size(), 3u);

    // Opening the project starts its first tab in its folder.
    clickAt(main(), alphaHeader.first, alphaHeader.second);
    waitForShells(2);
    EXPECT_EQ(ask("alpha-pwd", "pwd"), std::filesystem::canonical(alpha).string());
    const auto first = ask("alpha-first", "echo $$");

    // Split its pane to the right: a second shell, in the same folder, with the focus.
    clickAt(main(), splitRight.first, splitRight.second);
    waitForShells(3);
    const auto second = ask("alpha-second", "echo $$ $PWD");
    ASSERT_NE(second.substr(0, second.find(' ')), first) << "the new pane runs its own shell";
    EXPECT_EQ(second.substr(second.find(' ') + 1), std::filesystem::canonical(alpha).string());
    screenshot("projects-split");
    Json before;
    ASSERT_TRUE(waitUntil([&] {
        before = *project(layout(), "alpha");
        return before["tabs"].size() == 1 && before["tabs"][0]["layout"].contains("split");
    })) << layout().dump();

    EXPECT_EQ(quitApplication(), 0);
    EXPECT_EQ(::kill(std::stoi(first), 0), 0) << "quitting leaves the shells with the daemon";
    std::filesystem::remove(runtimeDir_ / "corvane" / "state.json");

    startApplication({}, 3);
    ASSERT_TRUE(waitUntil([&] { return project(layout(), "alpha") != nullptr; })) << layout().dump();
    const Json after = *project(layout(), "alpha");
    EXPECT_EQ(after["id"], before["id"]);
    EXPECT_EQ(after["tabs"], before["tabs"]) << "the same panes, split the same way, on the same terminals";
    EXPECT_TRUE(project(layout(), "beta"));
    // The pane that had the focus has it again, on its own shell.
    EXPECT_EQ(ask("after-restart", "echo $$ $PWD"), second);
    screenshot("projects-restarted");
}

TEST_F(ProjectsWindow, aDividerDraggedInSmallStepsMovesTheWholeWayAndKeepsItsRatioAfterARestart)
{
    const auto alpha = home_.root() / "work" / "alpha";
    std::filesystem::create_directories(alpha);
    std::ofstream(home_.root() / ".claude.json")
        << Json{{"numStartups", 3}, {"projects", {{alpha.string(), Json::object()}}}}.dump();
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    clickAt(main(), importButton.first, importButton.second);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const auto sheet = windowTitled(home_.root(), "Import Projects")) {
                (void)runProgram({"xdotool", "mousemove", "--window", *sheet, std::to_string(selectShown.first),
                                  std::to_string(selectShown.second)});
                (void)runProgram({"xdotool", "click", "1"});
                key("Return");
            }
            return waitUntil([&] { return project(layout(), "alpha") != nullptr; }, 2);
        },
        30))
        << layout().dump();
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "Import Projects").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clickAt(main(), alphaHeader.first, alphaHeader.second);
    waitForShells(2);
    (void)ask("alpha-first", "echo $$");
    clickAt(main(), splitRight.first, splitRight.second);
    waitForShells(3);
    (void)ask("alpha-second", "echo $$");
    const auto ratio = [&]() -> std::optional<double> {
        const Json all = layout();
        const auto* p = project(all, "alpha");
        if (!p || (*p)["tabs"].size() != 1 || !(*p)["tabs"][0]["layout"].contains("split"))
            return std::nullopt;
        return (*p)["tabs"][0]["layout"]["split"]["ratio"].get<double>();
    };
    ASSERT_TRUE(waitUntil([&] { return ratio().has_value(); })) << layout().dump();
    EXPECT_NEAR(*ratio(), 0.5, 0.01);
    screenshot("divider-before");

    // Held where the divider is drawn and moved left in eight steps of 25 pixels, as a hand does.
    const auto drawn = drawnDividerAt(divider.first, divider.second);
    ASSERT_TRUE(drawn.has_value()) << "no divider is drawn near x " << divider.first;
    const std::string window = main();
    const auto move = [&](int x) {
        ASSERT_EQ(
            runProgram({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(divider.second)}),
            0);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    };
    move(*drawn);
    ASSERT_EQ(runProgram({"xdotool", "mousedown", "1"}), 0);
    for (int step = 1; step <= 8; ++step)
        move(*drawn - 25 * step);
    ASSERT_EQ(runProgram({"xdotool", "mouseup", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("divider-dragged");
    // The panes share the canvas's width less the divider's: 200 pixels is this much of it.
    const double expected = 0.5 - 200.0 / canvasWidth;
    ASSERT_TRUE(waitUntil([&] { return ratio() && std::abs(*ratio() - expected) < 0.02; }))
        << "the divider stopped at ratio " << ratio().value_or(-1) << ", not " << expected;
    const double dragged = *ratio();

    EXPECT_EQ(quitApplication(), 0);
    std::filesystem::remove(runtimeDir_ / "corvane" / "state.json");
    startApplication({}, 3);
    ASSERT_TRUE(waitUntil([&] { return ratio().has_value(); })) << layout().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("divider-restarted");
    EXPECT_NEAR(*ratio(), dragged, 0.001) << "the ratio came back";
}

TEST_F(ProjectsWindow, paneKeysSplitStepThroughAndCloseThePanesOfOneTab)
{
    startWindowManager();
    startApplication();
    const auto first = ask("first", "echo $$");

    // Ctrl+Shift+R splits to the right, Ctrl+Shift+D below; the new pane takes the keys.
    key("ctrl+shift+r");
    waitForShells(2);
    const auto second = ask("second", "echo $$");
    key("ctrl+shift+d");
    waitForShells(3);
    const auto third = ask("third", "echo $$");
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    ASSERT_TRUE(waitUntil([&] {
        const auto l = layout();
        return l.is_object() && l["projects"].size() == 1 && l["projects"][0]["tabs"].size() == 1
               && l["projects"][0]["tabs"][0]["layout"].dump().find("split") != std::string::npos;
    })) << layout().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("panes-split-by-keys");
    // The Tab menu lists the pane items with their keys.
    clickAt(main(), tabMenu.first, tabMenu.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("panes-tab-menu");
    key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Leaf order first, second, third; Ctrl+Shift+Down and Up step and wrap.
    key("ctrl+shift+Down");
    EXPECT_EQ(ask("next", "echo $$"), first);
    key("ctrl+shift+Up");
    EXPECT_EQ(ask("previous", "echo $$"), third);
    key("ctrl+shift+Up");
    EXPECT_EQ(ask("previous-again", "echo $$"), second);

    // Closing the focused pane ends its shell only. Until the window has seen the last line end
    // the pane is busy, and closing it would ask first.
    ASSERT_TRUE(waitForSelectedTabIdle("previous-again")) << selectedTab().dump();
    key("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(second), 0) != 0; })) << "the pane's shell ends";
    EXPECT_EQ(::kill(std::stoi(first), 0), 0);
    EXPECT_EQ(::kill(std::stoi(third), 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("panes-after-close");
}
