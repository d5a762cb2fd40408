/*
 * Passes launch requests between starts of the program over a local socket, one request per
 * connection. A start has to try forward() first and call listen() only if that fails, because
 * listen() may remove the socket file it finds. The listening side reads one JSON line, answers ok
 * or refused, and hands a valid request to the callback. Both ends check the other's user id
 * before a request is sent or read.
 */
#include "app/ui/app/SingleInstance.h"

#include "common/Crypto.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include <sys/socket.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

constexpr qint64 maximumLineBytes = 1 << 20;

// The kernel supplies the peer's credentials, so they do not depend on anything the peer sends. An
// invalid descriptor (-1) or a failed query counts as a different user.
bool peerIsThisUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
           && credentials.uid == ::getuid();
}

} // namespace

// Hashing gives each runtime root its own short name, the same at every start. A variable that is
// unset, empty or relative, or a folder that cannot be made private, leads to the fallback; for
// /a/b/runtime that is /a/b/instance.sock.
std::string SingleInstance::socketPath(const std::string& runtimeRoot)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string folder = std::string(runtime) + "/corvane";
        if (ensurePrivateDirectory(folder) == PrivateFileError::none) {
            const auto digest = sha256(runtimeRoot);
            return folder + "/instance-" + toHex(digest.data(), 8) + ".sock";
        }
    }
    return std::filesystem::path(runtimeRoot).parent_path().string() + "/instance.sock";
}

SingleInstance::SingleInstance(std::string socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath))
{}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

// The timeout applies to each wait separately, so the whole call can last longer than it. A
// refused answer gives false, just like no answer.
bool SingleInstance::forward(const CorvaneLaunchRequest& request, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path_));
    if (!socket.waitForConnected(timeoutMilliseconds) || !peerIsThisUser(&socket))
        return false;
    socket.write(request.toJsonLine());
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // The instance answers once it has the request.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen(std::function<void(const CorvaneLaunchRequest&)> onRequest)
{
    onRequest_ = std::move(onRequest);
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (const auto error = ensurePrivateDirectory(folder.string()); error != PrivateFileError::none) {
        systemLogf("Corvane could not prepare the instance socket folder %s (%s)", folder.c_str(), toString(error));
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path_);
    if (!server_->listen(name)) {
        // Nobody answered on it (forward failed first), so it is a left-over of a crashed run.
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) {
            systemLogf("Corvane could not listen for other starts on %s: %s", path_.c_str(),
                       server_->errorString().toLocal8Bit().constData());
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            accept(socket);
    });
    return true;
}

void SingleInstance::accept(QLocalSocket* socket)
{
    // Deleting the socket also cancels the timer below, which has it as context.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
        systemLog("Corvane refused a start request from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A peer that never finishes its line is dropped.
    QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    // readyRead can come with part of a line, so nothing is parsed until the line feed has
    // arrived; more than 1 MiB without one ends the connection.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maximumLineBytes)
                socket->abort();
            return;
        }
        const auto request = CorvaneLaunchRequest::fromJsonLine(socket->readLine(maximumLineBytes));
        // The answer goes out before the callback runs, so the waiting start is not held up by the
        // callback's work.
        socket->write(request ? "ok\n" : "refused\n");
        socket->flush();
        socket->disconnectFromServer();
        if (request && onRequest_)
            onRequest_(*request);
    });
}

} // namespace corvane::ui
