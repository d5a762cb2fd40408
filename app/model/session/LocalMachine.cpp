/*
 * Looks up the user and host names of the running process, asking the password database before the
 * environment, which a parent process can set freely.
 */
#include "app/model/session/LocalMachine.h"

#include "common/HostNames.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::localMachine {

std::string loginName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        return user;
    // Neither source had a name; callers must cope with an empty one.
    return {};
}

std::vector<std::string> hostNameCandidates() { return corvane::hostNameCandidates(); }

} // namespace corvane::localMachine
