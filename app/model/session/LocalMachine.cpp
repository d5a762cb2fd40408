#include "app/model/session/LocalMachine.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace corvane::localMachine {

std::string loginName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        return user;
    return {};
}

std::vector<std::string> hostNameCandidates()
{
    std::vector<std::string> out;
    utsname names{};
    if (::uname(&names) == 0)
        out.emplace_back(names.nodename);
    char buffer[1025] = {};
    if (::gethostname(buffer, sizeof buffer - 1) == 0)
        out.emplace_back(buffer);
    return out;
}

} // namespace corvane::localMachine
