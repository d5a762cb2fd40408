#pragma once

// A stand-in for the polkit authority on a private system bus, for the tests of what asks it:
// it answers yes, no, a dismissed dialog, a challenge (no agent) or nothing at all, and, as the
// real authority does for a caller that is not root, refuses a check that passes details. A
// check left unanswered is answered with the authority's cancellation error when
// CancelCheckAuthorization names it. The Qt event loop it runs on is made once per program.
#include "app/platform/dbus/PolkitAuthority.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

enum class PolkitAnswer { yes, no, dismissed, challenge, nothing };

class PolkitStandIn {
public:
    PolkitAnswer answer = PolkitAnswer::yes;
    std::vector<std::string> actions;
    std::vector<unsigned> flags;
    std::vector<std::map<std::string, std::string>> details;
    std::vector<std::string> cancelled;

    PolkitStandIn() { ensureLoop(); }
    ~PolkitStandIn()
    {
        if (connection_) {
            connection_->unregisterObject(PolkitAuthority::path);
            connection_->unregisterService(PolkitAuthority::service);
            QDBusConnection::disconnectFromBus(QStringLiteral("polkit-standin"));
        }
    }
    PolkitStandIn(const PolkitStandIn&) = delete;
    PolkitStandIn& operator=(const PolkitStandIn&) = delete;

    // Takes the authority's name on the bus at `address`.
    [[nodiscard]] bool serve(const std::string& address)
    {
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("polkit-standin")));
        return connection_->isConnected() && connection_->registerVirtualObject(PolkitAuthority::path, &object_)
               && connection_->registerService(PolkitAuthority::service);
    }

    // One turn of the Qt event loop, waiting up to 10 ms for work.
    static void turnLoop() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

    static void ensureLoop()
    {
        static int argc = 1;
        static char name[] = "polkit-tests";
        static char* argv[] = {name, nullptr};
        static auto* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                        : new QCoreApplication(argc, argv);
        (void)app;
    }

private:
    class Object final : public QDBusVirtualObject {
    public:
        explicit Object(PolkitStandIn& owner) : owner_(owner) {}
        QString introspect(const QString&) const override { return {}; }

        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() == QLatin1String("CancelCheckAuthorization")) {
                const auto id = message.arguments().value(0).toString();
                owner_.cancelled.push_back(id.toStdString());
                if (pending_ && pendingID_ == id) {
                    connection.send(pending_->createErrorReply(
                        QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"), QStringLiteral("cancelled")));
                    pending_.reset();
                }
                connection.send(message.createReply());
                return true;
            }
            if (message.member() != QLatin1String("CheckAuthorization"))
                return false;
            const auto arguments = message.arguments();
            owner_.actions.push_back(arguments.value(1).toString().toStdString());
            std::map<std::string, std::string> given;
            const auto map = qdbus_cast<QMap<QString, QString>>(arguments.value(2).value<QDBusArgument>());
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                given.emplace(it.key().toStdString(), it.value().toStdString());
            owner_.details.push_back(given);
            owner_.flags.push_back(arguments.value(3).toUInt());
            if (!given.empty()) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.PolicyKit1.Error.NotAuthorized"),
                    QStringLiteral("Only trusted callers (e.g. uid 0 or an action owner) can use CheckAuthorization() "
                                   "and pass details")));
                return true;
            }
            if (owner_.answer == PolkitAnswer::nothing) {
                message.setDelayedReply(true);
                pending_ = message;
                pendingID_ = arguments.value(4).toString();
                return true;
            }
            QMap<QString, QString> resultDetails;
            if (owner_.answer == PolkitAnswer::dismissed)
                resultDetails.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
            QDBusArgument result;
            result.beginStructure();
            result << (owner_.answer == PolkitAnswer::yes) << (owner_.answer == PolkitAnswer::challenge)
                   << resultDetails;
            result.endStructure();
            auto reply = message.createReply();
            reply << QVariant::fromValue(result);
            connection.send(reply);
            return true;
        }

    private:
        PolkitStandIn& owner_;
        std::optional<QDBusMessage> pending_;
        QString pendingID_;
    };

    Object object_{*this};
    std::unique_ptr<QDBusConnection> connection_;
};

} // namespace corvane::testing
