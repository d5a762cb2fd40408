#pragma once

#include "app/platform/http/Url.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// Why a linked image was not downloaded.
struct TerminalLinkImageDownloadError {
    enum class Kind { badStatus, notAnImage, transport, tooLarge };
    Kind kind = Kind::transport;
    int status = 0;                        // badStatus
    std::optional<std::string> mimeType{}; // notAnImage
    std::string message{};                 // transport
    [[nodiscard]] std::string description() const;
    friend bool operator==(const TerminalLinkImageDownloadError&, const TerminalLinkImageDownloadError&) = default;
};

// One download of a linked web image into a private folder of its own: one request, checked
// while it runs (status, media type, size), the body kept in memory and written at the end.
// Downloads older than a day are removed before each new file is written. The download goes
// through the process's HTTP client and lives until its completion has run (once, on the main
// thread, never from inside start); nobody needs to keep it.
class TerminalLinkImageDownloader final {
public:
    static constexpr std::size_t maxImageBytes = 20'971'520;
    static constexpr int requestTimeoutMilliseconds = 15'000;
    static constexpr int resourceTimeoutMilliseconds = 60'000;
    static constexpr double pruneAgeSeconds = 86'400;
    static constexpr const char* folderName = "CorvaneLinkPreviews";

    using Result = std::variant<std::string, TerminalLinkImageDownloadError>; // the file's path, or why not
    using Completion = std::function<void(Result)>;

    // Starts the download at once.
    static void start(const Url& url, Completion completion);

    // The per-user folder of downloads: "CorvaneLinkPreviews" in $XDG_RUNTIME_DIR/corvane, else
    // in the cache folder of the application; made 0700 and checked to be the user's own.
    // Throws std::runtime_error when it cannot be made or is not private.
    [[nodiscard]] static std::string rootFolder();
    // The file name a download of `url` with a media type is saved under.
    [[nodiscard]] static std::string fileName(const Url& url, const std::optional<std::string>& mimeType);
    // Removes the entries of the root older than the prune age; failures are skipped.
    static void prune(const std::string& root, double nowSeconds);

    // Saves a finished download into a folder of its own below the root; its path.
    [[nodiscard]] static std::string save(const Url& url, const std::optional<std::string>& mimeType,
                                          const std::string& bytes);
};

} // namespace corvane
