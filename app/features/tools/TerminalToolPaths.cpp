#include "app/features/tools/TerminalToolPaths.h"

#include "app/features/tools/TerminalToolLocation.h"
#include "app/runtime/CorvaneLegacyCompatibility.h"

#include <cstdlib>
#include <sys/stat.h>

namespace corvane::TerminalToolPaths {

std::string toolsDirectory() { return CorvaneLegacyCompatibility::applicationSupportDirectory("Tools"); }

std::string subdirectory(std::string_view name) { return toolsDirectory() + "/" + std::string(name); }

std::string requestsDirectory() { return subdirectory(requestsDirectoryName); }

std::string responsesDirectory() { return subdirectory(responsesDirectoryName); }

std::string volatileDirectory()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtimeDir && runtimeDir[0] == '/' && ::stat(runtimeDir, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(runtimeDir) + "/corvane";
    return toolsDirectory();
}

std::string stateURL() { return volatileDirectory() + "/" + std::string(stateFileName); }

void prepareDirectories() { TerminalToolLocation(toolsDirectory(), volatileDirectory()).prepareDirectories(); }

} // namespace corvane::TerminalToolPaths
