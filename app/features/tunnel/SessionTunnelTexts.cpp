#include "app/features/tunnel/SessionTunnelTexts.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/text/UnicodeText.h"

#include <cmath>
#include <cstdio>

namespace corvane::SessionTunnelTexts {

std::string currentSessionText(const TerminalSession& tab)
{
    const auto& context = tab.executionContext();
    const auto user = context.normalizedUser().value_or(L10n::string("session_tunnel.unknown_user"));
    std::string host(context.host ? text::trimmed(*context.host) : std::string_view());
    if (host.empty())
        host = context.displayTargetName();
    return tab.displayTitle() + " \u00b7 " + user + "@" + host;
}

std::string uptimeText(double seconds)
{
    const auto n = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
    const long long s = n < 1 ? 0 : n;
    char text[48];
    if (n >= 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", (s % 3600) / 60, s % 60);
    return text;
}

std::string presetRouteText(std::string_view host, std::int64_t targetPort, std::int64_t localPort)
{
    return L10n::format("session_tunnel.preset_route", {std::string(host), targetPort, localPort});
}

std::string byteCountText(std::int64_t bytes)
{
    const double value = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    char text[48];
    if (value < 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.0f KB", std::ceil(value / 1024.0));
    else if (value < 1024.0 * 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MB", value / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.2f GB", value / (1024.0 * 1024.0 * 1024.0));
    return text;
}

} // namespace corvane::SessionTunnelTexts
