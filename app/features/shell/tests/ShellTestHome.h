/*
 * Google Test fixture that gives a test a throwaway home: the constructor saves four environment
 * variables before changing them, and the destructor restores them and deletes the folder. The
 * environment is shared by the whole process, so such tests must not run in parallel threads.
 */
#pragma once

// A temporary home with its own XDG folders, set in this process's environment for the
// length of a test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::testing {

class ShellTestHome : public ::testing::Test {
protected:
    ShellTestHome()
    {
        char pattern[] = "/tmp/cvshell-XXXXXX";
        home = ::mkdtemp(pattern);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ZDOTDIR"}) {
            const char* v = std::getenv(name);
            // Unset is kept apart from empty, so the destructor can unset the variable again.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::unsetenv("ZDOTDIR");
    }
    ~ShellTestHome() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        // A test may have removed access to the folder; without owner rights remove_all could not
        // empty it.
        std::filesystem::permissions(home, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(home, ignored);
    }

    std::string integrationFolder() const { return home + "/data/Corvane/ShellIntegration"; }

    std::string home;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace corvane::testing
