/*
 * Resolves the home folder and the XDG base folders from the environment and builds the
 * application's own paths on top of them. The three base folders go through underHome(), which
 * takes the variable or joins a default to homeDirectory(). Nothing is cached, so a changed
 * variable shows at the next call, and nothing checks that a folder exists.
 */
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
    // "/home/a/" loses its slash and gives "/home/a/.config"; a home of "/" is treated as empty
    // below, giving "/.config" and not "//.config".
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

std::string expandingTilde(const std::string& path)
{
    if (path.empty() || path[0] != '~')
        return path;
    const auto slash = path.find('/');
    // For "~bob/x" the slash is at 4, so the user is the 3 characters "bob" and the rest is "/x".
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (user.empty())
        return homeDirectory() + rest;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // An unknown user gives 0 with a null `found`, and an entry too big for the buffer gives an
    // error; both leave the path unchanged.
    if (::getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return std::string(found->pw_dir) + rest;
    return path;
}

std::string configHome() { return underHome("XDG_CONFIG_HOME", "/.config"); }

std::string dataHome() { return underHome("XDG_DATA_HOME", "/.local/share"); }

std::string cacheHome() { return underHome("XDG_CACHE_HOME", "/.cache"); }

std::string applicationConfigFolder() { return configHome() + "/Corvane"; }

std::string defaultsFilePath() { return applicationConfigFolder() + "/defaults.json"; }

} // namespace corvane::xdg
