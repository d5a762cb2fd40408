#include "app/model/session/TerminalWorkingDirectory.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;

TEST(WorkingDirectory, normalizesToAnExistingDirectoryOrNothing)
{
    corvane::testing::TemporaryHome home;
    const auto root = home.root().string();
    std::filesystem::create_directories(home.root() / "src" / "my app");
    std::ofstream(home.root() / "file.txt") << "x";

    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {" " + root + "/src/my app \n", root + "/src/my app"},
        {root + "//src/./x/../my app/", root + "/src/my app"},
        {"file://" + root + "/src/my%20app/", root + "/src/my app"},
        {"FiLe://localhost" + root + "/src", root + "/src"},
        {"file://" + root + "/src/my%20app/?q=1", std::nullopt},
        {"file://" + root + "/src#f", std::nullopt},
        {"file://kim@localhost" + root + "/src", std::nullopt},
        {"file://kim:secret@localhost" + root + "/src", std::nullopt},
        {"file:src", std::nullopt},
        {"file://" + root + "/src%00/my%20app", std::nullopt},
        {"file://" + root + "/file.txt", std::nullopt},
        {"~", root},
        {"~/src", root + "/src"},
        {root + "/file.txt", std::nullopt},
        {root + "/missing", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalWorkingDirectory::normalized(c.text), c.expected) << c.text.value_or("(none)");
}
