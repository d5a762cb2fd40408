/*
 * Exercises the update check from the feed text to the message box, against a small HTTP server on
 * the local machine instead of a real feed. Each network test starts a FeedServer, builds the feed
 * address from its base() and runs a controller against it. Client and server share one thread, so
 * the test has to keep processing events for either to make progress. The environment variable
 * that marks a test run is cleared for the fixture and set only where the idle behaviour is
 * wanted.
 */
#include "app/model/L10n.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "app/ui/update/AppcastParser.h"
#include "app/ui/update/OstrelUpdateCommands.h"
#include "app/ui/update/OstrelUpdateController.h"
#include "app/features/update/OstrelUpdateConfiguration.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdlib>

using namespace corvane;
using namespace corvane::ui;

namespace {

// Three items cover the cases that matter: versions as elements, a beta with the highest number,
// and an older item with its versions on the enclosure. A stable check has to choose 1.263.0,
// neither the highest version nor the last item.
const QByteArray appcast = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Corvane</title>
    <item>
      <title>Corvane 1.263.0</title>
      <link>https://example.org/releases/1.263.0</link>
      <sparkle:version>1263</sparkle:version>
      <sparkle:shortVersionString>1.263.0</sparkle:shortVersionString>
      <sparkle:releaseNotesLink>http://example.org/notes</sparkle:releaseNotesLink>
      <enclosure url="https://example.org/corvane.tar.gz" length="1" type="application/octet-stream"/>
    </item>
    <item>
      <title>Corvane 1.300.0 beta</title>
      <sparkle:channel>beta</sparkle:channel>
      <enclosure url="https://example.org/b.tar.gz" sparkle:version="1300" sparkle:shortVersionString="1.300.0"/>
    </item>
    <item>
      <title>Corvane 1.262.0</title>
      <enclosure url="https://example.org/a.tar.gz" sparkle:version="1262" sparkle:shortVersionString="1.262.0"/>
    </item>
  </channel>
</rss>)";

// A one-request-at-a-time HTTP server on 127.0.0.1 that answers every request with `status`
// and `body`, and remembers the request lines.
class FeedServer {
public:
    FeedServer()
    {
        // Port 0 lets the system pick a free port, which base() then reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so the text is gathered until the
                    // blank line that ends the headers. The buffer belongs to the server, not to
                    // the socket, hence one request at a time.
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    requests.push_back(QString::fromLatin1(request_.left(request_.indexOf("\r\n"))));
                    request_.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(status)
                                  + " X\r\nContent-Type: application/xml\r\n"
                                    "Content-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                    socket->write(body);
                    // The socket closes only after the written bytes have gone out, so the body is
                    // not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

    // Status and body are read when a request is answered, so a test can change them between two
    // checks.
    int status = 200;
    QByteArray body = appcast;
    std::vector<QString> requests;

private:
    QTcpServer server_;
    QByteArray request_;
};

// Runs a user's check and waits up to 20 seconds for its result; none means that nothing was
// reported. It replaces the controller's onResult. Without a feed the result is already there when
// checkForUpdates returns, and the loop is skipped.
std::optional<UpdateCheckResult> checkOnce(OstrelUpdateController& controller)
{
    std::optional<UpdateCheckResult> result;
    controller.onResult = [&](const UpdateCheckResult& r) { result = r; };
    controller.checkForUpdates();
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return result;
}

class UpdateController : public ::testing::Test {
protected:
    // The controller does nothing while the variable is set, so it is removed before each test,
    // whatever the surrounding environment holds.
    void SetUp() override
    {
        corvane::testing::offscreenApplication();
        ::unsetenv("XCTestConfigurationFilePath");
    }
};

} // namespace

TEST_F(UpdateController, parsesAppcastItemsAndDropsInsecureLinks)
{
    const auto items = parseAppcast(appcast);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].shortVersionString, "1.263.0");
    EXPECT_EQ((*items)[0].version, "1263");
    EXPECT_EQ((*items)[0].downloadPage, "https://example.org/releases/1.263.0");
    EXPECT_EQ((*items)[0].releaseNotesLink, "") << "an http link is not offered";
    EXPECT_EQ((*items)[1].channel, "beta");
    EXPECT_EQ((*items)[2].shortVersionString, "1.262.0");
    // Three different refusals: well-formed text that is not RSS, RSS with an unclosed item, and
    // no text at all. None of them may come back as an empty list, which would read as being up to
    // date.
    EXPECT_FALSE(parseAppcast("<html><body>not a feed</body></html>"));
    EXPECT_FALSE(parseAppcast("<rss><channel><item></channel>"));
    EXPECT_FALSE(parseAppcast(""));
}

TEST_F(UpdateController, fetchesTheFeedFromALocalServerAndReportsTheNewerVersion)
{
    FeedServer server;
    // The release candidate 1.262.0-rc2 is older than 1.263.0, so an update is due.
    OstrelUpdateController controller(OstrelUpdateConfiguration::feedURL(server.base()), "1.262.0-rc2");
    auto result = checkOnce(controller);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::updateAvailable);
    ASSERT_TRUE(result->update);
    EXPECT_EQ(result->update->shortVersionString, "1.263.0");
    EXPECT_TRUE(result->userInitiated);
    ASSERT_FALSE(server.requests.empty());
    // The controller adds nothing to the address: path and query come from the configuration,
    // which was given only the server's base.
    EXPECT_EQ(server.requests[0].toStdString(),
              "GET /api/v1/public/app-updates/appcast.xml?app_id=corvane&platform=linux&channel=stable HTTP/1.1");

    // The same feed with the newest stable version installed: the beta 1.300.0 must not be
    // offered.
    OstrelUpdateController current(OstrelUpdateConfiguration::feedURL(server.base()), "1.263.0");
    result = checkOnce(current);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::upToDate);
}

TEST_F(UpdateController, serverErrorsAndBadFeedsAreReportedAsFailures)
{
    FeedServer server;
    server.status = 500;
    OstrelUpdateController controller(OstrelUpdateConfiguration::feedURL(server.base()), "1.262.0");
    auto result = checkOnce(controller);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::failed);
    EXPECT_FALSE(result->error.empty());

    // The second check uses the same controller, so it also shows that a failure leaves it ready
    // for another request. This time the transfer succeeds and the parser refuses the text.
    server.status = 200;
    server.body = "<rss><channel><item>";
    result = checkOnce(controller);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::failed);
}

TEST_F(UpdateController, withoutAFeedACheckFailsAndUnderTestsNothingRuns)
{
    // A missing feed is reported to the user who asks, although the controller counts as disabled.
    OstrelUpdateController none(std::nullopt, "1.0");
    EXPECT_FALSE(none.isEnabled());
    const auto result = checkOnce(none);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::failed);
    EXPECT_EQ(result->error, L10n::string("update.error.no_feed"));
    EXPECT_TRUE(result->userInitiated);

    FeedServer server;
    ::setenv("XCTestConfigurationFilePath", "", 1);
    OstrelUpdateController underTests(OstrelUpdateConfiguration::feedURL(server.base()), "1.0");
    underTests.start();
    underTests.checkForUpdates();
    corvane::testing::drainEvents();
    // Under tests start() returns before it marks itself as started, so a later start outside
    // tests would still take effect.
    EXPECT_FALSE(underTests.hasStarted());
    EXPECT_TRUE(server.requests.empty());
    ::unsetenv("XCTestConfigurationFilePath");

    OstrelUpdateController twice(OstrelUpdateConfiguration::feedURL(server.base()), "1.0");
    twice.start();
    twice.start();
    EXPECT_TRUE(twice.hasStarted());
    // The controller owns the action, which goes with it at the end of the test.
    auto* action = makeCheckForUpdatesAction(twice, &twice);
    EXPECT_EQ(action->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_TRUE(action->shortcut().isEmpty());
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(UpdateController, everyCheckTheUserAsksForIsShownWithItsResult)
{
    FeedServer server;
    const auto feed = OstrelUpdateConfiguration::feedURL(server.base());
    struct Case {
        std::optional<std::string> feed;
        std::string version;
        int status;
        std::string title;
        std::string message;
    };
    // Each row gives a server answer and the exact title; the message need only begin with the
    // given text. For 503 the reason is formatted as empty, because its wording comes from Qt;
    // this relies on the reason standing last in the localized text.
    const std::vector<Case> cases{
        {feed, "1.262.0", 200, L10n::string("update.available.title"),
         L10n::format("update.available.message", {std::string("1.263.0"), std::string("1.262.0")})},
        {feed, "1.263.0", 200, L10n::string("update.up_to_date.title"),
         L10n::format("update.up_to_date.message", {std::string("1.263.0")})},
        {feed, "1.0", 503, L10n::string("update.check_failed.title"),
         L10n::format("update.error.network", {std::string()})}, // then the transfer's own reason
        {std::nullopt, "1.0", 200, L10n::string("update.check_failed.title"), L10n::string("update.error.no_feed")},
    };
    for (const auto& c : cases) {
        server.status = c.status;
        OstrelUpdateController controller(c.feed, c.version);
        showUpdateResults(controller);
        // The box runs modally: it is read and answered from inside its own loop.
        std::optional<std::pair<std::string, std::string>> shown;
        // The timer has to run before the action is triggered: once the box is open, control stays
        // in its modal loop until a button is clicked.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // `shown` stops a second box from overwriting what the first one said.
                if (!box || !box->isVisible() || shown)
                    continue;
                shown = {box->text().toStdString(), box->informativeText().toStdString()};
                // OK is found by its text, since the available-update box has a second button that
                // would open a browser.
                for (auto* button : box->buttons())
                    if (button->text() == QString::fromStdString(L10n::string("action.ok")))
                        button->click();
            }
        });
        answer.start(20);
        makeCheckForUpdatesAction(controller, &controller)->trigger();
        QElapsedTimer clock;
        clock.start();
        while (!shown && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A box that never appeared ends the test here, before its texts are read.
        ASSERT_TRUE(shown) << c.version << " " << c.status;
        EXPECT_EQ(shown->first, c.title);
        EXPECT_TRUE(shown->second.starts_with(c.message)) << shown->second;
    }
}
