#include "app/features/tunnel/SessionTunnelHelperPlatform.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <string>

namespace corvane {

namespace {

std::string lowered(std::string_view text)
{
    std::string out(text::trimmed(text));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

} // namespace

std::optional<SessionTunnelHelperPlatform> sessionTunnelHelperPlatform(std::string_view system,
                                                                       std::string_view machine)
{
    using P = SessionTunnelHelperPlatform;
    const auto os = lowered(system);
    const auto arch = lowered(machine);
    const bool amd64 = arch == "x86_64" || arch == "amd64";
    const bool arm64 = arch == "aarch64" || arch == "arm64";
    if (os == "linux" && (amd64 || arm64))
        return amd64 ? P::linuxAMD64 : P::linuxARM64;
    if (os == "darwin" && (amd64 || arm64))
        return amd64 ? P::darwinAMD64 : P::darwinARM64;
    return std::nullopt;
}

std::optional<SessionTunnelHelperPlatform> parseSessionTunnelHelperPlatform(std::string_view data)
{
    const auto bar = data.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    const auto rest = data.substr(bar + 1);
    return sessionTunnelHelperPlatform(data.substr(0, bar), rest.substr(0, rest.find('|')));
}

} // namespace corvane
