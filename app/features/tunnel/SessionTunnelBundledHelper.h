#pragma once

#include "app/features/tunnel/SessionTunnelHelperPlatform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Where the application keeps its resources: the folder that holds "SessionTunnelHelpers".
struct SessionTunnelResources {
    std::optional<std::string> folder{};

    // The running program's: its own folder when the helper builds lie there (the build tree),
    // else the installation's folder of private programs.
    [[nodiscard]] static SessionTunnelResources application();
    // The same for a program at `program`.
    [[nodiscard]] static SessionTunnelResources forProgram(const std::string& program);
};

// The helper builds the application carries, and the loader that uploads one through the terminal.
namespace SessionTunnelBundledHelper {

inline constexpr std::string_view resourceFolder = "SessionTunnelHelpers";

// One build as read from the resources.
struct Artifact {
    std::string data{};
    bool isGzipCompressed = false;
    bool operator==(const Artifact&) const = default;
};

// "corvane-tunnel-" and the platform's raw text; the compressed form adds ".gz".
[[nodiscard]] std::string helperFileName(SessionTunnelHelperPlatform platform);
// The compressed build, in "SessionTunnelHelpers" or at the top of the resources, then the plain
// one in the same order; a file that cannot be read or is empty counts as missing.
[[nodiscard]] std::optional<Artifact> artifact(SessionTunnelHelperPlatform platform,
                                               const SessionTunnelResources& resources);
[[nodiscard]] std::optional<Artifact> gzipArtifact(SessionTunnelHelperPlatform platform,
                                                   const SessionTunnelResources& resources);
[[nodiscard]] std::optional<Artifact> plainArtifact(SessionTunnelHelperPlatform platform,
                                                    const SessionTunnelResources& resources);
// The SHA-256 in lower-case hex of the program the artifact holds (inflated when compressed);
// none when a compressed artifact does not inflate.
[[nodiscard]] std::optional<std::string> programDigest(const Artifact& artifact);

// The base64 text of the build, with nothing after it: exactly what the loader's head reads.
[[nodiscard]] std::string uploadBytes(std::string_view data);
// Reads `uploadSize` bytes of base64 from the raw terminal into a private temporary file,
// checks the program's SHA-256, runs it on the target and reports its exit status.
[[nodiscard]] std::string loaderCommand(std::string_view host, std::int64_t port, std::string_view token,
                                        std::size_t uploadSize, bool isGzipCompressed, std::string_view digest);
[[nodiscard]] std::string loaderBytes(std::string_view host, std::int64_t port, std::string_view token,
                                      std::size_t uploadSize, bool isGzipCompressed, std::string_view digest);

} // namespace SessionTunnelBundledHelper

} // namespace corvane
