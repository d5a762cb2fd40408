#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

class TerminalSession;

// The texts the tunnel views show.
namespace SessionTunnelTexts {

// The tab's title, " · ", then the user and the host of where its commands run.
[[nodiscard]] std::string currentSessionText(const TerminalSession& tab);
// "MM:SS", or "HH:MM:SS" from an hour on; whole seconds, nothing below 0.
[[nodiscard]] std::string uptimeText(double seconds);
// The target, an arrow and the local endpoint: "db.internal:5432 → 127.0.0.1:15432".
[[nodiscard]] std::string presetRouteText(std::string_view host, std::int64_t targetPort, std::int64_t localPort);
// A byte count in kilobytes, megabytes or gigabytes of 1024, with the fraction digits the unit
// needs (none for KB, one for MB, two for GB).
[[nodiscard]] std::string byteCountText(std::int64_t bytes);

} // namespace SessionTunnelTexts

} // namespace corvane
