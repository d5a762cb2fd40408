/*
 * Posts notifications over D-Bus with calls that do not block, and turns the server's signals back
 * into clicks. add() first learns whether the server reads markup, then notify() sends the text
 * and, once the reply brings the server's id, records the notification in two maps: one from that
 * id to the posted values, one from the caller's identifier to the id. The maps change together. A
 * click is looked up by id and passed to the response handler, a close removes both entries, and
 * signals with an id not on record are dropped.
 */
#include "app/platform/notifications/FreedesktopNotificationCenter.h"

#include "app/platform/notifications/FreedesktopNotificationSignals.h"

#include "common/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

namespace corvane {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QDBusMessage method(const char* name)
{
    return QDBusMessage::createMethodCall(FreedesktopNotificationCenter::service,
                                          FreedesktopNotificationCenter::objectPath,
                                          FreedesktopNotificationCenter::interface, QString::fromLatin1(name));
}

// Runs `done` with the reply once it came (on this thread).
void whenAnswered(QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                  std::function<void(const QDBusMessage&)> done)
{
    // `context` is both parent and receiver: when it is destroyed the watcher goes too, and
    // `done`, which may hold a pointer to it, is not run. An error also counts as a reply, so each
    // `done` has to look at the message type.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* call) {
                         done(call->reply());
                         call->deleteLater();
                     });
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(std::string appName, std::string actionLabel,
                                                             QDBusConnection bus, QObject* parent)
    : QObject(parent), appName_(std::move(appName)), actionLabel_(std::move(actionLabel)), bus_(std::move(bus)),
      signals_(new FreedesktopNotificationSignals(this))
{
    // The action key and, below, the close reason are dropped: the id alone decides what happens.
    signals_->onActionInvoked = [this](uint id, const QString&) { actionInvoked(id); };
    signals_->onNotificationClosed = [this](uint id, uint) { notificationClosed(id); };
    // Only the owner of the service's name is heard.
    bus_.connect(service, objectPath, interface, QStringLiteral("ActionInvoked"), signals_,
                 SLOT(actionInvoked(uint, QString)));
    // SLOT() is matched as text at run time, so a renamed or retyped slot still compiles but is no
    // longer connected.
    bus_.connect(service, objectPath, interface, QStringLiteral("NotificationClosed"), signals_,
                 SLOT(notificationClosed(uint, uint)));
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::readAuthorizationStatus(std::function<void(AuthorizationStatus)> answer)
{
    // Here the answer is given before the method returns; with a bus it comes later, from the
    // event loop.
    if (!bus_.isConnected()) {
        answer(AuthorizationStatus::unknown);
        return;
    }
    // A server that answers shows what it is sent; the bus starts one that is only installed.
    whenAnswered(bus_, method("GetServerInformation"), this, [answer = std::move(answer)](const QDBusMessage& reply) {
        // An error reply, such as the bus finding no owner for the service's name, ends up as
        // notDetermined.
        answer(reply.type() == QDBusMessage::ReplyMessage ? AuthorizationStatus::authorized
                                                          : AuthorizationStatus::notDetermined);
    });
}

void FreedesktopNotificationCenter::requestAuthorization(std::function<void()> done)
{
    // Nothing to grant on this bus: the caller reads the status again.
    done();
}

// A server with body markup reads tags and entities in the body; tab titles and commands
// come from programs in the tab, so their text is escaped to stay text.
QString FreedesktopNotificationCenter::bodyText(const std::string& body, bool markup)
{
    // The ampersand has to be replaced first. Otherwise "<" would become "&lt;" and then
    // "&amp;lt;", which the reader would see as "&lt;".
    QString text = qs(body);
    if (markup)
        text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

void FreedesktopNotificationCenter::add(const Request& request)
{
    // Asks whether the answer is known, not what it is: a known false goes straight on as well.
    if (bodyMarkup_) {
        notify(request);
        return;
    }
    // The server's capabilities are asked once; calls and answers keep their order on the bus.
    whenAnswered(bus_, method("GetCapabilities"), this, [this, request](const QDBusMessage& reply) {
        // Several requests may be waiting for their own answer here; the first usable one settles
        // the value and later ones leave it alone. After a failed call it stays unknown, the
        // notification goes out all the same, and the next add() asks again.
        if (!bodyMarkup_ && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            bodyMarkup_ = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
        notify(request);
    });
}

void FreedesktopNotificationCenter::notify(const Request& request)
{
    // 0 stands for a new notification; a known identifier sends the server's earlier id instead.
    uint replaces = 0;
    if (const auto known = serverIDs_.find(request.identifier); known != serverIDs_.end())
        replaces = known->second;
    // The C++ types of the arguments make up the D-Bus signature, hence the `uint` id and the
    // `qint32` timeout, where -1 leaves the expiry to the server. While the capabilities are
    // unknown the body is escaped, as if markup were read.
    auto message = method("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("corvane"));
    message << qs(appName_) << replaces << QString() << qs(request.title)
            << bodyText(request.body, bodyMarkup_.value_or(true))
            << QStringList{QStringLiteral("default"), qs(actionLabel_)} << hints << qint32(-1);
    // Copied, because the caller's request may be gone when the reply comes.
    Posted posted{request.identifier, request.tabID, request.attentionID, request.attentionVersion};
    whenAnswered(bus_, message, this, [this, posted](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // not observed
        const uint id = reply.arguments().constFirst().toUInt();
        // The server may answer a repeat with a new id. If "agent-1" was 7 and is now 9, entry 7
        // is removed first, so a late close of 7 finds nothing and cannot take the mapping to 9
        // with it.
        if (const auto earlier = serverIDs_.find(posted.identifier); earlier != serverIDs_.end())
            posted_.erase(earlier->second);
        serverIDs_[posted.identifier] = id;
        posted_[id] = posted;
    });
}

bool FreedesktopNotificationCenter::openNotificationSettings()
{
    for (const auto& command : settingsCommands) {
        if (command.empty())
            continue;
        const QString program = QStandardPaths::findExecutable(qs(command.front()));
        if (program.isEmpty())
            continue;
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << qs(command[i]);
        // A program that is found but fails to start does not end the search; the next one is
        // tried.
        if (QProcess::startDetached(program, arguments))
            return true;
    }
    return false;
}

void FreedesktopNotificationCenter::setResponseHandler(ResponseHandler handler) { handler_ = std::move(handler); }

// Every action of ours opens the notification's tab.
void FreedesktopNotificationCenter::actionInvoked(uint id)
{
    const auto found = posted_.find(id);
    if (found == posted_.end() || !handler_)
        return;
    // A copy, so the values outlast the entry should it be erased while the handler runs. The
    // entry itself stays until the server reports the close.
    const Posted posted = found->second;
    handler_(posted.tabID.toString(), posted.attentionID.toString(), posted.attentionVersion, [] {});
}

void FreedesktopNotificationCenter::notificationClosed(uint id)
{
    const auto found = posted_.find(id);
    if (found == posted_.end())
        return;
    // The identifier is read from the entry, so this line has to come before the entry is erased.
    // A later request with the same identifier then starts anew with 0.
    serverIDs_.erase(found->second.identifier);
    posted_.erase(found);
}

} // namespace corvane
