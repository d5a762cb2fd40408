#include "app/model/session/ProcessJobs.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace corvane {

namespace {

struct ProcessGroups {
    long long group = 0;
    long long session = 0;
};

// The process group and session of a process from its stat line.
bool readGroups(const std::filesystem::path& stat, ProcessGroups& out)
{
    std::ifstream in(stat, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name in parentheses may hold spaces and parentheses itself.
    const auto end = line.rfind(')');
    if (end == std::string::npos)
        return false;
    std::istringstream fields(line.substr(end + 1));
    std::string state;
    long long parent = 0;
    return static_cast<bool>(fields >> state >> parent >> out.group >> out.session);
}

} // namespace

std::size_t jobCountInSession(std::int32_t sessionLeader)
{
    if (sessionLeader < 1)
        return 0;
    std::set<long long> groups;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessGroups process;
        if (readGroups(entry.path() / "stat", process) && process.session == sessionLeader
            && process.group != sessionLeader)
            groups.insert(process.group);
    }
    return groups.size();
}

} // namespace corvane
