#pragma once

#include <QObject>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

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
// Downloads older than a day are removed before each new file is written. The downloader
// lives until its completion has run (once, on the main thread); nobody needs to keep it.
class TerminalLinkImageDownloader final : public QObject {
public:
    static constexpr std::size_t maxImageBytes = 20'971'520;
    static constexpr int requestTimeoutMilliseconds = 15'000;
    static constexpr int resourceTimeoutMilliseconds = 60'000;
    static constexpr double pruneAgeSeconds = 86'400;
    static constexpr const char* folderName = "CorvaneLinkPreviews";

    using Result = std::variant<std::string, TerminalLinkImageDownloadError>; // the file's path, or why not
    using Completion = std::function<void(Result)>;

    // Starts the download at once.
    static void start(const QUrl& url, Completion completion);

    // The per-user folder of downloads: "CorvaneLinkPreviews" in $XDG_RUNTIME_DIR/corvane, else
    // in the cache folder of the application; made 0700 and checked to be the user's own.
    // Throws std::runtime_error when it cannot be made or is not private.
    [[nodiscard]] static std::string rootFolder();
    // The file name a download of `url` with a media type is saved under.
    [[nodiscard]] static std::string fileName(const QUrl& url, const std::optional<std::string>& mimeType);
    // Removes the entries of the root older than the prune age; failures are skipped.
    static void prune(const std::string& root, double nowSeconds);

private:
    TerminalLinkImageDownloader(const QUrl& url, Completion completion);
    void responseArrived();
    void dataArrived();
    void finished();
    void fail(TerminalLinkImageDownloadError error);
    [[nodiscard]] std::string save() const;

    QUrl url_;
    Completion completion_;
    QNetworkAccessManager* session_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* resourceTimer_ = nullptr;
    std::string receivedData_;
    std::optional<std::string> mimeType_;
    std::optional<TerminalLinkImageDownloadError> failure_;
    bool done_ = false;
};

} // namespace corvane
