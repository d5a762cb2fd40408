#include "app/features/tunnel/SessionTunnelRemoteHelper.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/features/tunnel/SessionTunnelScripts.h"
#include "common/Base64.h"
#include "common/Crypto.h"

namespace corvane::SessionTunnelRemoteHelper {

std::string shellQuoted(std::string_view value) { return TerminalShellArgumentEscaper::singleQuoted(value); }

std::string command(std::string_view script) { return " /bin/sh -c " + shellQuoted(script) + "\n"; }

std::string commandBytes(std::string_view commandText)
{
    std::string bytes(commandText);
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.back() = '\r';
    return bytes;
}

std::string platformProbeCommand(std::string_view token)
{
    return command(SessionTunnelScripts::fill(SessionTunnelScripts::joinedLines(SessionTunnelScripts::platformProbe()),
                                              {{"TOKEN", shellQuoted(token)}}));
}

std::string platformProbeBytes(std::string_view token) { return commandBytes(platformProbeCommand(token)); }

std::string pythonBootstrapCommand(std::string_view host, std::int64_t port, std::string_view token)
{
    const auto program = SessionTunnelScripts::fill(
        SessionTunnelScripts::joinedLines(SessionTunnelScripts::pythonBootstrapProgram()), {{"DIGEST", relayDigest()}});
    return command(
        SessionTunnelScripts::fill(SessionTunnelScripts::joinedLines(SessionTunnelScripts::pythonBootstrap()),
                                   {{"PROGRAM", shellQuoted(program)},
                                    {"HOST", shellQuoted(host)},
                                    {"PORT", shellQuoted(std::to_string(port))},
                                    {"TOKEN", shellQuoted(token)},
                                    {"MARKER", shellQuoted(missingPythonMarker)}}));
}

std::string pythonBootstrapBytes(std::string_view host, std::int64_t port, std::string_view token)
{
    return commandBytes(pythonBootstrapCommand(host, port, token));
}

std::string payload(std::string_view script)
{
    const std::string text = base64Encode(script);
    const std::size_t lines = (text.size() + payloadLineLength - 1) / payloadLineLength;
    std::string out = std::to_string(lines) + "\n";
    out.reserve(out.size() + text.size() + lines);
    for (std::size_t at = 0; at < text.size(); at += payloadLineLength) {
        out.append(text, at, payloadLineLength);
        out += '\n';
    }
    return out;
}

std::string pythonPayload() { return payload(SessionTunnelScripts::relay()); }

const std::string& relayDigest()
{
    static const std::string digest = [] {
        const auto hash = sha256(SessionTunnelScripts::relay());
        return toHex(hash.data(), hash.size());
    }();
    return digest;
}

} // namespace corvane::SessionTunnelRemoteHelper
