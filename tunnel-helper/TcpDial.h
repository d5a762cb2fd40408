#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::tunnel {

// Connects by TCP to host:port within `timeout`, name resolution included. Tries each resolved
// address in turn. Gives a blocking socket, or -1 with the cause in `error`.
[[nodiscard]] int dialTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                          std::string& error);

} // namespace corvane::tunnel
