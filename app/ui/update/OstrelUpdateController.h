#pragma once

#include "app/features/update/UpdateVersion.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace corvane::ui {

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Status { upToDate, updateAvailable, failed };
    Status status = Status::failed;
    std::optional<AppcastItem> update{};
    std::string currentVersion;
    std::string error; // localized, for failed
    bool userInitiated = false;
};

// Checks the update feed: fetches it over HTTP, reads the appcast and compares its versions
// with this build's. It reports and never downloads or runs anything. Without a feed address
// a check reports that as its failure; under tests it stays idle. Main thread only.
class OstrelUpdateController : public QObject {
public:
    static constexpr int maximumFeedBytes = 2 * 1024 * 1024;
    static constexpr int timeoutMilliseconds = 30000;
    static constexpr int automaticCheckHours = 24;

    // `feedURL` none: no automatic checks, and a check the user asks for fails. `currentVersion`
    // is this build's version text.
    explicit OstrelUpdateController(std::optional<std::string> feedURL, std::string currentVersion,
                                    QObject* parent = nullptr);
    ~OstrelUpdateController() override;

    // The process-wide controller over the configured feed and this build's version; it shows
    // its results in message boxes.
    [[nodiscard]] static OstrelUpdateController& shared();

    // A feed to check and not under tests.
    [[nodiscard]] bool isEnabled() const;
    [[nodiscard]] bool hasStarted() const { return hasStarted_; }
    [[nodiscard]] const std::optional<std::string>& feedURL() const { return feedURL_; }

    // Starts the automatic checks once (one now, then every day).
    void start();
    // A check the user asked for; its result is always reported.
    void checkForUpdates();

    // Called with every finished check.
    std::function<void(const UpdateCheckResult&)> onResult{};

private:
    void check(bool userInitiated);
    void report(const UpdateCheckResult& result);
    void finish(QNetworkReply* reply, bool userInitiated);

    std::optional<std::string> feedURL_;
    std::string currentVersion_;
    QNetworkAccessManager* network_ = nullptr;
    QTimer* timer_ = nullptr;
    bool hasStarted_ = false;
    QNetworkReply* inFlight_ = nullptr;
};

} // namespace corvane::ui
