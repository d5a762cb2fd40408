#pragma once

// A provider's HTTP endpoint on 127.0.0.1, written for the tests: it records each request and
// answers it as the test says, from a thread of its own. The client side runs on the test's Qt
// event loop through the application's HTTP client.
#include "app/platform/http/tests/HttpTestServer.h"
#include "app/platform/network/QtHttpClient.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
    static const bool client = [] {
        HttpClient::install(std::make_shared<QtHttpClient>());
        return true;
    }();
    (void)client;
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
    // Runs on the server's thread.
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeProviderServer(Handler handler, std::uint16_t port = 0)
        : server_(
            [handler = std::move(handler)](const RecordedRequest& request) {
                const FakeResponse response = handler(request);
                HttpTestServer::Answer answer;
                answer.head = "HTTP/1.1 " + std::to_string(response.status)
                              + " Status\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n\r\n";
                answer.parts = response.parts;
                answer.holdAfterFirst = response.holdAfterFirst;
                answer.silent = response.silent;
                return answer;
            },
            port)
    {
        qtApp();
    }

    [[nodiscard]] bool listening() const { return server_.listening(); }
    [[nodiscard]] std::string baseURL(const std::string& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // A copy: the server's thread adds to the list.
    [[nodiscard]] std::vector<RecordedRequest> requests() const { return server_.requests(); }
    void release() { server_.release(); }

private:
    HttpTestServer server_;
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
