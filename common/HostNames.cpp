/*
 * Matches a host against names asked of the system once, on the first call that gets past the
 * empty and "localhost" tests.
 */
#include "common/HostNames.h"

#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace corvane {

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

bool isThisMachinesHostName(std::string_view host)
{
    if (host.empty())
        return false;
    const auto same = [&](const std::string& name) {
        // Sizes must agree first, or a mere prefix would match.
        return name.size() == host.size() && ::strncasecmp(name.data(), host.data(), host.size()) == 0;
    };
    if (same("localhost"))
        return true;
    // Kept for the life of the process, so a later rename of the machine goes unnoticed.
    static const std::vector<std::string> names = hostNameCandidates();
    for (const auto& name : names)
        if (!name.empty() && same(name))
            return true;
    return false;
}

} // namespace corvane
