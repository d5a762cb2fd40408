#pragma once

// A provider's HTTP endpoint on 127.0.0.1, written for the tests: it records each request and
// answers it as the test says. Its sockets are served by a thread of its own; the test's handler
// and the client (the application's HTTP client) run on the test's Qt event loop.
#include "app/platform/http/tests/HttpTestServer.h"
#include "app/platform/network/tests/QtTestLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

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
    // Runs on the test's event loop, as the client does: it may read and change the test's state.
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeProviderServer(Handler handler, std::uint16_t port = 0)
        : state_((ensureQtTestLoop(), std::make_shared<State>(State{std::move(handler)}))),
          server_(
              [state = state_, open = open_](const RecordedRequest& request) { return answer(state, open, request); },
              port)
    {
        ensureQtTestLoop();
    }
    ~FakeProviderServer()
    {
        state_->alive = false;
        *open_ = false;
    }
    FakeProviderServer(const FakeProviderServer&) = delete;
    FakeProviderServer& operator=(const FakeProviderServer&) = delete;

    [[nodiscard]] bool listening() const { return server_.listening(); }
    [[nodiscard]] std::string baseURL(const std::string& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // A copy: the server's thread adds to the list.
    [[nodiscard]] std::vector<RecordedRequest> requests() const { return server_.requests(); }
    void release() { server_.release(); }

private:
    // The event loop's side; `alive` is read and written there only.
    struct State {
        Handler handler;
        bool alive = true;
    };

    // On the server's thread: asks the handler on the event loop and waits for its answer while
    // the server stays open.
    static HttpTestServer::Answer answer(const std::shared_ptr<State>& state,
                                         const std::shared_ptr<std::atomic<bool>>& open, const RecordedRequest& request)
    {
        auto promise = std::make_shared<std::promise<FakeResponse>>();
        auto future = promise->get_future();
        postToQtTestLoop([state, promise, request] {
            if (state->alive)
                promise->set_value(state->handler(request));
        });
        while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            if (!*open)
                return {.silent = true};
        FakeResponse response;
        try {
            response = future.get();
        } catch (const std::future_error&) {
            return {.silent = true}; // the server went first
        }
        HttpTestServer::Answer out;
        out.head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\nContent-Type: " + response.contentType
                   + "\r\nConnection: close\r\n\r\n";
        out.parts = response.parts;
        out.holdAfterFirst = response.holdAfterFirst;
        out.silent = response.silent;
        return out;
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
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
