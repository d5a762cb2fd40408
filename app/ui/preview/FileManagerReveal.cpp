/*
 * Makes a blocking D-Bus call first and opens a folder URL when no proper reply comes.
 */
#include "app/ui/preview/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corvane::ui {

void revealInFileManager(const std::string& path)
{
    const QString item = QString::fromStdString(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(item).toString()} << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Waits at most 3000 ms; an error or a timeout returns a message of another type and falls
        // through.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // For /tmp/a/b.png this opens /tmp/a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(item).absolutePath()));
}

} // namespace corvane::ui
