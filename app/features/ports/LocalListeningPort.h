#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One TCP socket in the listening state and the process that holds it.
struct LocalListeningPort {
    std::int32_t pid = 0;
    std::string command{};
    std::string protocolName = "TCP";
    // The address as the listing writes it: "*:8080", "127.0.0.1:3000", "[::1]:5432".
    std::string endpoint{};
    std::int64_t port = 0;
    std::optional<std::string> serviceName{};
    std::optional<std::string> workingDirectory{};

    // "<pid>-<protocol>-<endpoint>".
    [[nodiscard]] std::string id() const;
    // "http://127.0.0.1:<port>"; none when that is no valid address.
    [[nodiscard]] std::optional<std::string> localURL() const;
    [[nodiscard]] std::vector<std::string> searchFields() const;
    // Every white-space separated piece of the query occurs in some field, ignoring case.
    [[nodiscard]] bool matches(std::string_view query) const;
    bool operator==(const LocalListeningPort&) const = default;
};

// The fixed table of well-known ports, in its declared order.
[[nodiscard]] const std::vector<std::pair<std::int64_t, std::string>>& wellKnownServices();
// The table's name, else the system's service database's name for the port, else none.
[[nodiscard]] std::optional<std::string> lookUpServiceName(std::int64_t port, std::string_view protocolName);

// lsof's escapes of unprintable bytes (\xHH and octal) decoded; invalid UTF-8 replaced.
[[nodiscard]] std::string decodeLsofEscapes(std::string_view text);
// lsof -F pcPn output: de-duplicated and sorted records, without service names or directories.
[[nodiscard]] std::vector<LocalListeningPort> parseListeningPorts(std::string_view text);
// lsof -F pn output of the cwd query: process id to directory.
[[nodiscard]] std::map<std::int32_t, std::string> parseWorkingDirectories(std::string_view text);
// `ss -Htlnp` output: one record per process and socket.
[[nodiscard]] std::vector<LocalListeningPort> parseSsListeners(std::string_view text);
// By port; equal commands by pid; other commands case-insensitively (stable).
void sortListeningPorts(std::vector<LocalListeningPort>& ports);

// A socket in the listening state from /proc/net/tcp or tcp6.
struct ProcListeningSocket {
    std::uint64_t inode = 0;
    std::string endpoint{};
    std::int64_t port = 0;
};
// The LISTEN rows (state 0A) of one /proc/net/tcp{,6} text.
[[nodiscard]] std::vector<ProcListeningSocket> parseProcNetTcp(std::string_view text, bool ipv6);

} // namespace corvane
