/*
 * Runs one update check at a time and hands its outcome to onResult. A timer or the user enters
 * through check(), which sends the request; the reply's finished signal leads to finish(), which
 * turns the transfer into a result and passes it to report(). Whether the user asked is stored on
 * the reply itself, so it can still change while the transfer runs.
 */
#include "app/ui/update/OstrelUpdateController.h"

#include "app/features/update/OstrelUpdateConfiguration.h"
#include "app/model/L10n.h"
#include "app/ui/update/AppcastParser.h"
#include "app/ui/update/OstrelUpdateCommands.h"
#include "common/Log.h"
#include "runtime-core/protocol/AppVersion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace corvane::ui {

OstrelUpdateController::OstrelUpdateController(std::optional<std::string> feedURL, std::string currentVersion,
                                               QObject* parent)
    : QObject(parent), feedURL_(std::move(feedURL)), currentVersion_(std::move(currentVersion))
{}

OstrelUpdateController::~OstrelUpdateController() = default;

OstrelUpdateController& OstrelUpdateController::shared()
{
    // Built on first use and kept for the life of the process; its results are wired to the
    // message boxes before a caller can start a check.
    static auto* controller = [] {
        auto* made = new OstrelUpdateController(OstrelUpdateConfiguration::feedURL(), std::string(AppVersion::value));
        showUpdateResults(*made);
        return made;
    }();
    return *controller;
}

bool OstrelUpdateController::isEnabled() const { return feedURL_ && !OstrelUpdateConfiguration::isRunningUnderTests(); }

void OstrelUpdateController::start()
{
    if (hasStarted_ || OstrelUpdateConfiguration::isRunningUnderTests())
        return;
    hasStarted_ = true;
    // Without a feed there is nothing to check on a schedule; a check the user asks for still
    // reports that.
    if (!feedURL_)
        return;
    timer_ = new QTimer(this);
    // 24 hours give 86,400,000 milliseconds, which fits the int that the interval takes.
    timer_->setInterval(automaticCheckHours * 60 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, [this] { check(false); });
    timer_->start();
    // The first check waits for the event loop, so start() itself never sends a request.
    QTimer::singleShot(0, this, [this] { check(false); });
}

void OstrelUpdateController::checkForUpdates()
{
    if (OstrelUpdateConfiguration::isRunningUnderTests())
        return;
    // A first start queues an automatic check, but the user's check below is sent first; if that
    // is still in flight when the queued one runs, the queued one returns without a second
    // request.
    if (!hasStarted_)
        start();
    if (!feedURL_) {
        systemLog("Corvane could not check for updates: this build has no update feed");
        report({.status = UpdateCheckResult::Status::failed,
                .currentVersion = currentVersion_,
                .error = L10n::string("update.error.no_feed"),
                .userInitiated = true});
        return;
    }
    check(true);
}

void OstrelUpdateController::report(const UpdateCheckResult& result)
{
    if (onResult)
        onResult(result);
}

void OstrelUpdateController::check(bool userInitiated)
{
    if (inFlight_) {
        // One check at a time; a user's request takes over the automatic one's report.
        if (userInitiated)
            inFlight_->setProperty("userInitiated", true);
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(QString::fromStdString(*feedURL_))};
    request.setTransferTimeout(timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvane/%1").arg(currentVersion_.c_str()));
    auto* reply = network_->get(request);
    reply->setProperty("userInitiated", userInitiated);
    inFlight_ = reply;
    // Aborting makes the reply finish with an error, so an oversized feed ends as a reported
    // failure like a broken transfer.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            reply->abort();
    });
    // The property is read at the end, not captured here, so a request made by the user meanwhile
    // counts.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply] { finish(reply, reply->property("userInitiated").toBool()); });
}

void OstrelUpdateController::finish(QNetworkReply* reply, bool userInitiated)
{
    // Cleared before report(), so a handler may start the next check straight away.
    inFlight_ = nullptr;
    // This runs inside the reply's own signal, so the reply may only be deleted later.
    reply->deleteLater();
    UpdateCheckResult result;
    result.currentVersion = currentVersion_;
    result.userInitiated = userInitiated;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 200 alone is accepted: a 204 is no transfer error for Qt, yet it fails here as "HTTP
    // 204".
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        const auto reason = reply->error() != QNetworkReply::NoError ? reply->errorString().toStdString()
                                                                     : "HTTP " + std::to_string(status);
        result.error = L10n::format("update.error.network", {reason});
        systemLog("Corvane could not check for updates: " + reason);
    } else {
        const auto body = reply->readAll();
        // The limit is applied again to the whole body; exactly 2,097,152 bytes still pass. The
        // result starts out as failed, so the error branches only add their text.
        const auto items = body.size() <= maximumFeedBytes ? parseAppcast(body) : std::nullopt;
        if (!items) {
            result.error = L10n::string("update.error.feed");
            systemLog("Corvane could not read the update feed");
        } else {
            result.update = newestUpdate(*items, currentVersion_);
            result.status = result.update ? UpdateCheckResult::Status::updateAvailable
                                          : UpdateCheckResult::Status::upToDate;
        }
    }
    report(result);
}

} // namespace corvane::ui
