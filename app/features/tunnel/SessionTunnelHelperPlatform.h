#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <optional>
#include <string_view>

namespace corvane {

// The remote platforms the helper program is built for.
enum class SessionTunnelHelperPlatform { linuxAMD64, linuxARM64, darwinAMD64, darwinARM64 };

template <>
struct EnumTable<SessionTunnelHelperPlatform> {
    using E = SessionTunnelHelperPlatform;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::linuxAMD64, "linux-amd64"},
        {E::linuxARM64, "linux-arm64"},
        {E::darwinAMD64, "darwin-amd64"},
        {E::darwinARM64, "darwin-arm64"},
    }};
};

// The platform of a system and machine name as uname prints them (trimmed, any letter case);
// none for every other pair, the probe's "unknown" included.
[[nodiscard]] std::optional<SessionTunnelHelperPlatform> sessionTunnelHelperPlatform(std::string_view system,
                                                                                     std::string_view machine);
// The data of a "platform" frame: the system and machine names joined by "|" (further parts
// ignored); none with fewer than two parts.
[[nodiscard]] std::optional<SessionTunnelHelperPlatform> parseSessionTunnelHelperPlatform(std::string_view data);

} // namespace corvane
