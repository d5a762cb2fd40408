#include "app/model/ssh/SSHConnectionProfile.h"

#include "app/model/LocalizedCompare.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

std::string trimmed(std::string_view text) { return std::string(text::trimmed(text)); }

std::int64_t clamped(std::int64_t value, std::int64_t low, std::int64_t high) { return std::clamp(value, low, high); }

std::vector<std::string> identityFileSet(const std::vector<std::string>& files)
{
    auto out = SSHConnectionProfile::normalizedList(files);
    std::sort(out.begin(), out.end()); // UTF-8 byte order is code-point order
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string destinationOf(std::string_view user, std::string_view host)
{
    auto h = trimmed(host);
    auto u = trimmed(user);
    return u.empty() ? h : u + "@" + h;
}

template <class T>
T member(const Json& j, const char* key, T fallback, const JsonCoding& coding)
{
    auto value = optional<T>(j, key, coding);
    return value ? std::move(*value) : std::move(fallback);
}

} // namespace

SSHJumpHost SSHJumpHost::normalized() const
{
    SSHJumpHost out = *this;
    out.name = trimmed(name);
    out.host = trimmed(host);
    out.user = trimmed(user);
    out.port = clamped(port, 1, 65535);
    out.identityFiles = identityFileSet(identityFiles);
    return out;
}

Json SSHJumpHost::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "host", host, coding);
    put(j, "user", user, coding);
    put(j, "port", port, coding);
    put(j, "identityFiles", identityFiles, coding);
    return j;
}

SSHJumpHost SSHJumpHost::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHJumpHost h;
    h.id = member<Uuid>(j, "id", Uuid::random(), coding);
    h.name = member<std::string>(j, "name", "", coding);
    h.host = member<std::string>(j, "host", "", coding);
    h.user = member<std::string>(j, "user", "", coding);
    h.port = member<std::int64_t>(j, "port", 22, coding);
    h.identityFiles = member<std::vector<std::string>>(j, "identityFiles", {}, coding);
    return h;
}

SSHPortForward SSHPortForward::normalized() const
{
    SSHPortForward out = *this;
    out.bindHost = trimmed(bindHost);
    out.destinationHost = trimmed(destinationHost);
    out.bindPort = clamped(bindPort, 1, 65535);
    out.destinationPort = clamped(destinationPort, 1, 65535);
    return out;
}

bool SSHPortForward::isUsable() const
{
    return kind == SSHPortForwardKind::dynamic || !text::trimmed(destinationHost).empty();
}

Json SSHPortForward::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "kind", kind, coding);
    put(j, "bindHost", bindHost, coding);
    put(j, "bindPort", bindPort, coding);
    put(j, "destinationHost", destinationHost, coding);
    put(j, "destinationPort", destinationPort, coding);
    return j;
}

SSHPortForward SSHPortForward::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHPortForward f;
    f.id = member<Uuid>(j, "id", Uuid::random(), coding);
    f.kind = member<SSHPortForwardKind>(j, "kind", SSHPortForwardKind::local, coding);
    f.bindHost = member<std::string>(j, "bindHost", "", coding);
    f.bindPort = member<std::int64_t>(j, "bindPort", 1, coding);
    f.destinationHost = member<std::string>(j, "destinationHost", "", coding);
    f.destinationPort = member<std::int64_t>(j, "destinationPort", 1, coding);
    return f;
}

SSHSafetyConfirmationPolicy SSHConnectionProfile::defaultSafetyPolicy(TerminalEnvironmentKind environment)
{
    return environment == TerminalEnvironmentKind::production ? SSHSafetyConfirmationPolicy::forceConfirm
                                                              : SSHSafetyConfirmationPolicy::inherit;
}

std::vector<std::string> SSHConnectionProfile::normalizedList(const std::vector<std::string>& list)
{
    std::vector<std::string> out;
    for (const auto& entry : list) {
        auto t = trimmed(entry);
        if (!t.empty())
            out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::string> SSHConnectionProfile::normalizedTags(const std::vector<std::string>& tags)
{
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& tag : tags) {
        std::string_view t = text::trimmed(tag);
        while (!t.empty() && t.front() == '#')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == '#')
            t.remove_suffix(1);
        if (t.empty())
            continue;
        auto lower = text::lowercased(t);
        if (std::find(seen.begin(), seen.end(), lower) != seen.end())
            continue;
        seen.push_back(std::move(lower));
        out.emplace_back(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return out;
}

SSHConnectionProfile SSHConnectionProfile::normalized() const
{
    SSHConnectionProfile out = *this;
    out.name = trimmed(name);
    out.host = trimmed(host);
    out.user = trimmed(user);
    out.groupName = trimmed(groupName);
    out.port = clamped(port, 1, 65535);
    out.identityFiles = identityFileSet(identityFiles);
    out.jumpHosts.clear();
    for (const auto& hop : jumpHosts) {
        auto n = hop.normalized();
        if (!n.host.empty())
            out.jumpHosts.push_back(std::move(n));
    }
    out.portForwards.clear();
    for (const auto& forward : portForwards) {
        auto n = forward.normalized();
        if (n.isUsable())
            out.portForwards.push_back(std::move(n));
    }
    out.extraOptions = normalizedList(extraOptions);
    out.startupCommands = normalizedList(startupCommands);
    out.keepAliveIntervalSeconds = clamped(keepAliveIntervalSeconds, 5, 3600);
    out.keepAliveCountMax = clamped(keepAliveCountMax, 1, 20);
    out.connectionReusePersistMinutes = clamped(connectionReusePersistMinutes, 1, 1440);
    out.automaticReconnectAttempts = clamped(automaticReconnectAttempts, 0, 20);
    out.automaticReconnectDelaySeconds = clamped(automaticReconnectDelaySeconds, 1, 120);
    out.connectionOpenCount = std::max<std::int64_t>(connectionOpenCount, 0);
    out.tags = normalizedTags(tags);
    return out;
}

std::string SSHConnectionProfile::destination() const { return destinationOf(user, host); }

std::string SSHConnectionProfile::displayName() const
{
    auto n = trimmed(name);
    return n.empty() ? destination() : n;
}

Json SSHConnectionProfile::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "host", host, coding);
    put(j, "user", user, coding);
    put(j, "port", port, coding);
    put(j, "identityFiles", identityFiles, coding);
    put(j, "jumpHosts", jumpHosts, coding);
    put(j, "portForwards", portForwards, coding);
    put(j, "extraOptions", extraOptions, coding);
    put(j, "startupCommands", startupCommands, coding);
    put(j, "keepAliveEnabled", keepAliveEnabled, coding);
    put(j, "keepAliveIntervalSeconds", keepAliveIntervalSeconds, coding);
    put(j, "keepAliveCountMax", keepAliveCountMax, coding);
    put(j, "connectionReuseEnabled", connectionReuseEnabled, coding);
    put(j, "connectionReusePersistMinutes", connectionReusePersistMinutes, coding);
    put(j, "automaticReconnectEnabled", automaticReconnectEnabled, coding);
    put(j, "automaticReconnectAttempts", automaticReconnectAttempts, coding);
    put(j, "automaticReconnectDelaySeconds", automaticReconnectDelaySeconds, coding);
    put(j, "remoteShellIntegrationEnabled", remoteShellIntegrationEnabled, coding);
    put(j, "isFavorite", isFavorite, coding);
    put(j, "lastConnectedAt", lastConnectedAt, coding);
    put(j, "connectionOpenCount", connectionOpenCount, coding);
    put(j, "environment", environment, coding);
    put(j, "safetyPolicy", safetyPolicy, coding);
    put(j, "groupName", groupName, coding);
    put(j, "tags", tags, coding);
    return j;
}

SSHConnectionProfile SSHConnectionProfile::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHConnectionProfile p;
    p.id = member<Uuid>(j, "id", Uuid::random(), coding);
    p.name = member<std::string>(j, "name", "", coding);
    p.host = member<std::string>(j, "host", "", coding);
    p.user = member<std::string>(j, "user", "", coding);
    p.port = member<std::int64_t>(j, "port", 22, coding);
    p.identityFiles = member<std::vector<std::string>>(j, "identityFiles", {}, coding);
    p.jumpHosts = member<std::vector<SSHJumpHost>>(j, "jumpHosts", {}, coding);
    p.portForwards = member<std::vector<SSHPortForward>>(j, "portForwards", {}, coding);
    p.extraOptions = member<std::vector<std::string>>(j, "extraOptions", {}, coding);
    p.startupCommands = member<std::vector<std::string>>(j, "startupCommands", {}, coding);
    p.keepAliveEnabled = member<bool>(j, "keepAliveEnabled", true, coding);
    p.keepAliveIntervalSeconds = member<std::int64_t>(j, "keepAliveIntervalSeconds", 30, coding);
    p.keepAliveCountMax = member<std::int64_t>(j, "keepAliveCountMax", 6, coding);
    p.connectionReuseEnabled = member<bool>(j, "connectionReuseEnabled", true, coding);
    p.connectionReusePersistMinutes = member<std::int64_t>(j, "connectionReusePersistMinutes", 10, coding);
    p.automaticReconnectEnabled = member<bool>(j, "automaticReconnectEnabled", true, coding);
    p.automaticReconnectAttempts = member<std::int64_t>(j, "automaticReconnectAttempts", 3, coding);
    p.automaticReconnectDelaySeconds = member<std::int64_t>(j, "automaticReconnectDelaySeconds", 3, coding);
    p.remoteShellIntegrationEnabled = member<bool>(j, "remoteShellIntegrationEnabled", true, coding);
    p.isFavorite = member<bool>(j, "isFavorite", false, coding);
    p.lastConnectedAt = optional<Date>(j, "lastConnectedAt", coding);
    p.connectionOpenCount = member<std::int64_t>(j, "connectionOpenCount", 0, coding);
    p.environment = member<TerminalEnvironmentKind>(j, "environment", TerminalEnvironmentKind::development, coding);
    p.safetyPolicy = member<SSHSafetyConfirmationPolicy>(j, "safetyPolicy", defaultSafetyPolicy(p.environment), coding);
    p.groupName = member<std::string>(j, "groupName", "", coding);
    p.tags = member<std::vector<std::string>>(j, "tags", {}, coding);
    return p;
}

} // namespace corvane
