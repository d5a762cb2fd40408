/*
 * Asks polkit over the system bus whether this process may perform an action, without blocking for
 * the reply. checkAuthorization() registers the D-Bus types, builds the message and gives the
 * callback to a watcher, which turns an error reply into a PolkitCallFailure and passes the others
 * through readResult(). The id it returns is chosen here and travels with the message, so
 * cancelCheckAuthorization() can name the same check later.
 */
#include "app/platform/dbus/PolkitAuthority.h"

#include "common/Crypto.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <climits>
#include <cmath>

namespace {

// The subject of a check: (sa{sv}), a kind and its details.
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

using PolkitDetails = QMap<QString, QString>;

} // namespace

// Has to stand at global scope and ahead of the first use of the type in a QVariant, hence the
// break between the two unnamed namespaces.
Q_DECLARE_METATYPE(PolkitSubject)

namespace {

// The order of the fields makes the wire signature: a string, then a map of variants.
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitSubject& subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

// Subjects are only sent here, but qDBusRegisterMetaType() needs both operators to compile.
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitSubject& subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // The static's initialiser runs once, even with several threads. Without the registration
    // QtDBus could not marshal the two types.
    static const bool registered = [] {
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitDetails>();
        return true;
    }();
    (void)registered;
}

// The reply's (bba{ss}).
corvane::PolkitAnswer readResult(const QDBusMessage& reply)
{
    const auto arguments = reply.arguments();
    if (arguments.size() != 1 || !arguments[0].canConvert<QDBusArgument>())
        return corvane::PolkitCallFailure{"org.freedesktop.DBus.Error.InvalidSignature",
                                          "the authority's answer has another form"};
    // Being const selects the reading overload of beginStructure(); the other one opens a
    // structure for writing.
    const auto structure = arguments[0].value<QDBusArgument>();
    // Compared before anything is extracted, because the >> operators report no mismatch and a
    // malformed answer could pass for a plain refusal.
    if (structure.currentSignature() != QStringLiteral("(bba{ss})"))
        return corvane::PolkitCallFailure{"org.freedesktop.DBus.Error.InvalidSignature",
                                          "the authority's answer has another form"};
    corvane::PolkitAuthorization result;
    PolkitDetails details;
    structure.beginStructure();
    structure >> result.isAuthorized >> result.isChallenge >> details;
    structure.endStructure();
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        result.details.emplace(it.key().toStdString(), it.value().toStdString());
    return result;
}

} // namespace

namespace corvane::PolkitAuthority {

std::string checkAuthorization(const std::string& actionID, const std::map<std::string, std::string>& details,
                               bool allowUserInteraction, std::optional<double> callTimeout,
                               std::function<void(PolkitAnswer)> answer)
{
    registerTypes();
    const std::string cancellationID = "corvane-" + secureRandomHex(16);
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        const auto error = bus.lastError();
        answer(PolkitCallFailure{error.name().toStdString(), error.message().toStdString()});
        return cancellationID;
    }
    // The subject is this connection's unique bus name, of the form ":1.42", from which the
    // authority finds the process behind it.
    PolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), bus.baseService()}}};
    PolkitDetails passed;
    for (const auto& [key, value] : details)
        passed.insert(QString::fromStdString(key), QString::fromStdString(value));
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CheckAuthorization"));
    message << QVariant::fromValue(subject) << QString::fromStdString(actionID) << QVariant::fromValue(passed)
            << static_cast<uint>(allowUserInteraction ? 1 : 0) << QString::fromStdString(cancellationID);
    // Seconds become whole milliseconds, rounded up so that 0.0004 gives 1 and not 0; 2.5 gives
    // 2500. The cap keeps the cast within int, and INT_MAX is also what D-Bus takes as no timeout.
    const int timeout = callTimeout ? static_cast<int>(std::min(std::ceil(*callTimeout * 1000), double(INT_MAX)))
                                    : INT_MAX;
    // The watcher has no parent, so it must delete itself once the call has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [answer = std::move(answer)](QDBusPendingCallWatcher* call) {
            // Deferred, since the watcher is still emitting the signal and owns the connection
            // that holds this lambda.
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ErrorMessage)
                return answer(PolkitCallFailure{reply.errorName().toStdString(), reply.errorMessage().toStdString()});
            answer(readResult(reply));
        });
    return cancellationID;
}

void cancelCheckAuthorization(const std::string& cancellationID)
{
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CancelCheckAuthorization"));
    message << QString::fromStdString(cancellationID);
    // The reply to this message is dropped; the effect of a cancellation shows in the answer to
    // the check itself.
    bus.asyncCall(message);
}

} // namespace corvane::PolkitAuthority
