/*
 * Builds the environment as NAME=value strings, fixed entries first and copied ones last, without
 * changing this process's own.
 */
#include "Vorlith/base/ChildEnvironment.h"

#include <cstdlib>

namespace vorlith {

std::vector<std::string> childEnvironment(std::optional<std::string> termName, bool trueColor)
{
    std::vector<std::string> result;
    result.push_back("TERM=" + termName.value_or("xterm-256color"));
    if (trueColor)
        result.emplace_back("COLORTERM=truecolor");
    result.emplace_back("LANG=en_US.UTF-8");
    for (const char* name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME"}) {
        // An unset name is skipped; one set to nothing stays, as `NAME=`.
        if (const char* value = std::getenv(name))
            result.push_back(std::string(name) + "=" + value);
    }
    return result;
}

} // namespace vorlith
