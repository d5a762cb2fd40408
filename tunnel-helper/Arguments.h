#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace corvane::tunnel {

// The command line: <target host> <target port> <session token>.
struct Arguments {
    std::string host; // trimmed
    std::uint16_t port = 0;
    std::string token;
};

// The first failing check gives its message (exit status 2); otherwise the arguments.
[[nodiscard]] std::variant<Arguments, std::string> parseArguments(int argc, const char* const* argv);

} // namespace corvane::tunnel
