// The user-presence check against a stand-in for the polkit authority on a private system bus:
// it answers yes, no, a dismissed dialog, a challenge (no agent) or nothing at all, and, as the
// real authority does for a caller that is not root, refuses a check that passes details.
#include "app/features/shortcuts/TerminalPolkitAuthenticator.h"
#include "app/platform/dbus/PolkitAuthority.h"
#include "common/LoopMainQueue.h"
#include "common/tests/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

enum class Answer { yes, no, dismissed, challenge, nothing };

// Answers CheckAuthorization as told; a check left unanswered is answered with the
// authority's cancellation error when CancelCheckAuthorization names it.
class PolkitStandIn final : public QDBusVirtualObject {
public:
    Answer answer = Answer::yes;
    std::vector<std::string> actions;
    std::vector<uint> flags;
    std::vector<std::map<std::string, std::string>> details;
    std::vector<std::string> cancelled;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("CancelCheckAuthorization")) {
            const auto id = message.arguments().value(0).toString();
            cancelled.push_back(id.toStdString());
            if (pending_ && pendingID_ == id) {
                connection.send(pending_->createErrorReply(QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
                                                           QStringLiteral("cancelled")));
                pending_.reset();
            }
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("CheckAuthorization"))
            return false;
        const auto arguments = message.arguments();
        actions.push_back(arguments.value(1).toString().toStdString());
        std::map<std::string, std::string> given;
        const auto map = qdbus_cast<QMap<QString, QString>>(arguments.value(2).value<QDBusArgument>());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            given.emplace(it.key().toStdString(), it.value().toStdString());
        details.push_back(given);
        flags.push_back(arguments.value(3).toUInt());
        if (!given.empty()) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.PolicyKit1.Error.NotAuthorized"),
                QStringLiteral("Only trusted callers (e.g. uid 0 or an action owner) can use CheckAuthorization() "
                               "and pass details")));
            return true;
        }
        if (answer == Answer::nothing) {
            message.setDelayedReply(true);
            pending_ = message;
            pendingID_ = arguments.value(4).toString();
            return true;
        }
        QMap<QString, QString> resultDetails;
        if (answer == Answer::dismissed)
            resultDetails.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
        QDBusArgument result;
        result.beginStructure();
        result << (answer == Answer::yes) << (answer == Answer::challenge) << resultDetails;
        result.endStructure();
        auto reply = message.createReply();
        reply << QVariant::fromValue(result);
        connection.send(reply);
        return true;
    }

private:
    std::optional<QDBusMessage> pending_;
    QString pendingID_;
};

class PolkitCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bus_ = new testing::PrivateBus("system");
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
        static int argc = 1;
        static char name[] = "polkit-tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete app_;
        delete bus_;
    }
    void SetUp() override { ASSERT_FALSE(authenticator_.isInFlight()); }
    void TearDown() override
    {
        if (connection_) {
            connection_->unregisterObject(PolkitAuthority::path);
            connection_->unregisterService(PolkitAuthority::service);
            QDBusConnection::disconnectFromBus(QStringLiteral("polkit-standin"));
        }
    }

    // The stand-in takes the authority's name on the bus.
    void serve()
    {
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), QStringLiteral("polkit-standin")));
        ASSERT_TRUE(connection_->isConnected());
        ASSERT_TRUE(connection_->registerVirtualObject(PolkitAuthority::path, &standIn_));
        ASSERT_TRUE(connection_->registerService(PolkitAuthority::service));
    }

    // Turns both loops until `done` holds; the limit only keeps a broken build from hanging.
    bool pump(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 30'000) {
            main_.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    using Outcome = std::optional<std::optional<TerminalShortcutPlaybackError>>;
    std::shared_ptr<Outcome> ask(std::optional<double> timeout)
    {
        auto outcome = std::make_shared<Outcome>();
        authenticator_.authenticate("play “Deploy”", timeout, main_,
                                    [outcome](std::optional<TerminalShortcutPlaybackError> e) { *outcome = e; });
        EXPECT_FALSE(outcome->has_value()) << "answered before authenticate returned";
        return outcome;
    }

    static inline testing::PrivateBus* bus_ = nullptr;
    static inline QCoreApplication* app_ = nullptr;
    LoopMainQueue main_;
    TerminalPolkitAuthenticator authenticator_;
    PolkitStandIn standIn_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(PolkitCheck, EachAnswerOfTheAuthorityBecomesItsOutcome)
{
    serve();
    using E = TerminalShortcutPlaybackError;
    const struct {
        Answer answer;
        std::optional<E> expected;
    } cases[] = {
        {Answer::yes, std::nullopt},
        {Answer::no, E::authenticationFailed},
        {Answer::dismissed, E::authenticationCancelled},
        {Answer::challenge, E::authenticationUnavailable},
    };
    for (const auto& c : cases) {
        standIn_.answer = c.answer;
        const auto outcome = ask(std::nullopt);
        ASSERT_TRUE(pump([&] { return outcome->has_value(); }));
        EXPECT_EQ(**outcome, c.expected) << static_cast<int>(c.answer);
        EXPECT_FALSE(authenticator_.isInFlight());
    }
    ASSERT_EQ(standIn_.actions.size(), 4u);
    EXPECT_EQ(standIn_.actions[0], TerminalPolkitAuthenticator::actionID);
    EXPECT_EQ(standIn_.flags[0], 1u) << "user interaction allowed";
    EXPECT_TRUE(standIn_.details[0].empty()) << "the authority takes details only from root";
}

TEST_F(PolkitCheck, NoAnswerTimesOutWithdrawsTheCheckAndRefusesASecondMeanwhile)
{
    serve();
    standIn_.answer = Answer::nothing;
    const auto first = ask(0.5);
    const auto second = ask(std::nullopt);
    ASSERT_TRUE(pump([&] { return second->has_value(); }));
    EXPECT_EQ(**second, TerminalShortcutPlaybackError::authenticationBusy);
    EXPECT_FALSE(first->has_value()) << "the first one is not disturbed";
    ASSERT_TRUE(pump([&] { return first->has_value(); }));
    EXPECT_EQ(**first, TerminalShortcutPlaybackError::authenticationTimedOut);
    EXPECT_FALSE(authenticator_.isInFlight());
    ASSERT_TRUE(pump([&] { return !standIn_.cancelled.empty(); }));
    EXPECT_EQ(standIn_.actions.size(), 1u);
    // The next confirmation can start.
    standIn_.answer = Answer::yes;
    const auto third = ask(45);
    ASSERT_TRUE(pump([&] { return third->has_value(); }));
    EXPECT_EQ(**third, std::nullopt);
}

TEST_F(PolkitCheck, WithoutAnAuthorityOnTheBusItFailsClosed)
{
    const auto outcome = ask(std::nullopt);
    ASSERT_TRUE(pump([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, TerminalShortcutPlaybackError::authenticationUnavailable);
    EXPECT_FALSE(authenticator_.isInFlight());
}

} // namespace
} // namespace corvane
