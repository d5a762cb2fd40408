#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for download tests: each path answers with a fixed
// status, headers and body, with or without a Content-Length. It runs on the test's event
// loop over real sockets.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string contentType = "image/png";
        QByteArray body{};
        // False: no Content-Length, the body ends when the connection closes.
        bool announceLength = true;
        // A Content-Length to announce instead of the body's own.
        std::optional<qint64> announcedLength{};
    };

    LoopbackHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const auto end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    const std::string path = line.size() > 1 ? line[1].toStdString() : "/";
                    requests.push_back(path);
                    answer(socket, path);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

    std::map<std::string, Response> routes;
    std::vector<std::string> requests;

private:
    void answer(QTcpSocket* socket, const std::string& path)
    {
        const auto it = routes.find(path);
        const Response response = it == routes.end() ? Response{404, "text/plain", "missing"} : it->second;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (!response.contentType.empty())
            head += "Content-Type: " + QByteArray::fromStdString(response.contentType) + "\r\n";
        if (response.announceLength)
            head += "Content-Length: " + QByteArray::number(response.announcedLength.value_or(response.body.size()))
                    + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        socket->write(response.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

} // namespace corvane::testing
