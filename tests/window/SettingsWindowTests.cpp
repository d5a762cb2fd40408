#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

using namespace corvane::testing;

TEST_F(WindowTest, settingsChangesPersistAcrossARestart)
{
    startWindowManager();
    startApplication();
    key("ctrl+shift+comma");
    std::optional<std::string> settings;
    ASSERT_TRUE(waitUntil([&] { return (settings = windowTitled(home_.root(), "Settings")).has_value(); }))
        << readText(home_.root() / "app.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("settings-skins");

    // The first skin tile of the gallery (Sea Salt), then the typography tab by searching.
    clickAt(*settings, 340, 250);
    clickAt(*settings, 120, 92);
    for (const char* tab : {"ai", "behav", "tools", "sidebar", "notif", "profiles", "glass", "floating", "icon"}) {
        type(tab);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        screenshot(std::string("settings-") + tab);
        key("ctrl+a");
    }
    type("typo");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A click on the font size slider's handle (14 of 9 to 28; below it the notes that "SF Mono"
    // and "PingFang SC" are drawn with the faces Linux has) gives it the keys; End moves it to 28,
    // the arrows by whole points.
    clickAt(*settings, 449, 337);
    key("End");
    key("Left");
    key("Left");
    key("Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("settings-typography");
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "Settings").has_value(); }))
        << "Escape closes the settings window";
    EXPECT_EQ(quitApplication(), 0);

    const auto stored = nlohmann::json::parse(readText(home_.configHome() / "Corvane" / "defaults.json"));
    EXPECT_EQ(stored.value("terminal.skin", ""), "seaSalt");
    EXPECT_EQ(stored.value("terminal.fontSize", 0.0), 27.0);

    // Started again, the window opens with the stored choice.
    startApplication();
    key("ctrl+shift+comma");
    ASSERT_TRUE(waitUntil([&] { return (settings = windowTitled(home_.root(), "Settings")).has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("settings-restarted");
    const auto again = nlohmann::json::parse(readText(home_.configHome() / "Corvane" / "defaults.json"));
    EXPECT_EQ(again.value("terminal.skin", ""), "seaSalt");
    EXPECT_EQ(again.value("terminal.fontSize", 0.0), 27.0);

    // "Duplicate Current" makes a custom skin of the one in use and opens its editor.
    clickAt(*settings, 822, 92);
    EXPECT_TRUE(waitUntil([&] {
        const auto text = readText(home_.configHome() / "Corvane" / "defaults.json");
        const auto stored = nlohmann::json::parse(text.empty() ? "{}" : text, nullptr, false);
        return stored.is_object() && stored.contains("terminal.customSkins") && !stored["terminal.customSkins"].empty();
    })) << "no custom skin stored";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    screenshot("settings-skin-editor");
}
