/*
 * Runs the built daemon with malformed arguments and checks that each run ends with status 1 and
 * one fixed line on stderr.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string stderrText;
};

Outcome runDaemon(const std::string& arguments)
{
    // The order of the redirections matters: stderr takes over the pipe first, then stdout alone
    // goes to /dev/null. The arguments are not quoted, so the shell splits them.
    const std::string command = std::string(CORVANE_BINARY_DIR) + "/daemon/corvane-runtime " + arguments
                                + " 2>&1 >/dev/null";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        outcome.stderrText += buffer.data();
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

} // namespace

TEST(DaemonCommandLine, anythingButExactlyRootAndADirectoryEndsWithStatusOne)
{
    // The quoted '' reaches the daemon as an empty directory argument, unlike a missing one.
    for (const char* args : {"", "--root", "--root ''", "--rot /tmp", "--root /tmp extra", "-r /tmp"}) {
        const auto outcome = runDaemon(args);
        EXPECT_EQ(outcome.status, 1) << args;
        EXPECT_EQ(outcome.stderrText, "Corvane Runtime could not start or continue.\n") << args;
    }
}
