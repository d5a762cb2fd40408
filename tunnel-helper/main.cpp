// corvane-tunnel-<os>-<arch> <target host> <target port> <session token>
//
// The remote end of a session tunnel: reads tunnel frames on standard input, relays each channel
// to one TCP connection to the target, and writes frames on standard output.
#include "tunnel-helper/Arguments.h"
#include "tunnel-helper/TunnelHelper.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace corvane::tunnel;
    auto parsed = parseArguments(argc - 1, argv + 1);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 2;
    }
    // A closed target or output shows up as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    TunnelHelper helper(std::get<Arguments>(std::move(parsed)), STDOUT_FILENO);
    if (const auto error = helper.run(STDIN_FILENO)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    return 0;
}
