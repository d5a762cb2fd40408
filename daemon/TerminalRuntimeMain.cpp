#include "daemon/TerminalRuntimeMain.h"

#include "common/Log.h"
#include "daemon/PtyShim.h"
#include "daemon/RuntimeFailure.h"
#include "daemon/RuntimeServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        throw RuntimeError(RuntimeFailure::invalidRequest);
    std::string result = std::string(cwd) + "/" + path;
    std::free(cwd);
    return result;
}

} // namespace

int TerminalRuntimeMain::main(int argc, char** argv)
{
    try {
        if (argc != 3 || std::strcmp(argv[1], "--root") != 0 || argv[2][0] == '\0')
            throw RuntimeError(RuntimeFailure::invalidRequest);
        // 077 for the daemon's own files; its children get the mask it was started with.
        setChildFileCreationMask(umask(077));
        setsid();
        // A client that has gone must never end the daemon through a write.
        std::signal(SIGPIPE, SIG_IGN);
        auto server = std::make_unique<RuntimeServer>(absolutePath(argv[2]));
        server->run();
        server.reset();
        return 0;
    } catch (...) {
        // Standard error gets the fixed line only; the reason goes to the log.
        systemLog("Corvane runtime could not start or continue: " + failureText(std::current_exception()));
        std::fputs("Corvane Runtime could not start or continue.\n", stderr);
        return 1;
    }
}

} // namespace corvane
