#pragma once

// A notification server of the tests' own on the private session bus: it owns
// org.freedesktop.Notifications on a connection of its own, records every call and answers
// like a desktop's server; the tests click its notifications through its signals.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::testing {

struct NotifyCall {
    QString appName;
    uint replacesID = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint answeredID = 0;
};

class NotificationServer final : public QDBusVirtualObject {
public:
    // Connects a bus connection of its own under `name`; `start` takes the service's name.
    explicit NotificationServer(const QString& name = QStringLiteral("test-notification-server"))
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), name_(name)
    {}
    ~NotificationServer() override
    {
        stop();
        QDBusConnection::disconnectFromBus(name_);
    }

    bool start()
    {
        return bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
               && bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void stop()
    {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // A click on a notification, as the server tells its clients.
    void invoke(uint id, const QString& action = QStringLiteral("default")) { emitSignal(bus_, id, action); }
    void close(uint id)
    {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("NotificationClosed"));
        signal << id << uint(2);
        bus_.send(signal);
    }
    // The same signal sent by a peer that does not own the service's name.
    static void emitSignal(QDBusConnection& from, uint id, const QString& action)
    {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("ActionInvoked"));
        signal << id << action;
        from.send(signal);
    }

    std::vector<NotifyCall> calls;
    int serverInformationCalls = 0;
    int capabilitiesCalls = 0;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        const auto& args = message.arguments();
        if (message.member() == QStringLiteral("Notify") && args.size() == 8) {
            NotifyCall call{args[0].toString(),
                            args[1].toUInt(),
                            args[3].toString(),
                            args[4].toString(),
                            args[5].toStringList(),
                            qdbus_cast<QVariantMap>(args[6]),
                            0};
            call.answeredID = call.replacesID != 0 ? call.replacesID : ++nextID_;
            calls.push_back(call);
            reply = message.createReply(QVariantList{call.answeredID});
        } else if (message.member() == QStringLiteral("GetServerInformation")) {
            ++serverInformationCalls;
            reply = message.createReply(QVariantList{QStringLiteral("test-server"), QStringLiteral("corvane-tests"),
                                                     QStringLiteral("1.0"), QStringLiteral("1.2")});
        } else if (message.member() == QStringLiteral("GetCapabilities")) {
            ++capabilitiesCalls;
            reply = message.createReply(QVariantList{capabilities});
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
        }
        QDBusConnection(connection).send(reply);
        return true;
    }

private:
    QDBusConnection bus_;
    QString name_;
    uint nextID_ = 0;
};

// Runs the event loop until `condition` holds; false when it never did (within a long limit).
inline bool pumpUntil(const std::function<bool()>& condition, int limitMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace corvane::testing
