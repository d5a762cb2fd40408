/*
 * Gives a test its own directory under /tmp, creating it in the constructor and deleting it with
 * its contents in the destructor.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane::testing {

// A private temporary folder removed at the end of the test.
class TestRoot {
public:
    TestRoot()
    {
        char pattern[] = "/tmp/cvd-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TestRoot()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace corvane::testing
