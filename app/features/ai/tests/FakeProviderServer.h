#pragma once

// A provider's HTTP endpoint on 127.0.0.1, written for the tests: it records each request and
// answers it as the test says, on the test's own event loop.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

inline QCoreApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "app-ai-tests";
    static char* argv[] = {name, nullptr};
    // A widget test program has made its QApplication already.
    static auto* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `condition` holds; false when it never did (a guard against a
// hang, not a timing check).
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds guard = std::chrono::seconds(30))
{
    qtApp();
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct RecordedRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    [[nodiscard]] std::string path() const { return target.substr(0, target.find('?')); }
    [[nodiscard]] std::string query() const
    {
        const auto mark = target.find('?');
        return mark == std::string::npos ? std::string() : target.substr(mark + 1);
    }
    [[nodiscard]] bool hasHeader(const std::string& name) const { return headers.contains(name); }
    [[nodiscard]] std::string header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct FakeResponse {
    int status = 200;
    std::string contentType = "text/event-stream";
    // Sent one after another; with `holdAfterFirst` the rest waits for release().
    std::vector<std::string> parts{};
    bool holdAfterFirst = false;
    // Accept the request and never answer.
    bool silent = false;
};

class FakeProviderServer {
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeProviderServer(Handler handler, quint16 port = 0) : handler_(std::move(handler))
    {
        qtApp();
        listening_ = server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
        // A fixed port may be held for a moment by another test process run beside this one.
        if (port != 0 && !listening_)
            listening_ = waitFor([&] { return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), port); });
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }
    ~FakeProviderServer()
    {
        for (auto* socket : sockets_)
            socket->abort();
        server_.close();
    }

    [[nodiscard]] bool listening() const { return listening_; }
    [[nodiscard]] std::string baseURL(const std::string& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
    void release()
    {
        for (auto& held : held_) {
            for (const auto& part : held.parts)
                held.socket->write(part.data(), static_cast<qint64>(part.size()));
            held.socket->flush();
            held.socket->disconnectFromHost();
        }
        held_.clear();
    }

private:
    struct Held {
        QTcpSocket* socket;
        std::vector<std::string> parts;
    };

    void accept()
    {
        while (auto* socket = server_.nextPendingConnection()) {
            sockets_.push_back(socket);
            auto buffer = std::make_shared<std::string>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll().toStdString());
                tryAnswer(socket, *buffer);
            });
        }
    }

    void tryAnswer(QTcpSocket* socket, std::string& buffer)
    {
        const auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return;
        RecordedRequest request;
        std::size_t length = 0;
        std::size_t lineStart = 0;
        bool first = true;
        while (lineStart < headerEnd) {
            const auto lineEnd = buffer.find("\r\n", lineStart);
            const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            if (first) {
                first = false;
                const auto a = line.find(' ');
                const auto b = line.find(' ', a + 1);
                request.method = line.substr(0, a);
                request.target = line.substr(a + 1, b - a - 1);
                continue;
            }
            const auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            request.headers[name] = value;
            if (name == "content-length")
                length = std::stoul(value);
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.substr(headerEnd + 4, length);
        buffer.clear();
        requests_.push_back(request);
        const FakeResponse response = handler_(request);
        if (response.silent)
            return;
        std::string head = "HTTP/1.1 " + std::to_string(response.status)
                           + " Status\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n\r\n";
        socket->write(head.data(), static_cast<qint64>(head.size()));
        std::size_t sent = 0;
        for (const auto& part : response.parts) {
            socket->write(part.data(), static_cast<qint64>(part.size()));
            ++sent;
            if (response.holdAfterFirst)
                break;
        }
        socket->flush();
        if (response.holdAfterFirst && sent < response.parts.size()) {
            held_.push_back(
                {socket, {response.parts.begin() + static_cast<std::ptrdiff_t>(sent), response.parts.end()}});
            return;
        }
        socket->disconnectFromHost();
    }

    Handler handler_;
    QTcpServer server_;
    bool listening_ = false;
    std::vector<QTcpSocket*> sockets_;
    std::vector<RecordedRequest> requests_;
    std::vector<Held> held_;
};

// "data: <json>\n\n" for each payload.
inline std::string sse(const std::vector<std::string>& payloads)
{
    std::string out;
    for (const auto& payload : payloads)
        out += "data: " + payload + "\n\n";
    return out;
}

} // namespace corvane::testing
