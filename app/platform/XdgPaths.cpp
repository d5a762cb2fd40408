#include "app/platform/XdgPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::xdg {

namespace {

std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

std::string underHome(const char* variable, const char* fallback)
{
    auto value = absoluteVariable(variable);
    if (!value.empty())
        return value;
    auto home = homeDirectory();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? std::string() : home) + fallback;
}

} // namespace

std::string homeDirectory()
{
    auto home = absoluteVariable("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "/";
}

std::string configHome() { return underHome("XDG_CONFIG_HOME", "/.config"); }

std::string dataHome() { return underHome("XDG_DATA_HOME", "/.local/share"); }

std::string cacheHome() { return underHome("XDG_CACHE_HOME", "/.cache"); }

std::string applicationConfigFolder() { return configHome() + "/Corvane"; }

std::string defaultsFilePath() { return applicationConfigFolder() + "/defaults.json"; }

} // namespace corvane::xdg
