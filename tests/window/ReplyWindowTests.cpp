// The terminal's own answers in the real window: a program's query reaches the daemon as a
// reply and its answer comes back to the program.

#include "tests/window/WindowTestSupport.h"

#include <regex>

using namespace corvane::testing;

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
