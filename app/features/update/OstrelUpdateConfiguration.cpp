#include "app/features/update/OstrelUpdateConfiguration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace corvane::OstrelUpdateConfiguration {

namespace {

bool isLoopbackHost(std::string_view host) { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

// The host of an authority "host[:port]" (IPv6 in brackets); empty when malformed.
std::string_view hostOf(std::string_view authority)
{
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool validAuthority(std::string_view authority)
{
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return false;
    return std::all_of(authority.begin(), authority.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

std::string_view configuredServer() { return CORVANE_UPDATE_SERVER; }

std::optional<std::string> feedURL(std::string_view server)
{
    while (server.ends_with('/'))
        server.remove_suffix(1);
    std::string_view authority;
    if (server.starts_with("https://")) {
        authority = server.substr(8);
    } else if (server.starts_with("http://")) {
        authority = server.substr(7);
        if (!isLoopbackHost(hostOf(authority)))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!validAuthority(authority) || hostOf(authority).empty())
        return std::nullopt;
    std::string url(server);
    url += feedPath;
    url += "?app_id=";
    url += appID;
    url += "&platform=";
    url += platform;
    url += "&channel=";
    url += channel;
    return url;
}

bool isRunningUnderTests() { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

} // namespace corvane::OstrelUpdateConfiguration
