// The freedesktop notification road on a private session bus (the test runs inside
// dbus-run-session) against a server of the test's own.

#include "app/platform/notifications/FreedesktopNotificationCenter.h"
#include "app/platform/notifications/tests/NotificationServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Status = DesktopNotificationCenter::AuthorizationStatus;

// Gives each test the Qt application its D-Bus replies and signals are delivered through, a way to
// read the status as a plain value, and a ready request. Servers and centers are made by the tests
// themselves, since the order in which they appear is part of what is checked.
class FreedesktopNotifications : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, because QCoreApplication keeps references to `argc` and `argv` for its whole
        // life; the application is made once and kept until the program ends.
        static int argc = 1;
        static char name[] = "notifications-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // A fatal failure in SetUp() makes the test framework skip the test's body, so without a bus
    // there is one clear message instead of a row of timeouts.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus"; }

    std::optional<Status> status(FreedesktopNotificationCenter& center)
    {
        // Filled by the callback while the loop runs. If no answer came it stays empty, which
        // equals no status, so the caller's comparison fails too.
        std::optional<Status> answer;
        center.readAuthorizationStatus([&](Status s) { answer = s; });
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        return answer;
    }

    // Each call draws new ids, so two requests with the same identifier still differ in their tab
    // and attention item. The version is fixed at 4, which the click test expects back.
    static DesktopNotificationCenter::Request request(std::string identifier)
    {
        return {.identifier = std::move(identifier),
                .title = "Command Failed",
                .body = "tab: failed after 3.0s.",
                .tabID = Uuid::random(),
                .attentionID = Uuid::random(),
                .attentionVersion = 4};
    }
};

TEST_F(FreedesktopNotifications, notificationsAreAllowedExactlyWhileAServerAnswers)
{
    // One center is kept through all three readings: each asks the bus afresh, so it has to notice
    // the server coming and going.
    FreedesktopNotificationCenter center("Corvane", "Show Tab");
    EXPECT_EQ(status(center), Status::notDetermined);
    NotificationServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(status(center), Status::authorized);
    server.stop();
    EXPECT_EQ(status(center), Status::notDetermined);
}

TEST_F(FreedesktopNotifications, aNotificationCarriesItsTextsAnOpenActionAndASoundAndAnIdentifierReplacesItsLast)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotificationCenter center("Corvane", "Show Tab");
    int clicks = 0;
    center.setResponseHandler([&](const auto&, const auto&, const auto&, std::function<void()> done) {
        ++clicks;
        done();
    });
    center.add(request("agent-1"));
    ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 1; }));
    const auto first = server.calls[0];
    EXPECT_EQ(first.appName, "Corvane");
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.summary, "Command Failed");
    EXPECT_EQ(first.body, "tab: failed after 3.0s.");
    EXPECT_EQ(first.actions, (QStringList{"default", "Show Tab"}));
    EXPECT_EQ(first.hints.value("sound-name").toString(), "message-new-instant");
    // A click sent after the answer comes back after it: the answer is known then.
    server.invoke(first.answeredID);
    ASSERT_TRUE(pumpUntil([&] { return clicks == 1; }));

    // "agent-1" is on record by now and carries the id of its first answer, while "agent-2" is new
    // and carries 0. Without the wait for the click, the first id might not be stored yet and the
    // repeat would go out as new.
    center.add(request("agent-1"));
    center.add(request("agent-2"));
    ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 3; }));
    EXPECT_EQ(server.calls[1].replacesID, first.answeredID);
    EXPECT_EQ(server.calls[2].replacesID, 0u);
}

// Tab titles and commands come from the programs in a tab: a server that reads markup gets
// them as text, one that does not gets them as they are.
TEST_F(FreedesktopNotifications, aBodyStaysTextOnAServerThatReadsMarkup)
{
    // Has all three characters that are escaped, and quotes, which are passed on unchanged in both
    // cases.
    const std::string body = R"(a <a href="file:///etc">x</a> & <img src="/tmp/p.png"/>)";
    const struct {
        bool markup;
        QString sent;
    } cases[] = {
        {true, R"(a &lt;a href="file:///etc"&gt;x&lt;/a&gt; &amp; &lt;img src="/tmp/p.png"/&gt;)"},
        {false, QString::fromStdString(body)},
    };
    // Each case needs a center of its own, as a center keeps the first capabilities answer it
    // gets.
    for (const auto& c : cases) {
        NotificationServer server;
        if (c.markup)
            server.capabilities << QStringLiteral("body-markup");
        ASSERT_TRUE(server.start());
        FreedesktopNotificationCenter center("Corvane", "Show Tab");
        auto posted = request("terminal-markup");
        posted.body = body;
        center.add(posted);
        // Added before the loop has run, so the center cannot have heard the capabilities yet:
        // both requests ask for them, and both bodies must still come out right.
        center.add(posted);
        ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 2; }));
        EXPECT_EQ(server.calls[0].body, c.sent) << c.markup;
        EXPECT_EQ(server.calls[1].body, c.sent) << c.markup;
        // Taken after the two early requests, which may each have asked, so only a lower bound is
        // checked. The third request must then leave the number as it is, also in the second case,
        // where the known answer is "no markup".
        const int asked = server.capabilitiesCalls;
        EXPECT_GE(asked, 1);
        center.add(posted);
        ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 3; }));
        EXPECT_EQ(server.calls[2].body, c.sent) << c.markup;
        EXPECT_EQ(server.capabilitiesCalls, asked) << "not asked again once known";
    }
}

TEST_F(FreedesktopNotifications, aClickOnlyOnOneOfOursFromTheServerComesBackWithItsValues)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotificationCenter center("Corvane", "Show Tab");
    struct Click {
        std::optional<std::string> tab, item;
        std::optional<std::int64_t> version;
    };
    std::vector<Click> clicks;
    center.setResponseHandler([&](const auto& tab, const auto& item, const auto& version, std::function<void()> done) {
        clicks.push_back({tab, item, version});
        done();
    });
    const auto posted = request("terminal-x");
    // Its click is sent last and serves as an end mark: once it is in, the signals the server sent
    // before it have been handled.
    const auto marker = request("marker");
    center.add(posted);
    center.add(marker);
    ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 2; }));
    const uint id = server.calls[0].answeredID;
    const uint markerID = server.calls[1].answeredID;

    // A peer that does not own the service's name cannot click for it; its signal has reached
    // the bus before its answer to a call of its own does.
    auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    // Carries the real id and action, so the sender is all that sets it apart from a true click.
    NotificationServer::emitSignal(other, id, "default");
    (void)other.interface()->isServiceRegistered("org.freedesktop.Notifications");
    // Nor is an unknown id a click. The server's signals come in the order it sent them.
    server.invoke(id + 100);
    // The one click that should count; after it the list must hold exactly one entry, with the
    // values of `posted`.
    server.invoke(id);
    ASSERT_TRUE(pumpUntil([&] { return !clicks.empty(); }));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].tab, posted.tabID.toString());
    EXPECT_EQ(clicks[0].item, posted.attentionID.toString());
    EXPECT_EQ(clicks[0].version, 4);

    // Once the server closed it, the notification is forgotten.
    server.close(id);
    // Same id as the click that counted above, but sent after the close, when the center no longer
    // has an entry for it.
    server.invoke(id);
    server.invoke(markerID);
    ASSERT_TRUE(pumpUntil([&] { return clicks.size() >= 2; }));
    // Two in all: the click on `posted` before its close and the one on the marker. A wrongly
    // accepted click that arrived late, after the first count, would show up here as well.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].tab, marker.tabID.toString());
    // Qt keeps a named connection in its own list until it is removed by that name; letting the
    // variable go out of scope is not enough.
    QDBusConnection::disconnectFromBus("impostor");
}

TEST_F(FreedesktopNotifications, theSettingsOpenThroughTheFirstProgramFound)
{
    FreedesktopNotificationCenter center("Corvane", "Show Tab");
    // With a single program that is not on the search path, nothing is started and the result is
    // false.
    center.settingsCommands = {{"corvane-no-such-settings-program"}};
    EXPECT_FALSE(center.openNotificationSettings());
    // The missing program is passed over and the next one tried. `true` ignores its arguments and
    // exits at once, so the test opens no settings window.
    center.settingsCommands = {{"corvane-no-such-settings-program"}, {"true", "notifications"}};
    EXPECT_TRUE(center.openNotificationSettings());
}

} // namespace
