#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the tunnel types into the remote shell before a helper runs there: the platform probe,
// the python3 bootstrap with its relay payload, and the form every command takes.
namespace corvane::SessionTunnelRemoteHelper {

// Printed, followed by the token, by the bootstrap where python3 is missing.
inline constexpr std::string_view missingPythonMarker = "__CORVANE_TUNNEL_PYTHON_MISSING__";
// The global through which the bootstrap hands the saved terminal settings to the relay script.
inline constexpr std::string_view originalTTYGlobal = "CORVANE_ORIGINAL_TTY";
// Base64 characters per payload line.
inline constexpr std::size_t payloadLineLength = 2048;

// A value as one shell word: in single quotes, each "'" written as '\''.
[[nodiscard]] std::string shellQuoted(std::string_view value);
// The script run by /bin/sh: a space (so that shells keeping history skip the line, which holds
// the token), "/bin/sh -c ", the quoted script and a line feed.
[[nodiscard]] std::string command(std::string_view script);
// A command's UTF-8 bytes with a final line feed turned into a carriage return (the Return key).
[[nodiscard]] std::string commandBytes(std::string_view commandText);

// Prints a "platform" frame with the remote system and machine names.
[[nodiscard]] std::string platformProbeCommand(std::string_view token);
[[nodiscard]] std::string platformProbeBytes(std::string_view token);
// Replaces the shell with python3 running the bootstrap program, or prints the missing-python
// marker and the token when there is no python3.
[[nodiscard]] std::string pythonBootstrapCommand(std::string_view host, std::int64_t port, std::string_view token);
[[nodiscard]] std::string pythonBootstrapBytes(std::string_view host, std::int64_t port, std::string_view token);
// The relay script as the bootstrap reads it.
[[nodiscard]] std::string pythonPayload();
// A script as such a payload: the number of base64 lines, then the lines of at most 2048 characters.
[[nodiscard]] std::string payload(std::string_view script);
// The SHA-256 of the relay script, in lower-case hex, that the bootstrap checks before running it.
[[nodiscard]] const std::string& relayDigest();

} // namespace corvane::SessionTunnelRemoteHelper
