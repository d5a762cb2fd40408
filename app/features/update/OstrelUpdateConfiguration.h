#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Where the update feed is. The query names this product, its platform and channel.
namespace OstrelUpdateConfiguration {

inline constexpr std::string_view appID = "corvane";
inline constexpr std::string_view platform = "linux";
inline constexpr std::string_view channel = "stable";
inline constexpr std::string_view feedPath = "/api/v1/public/app-updates/appcast.xml";

// The server's base address given to the build; empty when none was.
[[nodiscard]] std::string_view configuredServer();

// The feed address on `server`: none when the server is empty or not a usable address. Only
// https is accepted, except plain http to this computer (127.0.0.1, ::1, localhost).
[[nodiscard]] std::optional<std::string> feedURL(std::string_view server);
[[nodiscard]] inline std::optional<std::string> feedURL() { return feedURL(configuredServer()); }

// True when the process environment has XCTestConfigurationFilePath, whatever its value.
[[nodiscard]] bool isRunningUnderTests();

} // namespace OstrelUpdateConfiguration

} // namespace corvane
