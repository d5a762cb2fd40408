/*
 * Checks the list of NAME=value strings that childEnvironment builds for a child process. The
 * fixture records the affected variables before each test and puts them back afterwards, so tests
 * can change the process environment freely. Expected lists are compared as whole vectors, so
 * order and omissions count as well as values.
 */
#include "Vorlith/base/ChildEnvironment.h"
#include "Vorlith/terminal/Terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vorlith::childEnvironment;

namespace {

// Sets or clears the five inherited names for one test and restores them afterwards.
class ParentEnvironment : public ::testing::Test {
protected:
    static constexpr const char* names[] = {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME", "LANG", "PATH"};

    void SetUp() override
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // Copies the value, because a later setenv may invalidate the pointer from getenv. An
            // unset variable is stored as nullopt, which keeps it distinct from one set to an
            // empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace

// The parent's LANG and PATH are set to show that they are not passed on: LANG comes out as the
// fixed UTF-8 value and PATH is missing. The unset DISPLAY is left out rather than emitted empty.
TEST_F(ParentEnvironment, buildsTheFixedListInOrderFromTheParentsInheritedNames)
{
    setenv("LOGNAME", "ada", 1);
    setenv("USER", "ada", 1);
    unsetenv("DISPLAY");
    setenv("LC_TYPE", "C", 1);
    setenv("HOME", "/home/a=b", 1); // everything after the first "=" is the value
    setenv("LANG", "de_DE.ISO-8859-1", 1);
    setenv("PATH", "/usr/bin", 1);

    const std::vector<std::string> expected = {
        "TERM=xterm-kitty", "COLORTERM=truecolor", "LANG=en_US.UTF-8", "LOGNAME=ada",
        "USER=ada",         "LC_TYPE=C",           "HOME=/home/a=b",
    };
    EXPECT_EQ(childEnvironment("xterm-kitty", true), expected);
}

TEST_F(ParentEnvironment, termDefaultsWhenAbsentStaysEmptyWhenEmptyAndColortermFollowsTheFlag)
{
    for (const char* name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME"})
        unsetenv(name);
    setenv("DISPLAY", ":1", 1);

    struct Case {
        std::optional<std::string> termName;
        bool trueColor;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, false, {"TERM=xterm-256color", "LANG=en_US.UTF-8", "DISPLAY=:1"}},
        {std::string(), false, {"TERM=", "LANG=en_US.UTF-8", "DISPLAY=:1"}},
        {std::nullopt, true, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8", "DISPLAY=:1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(childEnvironment(c.termName, c.trueColor), c.expected) << c.termName.value_or("(none)");
        // The static Terminal function has to give the same list as the free function.
        EXPECT_EQ(vorlith::Terminal::childEnvironment(c.termName, c.trueColor), c.expected)
            << c.termName.value_or("(none)");
    }
}
