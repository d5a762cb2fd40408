#include "app/features/tunnel/SessionTunnelBundledHelper.h"

#include "app/features/tunnel/SessionTunnelRemoteHelper.h"
#include "app/features/tunnel/SessionTunnelScripts.h"
#include "common/Base64.h"
#include "common/Crypto.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvane {

namespace {

namespace fs = std::filesystem;

bool holdsHelpers(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder / SessionTunnelBundledHelper::resourceFolder, error);
}

std::optional<std::string> readFile(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || data.empty())
        return std::nullopt;
    return data;
}

std::optional<SessionTunnelBundledHelper::Artifact> firstArtifact(const SessionTunnelResources& resources,
                                                                  const std::string& name, bool compressed)
{
    if (!resources.folder)
        return std::nullopt;
    const fs::path folder(*resources.folder);
    for (const auto& path : {folder / SessionTunnelBundledHelper::resourceFolder / name, folder / name})
        if (auto data = readFile(path))
            return SessionTunnelBundledHelper::Artifact{.data = std::move(*data), .isGzipCompressed = compressed};
    return std::nullopt;
}

std::optional<std::string> inflated(std::string_view compressed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace

SessionTunnelResources SessionTunnelResources::application()
{
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? SessionTunnelResources{} : forProgram(self.string());
}

SessionTunnelResources SessionTunnelResources::forProgram(const std::string& program)
{
    const auto folder = fs::path(program).parent_path();
    if (holdsHelpers(folder))
        return {folder.string()};
    const auto installed = (folder / CORVANE_PRIVATE_PROGRAMS_FROM_BIN).lexically_normal();
    if (holdsHelpers(installed))
        return {installed.string()};
    return {folder.string()};
}

namespace SessionTunnelBundledHelper {

std::string helperFileName(SessionTunnelHelperPlatform platform)
{
    return "corvane-tunnel-" + std::string(toString(platform));
}

std::optional<Artifact> gzipArtifact(SessionTunnelHelperPlatform platform, const SessionTunnelResources& resources)
{
    return firstArtifact(resources, helperFileName(platform) + ".gz", true);
}

std::optional<Artifact> plainArtifact(SessionTunnelHelperPlatform platform, const SessionTunnelResources& resources)
{
    return firstArtifact(resources, helperFileName(platform), false);
}

std::optional<Artifact> artifact(SessionTunnelHelperPlatform platform, const SessionTunnelResources& resources)
{
    if (auto compressed = gzipArtifact(platform, resources))
        return compressed;
    return plainArtifact(platform, resources);
}

std::optional<std::string> programDigest(const Artifact& artifact)
{
    const auto hex = [](std::string_view program) {
        const auto hash = sha256(program);
        return toHex(hash.data(), hash.size());
    };
    if (!artifact.isGzipCompressed)
        return hex(artifact.data);
    const auto program = inflated(artifact.data);
    if (!program)
        return std::nullopt;
    return hex(*program);
}

std::string uploadBytes(std::string_view data) { return base64Encode(data); }

std::string loaderCommand(std::string_view host, std::int64_t port, std::string_view token, std::size_t uploadSize,
                          bool isGzipCompressed, std::string_view digest)
{
    using SessionTunnelRemoteHelper::shellQuoted;
    const std::string ready = R"({"v":1,"token":")" + std::string(token) + R"(","type":"loader_ready"})";
    return SessionTunnelRemoteHelper::command(
        SessionTunnelScripts::fill(SessionTunnelScripts::joinedLines(SessionTunnelScripts::helperLoader()),
                                   {{"TOKEN_WORD", std::string(token)},
                                    {"TOKEN", shellQuoted(token)},
                                    {"LOADER_READY", shellQuoted(ready)},
                                    {"SIZE", std::to_string(uploadSize)},
                                    {"UNPACK", isGzipCompressed ? "|gzip -dc" : ""},
                                    {"DIGEST", shellQuoted(digest)},
                                    {"HOST", shellQuoted(host)},
                                    {"PORT", shellQuoted(std::to_string(port))}}));
}

std::string loaderBytes(std::string_view host, std::int64_t port, std::string_view token, std::size_t uploadSize,
                        bool isGzipCompressed, std::string_view digest)
{
    return SessionTunnelRemoteHelper::commandBytes(
        loaderCommand(host, port, token, uploadSize, isGzipCompressed, digest));
}

} // namespace SessionTunnelBundledHelper

} // namespace corvane
