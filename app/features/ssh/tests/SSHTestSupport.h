/*
 * Gives SSH tests a home of their own: the constructor points XDG_RUNTIME_DIR at a folder inside
 * the temporary home, and the destructor puts the old value back before that home goes away. Tests
 * share nothing but the process environment.
 */
#pragma once

// A temporary home whose XDG folders, runtime folder included, live inside it for one test.

#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace corvane::testing {

class SSHTestHome : public ::testing::Test {
public:
    SSHTestHome()
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied because setenv may invalidate the pointer. Unset is kept apart from
        // empty, so the destructor can restore either.
        savedRuntime_ = old ? std::optional<std::string>(old) : std::nullopt;
        runtimeDir = home.root() / "run";
        std::filesystem::create_directories(runtimeDir);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }
    ~SSHTestHome() override
    {
        if (savedRuntime_)
            ::setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        // A file that can't be opened reads as empty text.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void writeFile(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

protected:
    TemporaryHome home;
    std::filesystem::path runtimeDir;

private:
    std::optional<std::string> savedRuntime_;
};

} // namespace corvane::testing
