#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

namespace corvane::tooltest {

// A private temporary folder, removed with everything in it.
struct TempDir {
    TempDir()
    {
        char pattern[] = "/tmp/corvane-tools-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// Sets an environment variable for a scope and restores it after.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    const char* name;
    std::optional<std::string> previous{};
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline unsigned modeOf(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sets a file's modification time to `unixSeconds`.
inline void setModified(const std::string& path, double unixSeconds)
{
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>((unixSeconds - static_cast<double>(times[0].tv_sec))
                                                                   * 1e6);
    ::lutimes(path.c_str(), times);
}

} // namespace corvane::tooltest
