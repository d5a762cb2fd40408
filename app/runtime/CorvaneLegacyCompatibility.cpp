/*
 * Finds the folder for application data by probing the disk, so data stored under the former name
 * stays reachable. The answer can change between calls as folders appear.
 */
#include "app/runtime/CorvaneLegacyCompatibility.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::CorvaneLegacyCompatibility {

namespace {

// stat follows links, so a dangling link counts as missing.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string homeDirectory()
{
    // An empty HOME falls through to the user's passwd entry.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

std::string applicationSupportBase()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return data;
    std::string home = homeDirectory();
    // "/home/a/" loses its slash, and "/" becomes "", giving "/.local/share".
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? "" : home) + "/.local/share";
}

std::string applicationSupportDirectory(const std::string& name, const std::optional<std::string>& base)
{
    const std::string folder = base.value_or(applicationSupportBase());
    const std::string current = folder + "/Corvane/" + name;
    if (exists(current))
        return current;
    const std::string former = folder + "/Brevik/" + name;
    if (exists(former))
        return former;
    return current;
}

} // namespace corvane::CorvaneLegacyCompatibility
