#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for download tests: each path answers with a fixed
// status, headers and body, with or without a Content-Length. It runs on a thread of its own
// over real sockets.

#include "app/platform/http/tests/HttpTestServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string contentType = "image/png";
        std::string body{};
        // False: no Content-Length, the body ends when the connection closes.
        bool announceLength = true;
        // A Content-Length to announce instead of the body's own.
        std::optional<std::int64_t> announcedLength{};
        // A Location header (a redirect's target, as a path of this server or an address).
        std::string location{};
    };

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }

    // What `path` answers from now on.
    void route(const std::string& path, Response response)
    {
        std::lock_guard guard(lock_);
        routes_[path] = std::move(response);
    }
    // The paths asked for, in order.
    [[nodiscard]] std::vector<std::string> requests() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server_.requests())
            paths.push_back(request.target);
        return paths;
    }

private:
    HttpTestServer::Answer answer(const std::string& path)
    {
        Response response{404, "text/plain", "missing"};
        {
            std::lock_guard guard(lock_);
            if (const auto it = routes_.find(path); it != routes_.end())
                response = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
        if (!response.contentType.empty())
            head += "Content-Type: " + response.contentType + "\r\n";
        if (response.announceLength)
            head += "Content-Length: "
                    + std::to_string(response.announcedLength.value_or(static_cast<std::int64_t>(response.body.size())))
                    + "\r\n";
        if (!response.location.empty())
            head += "Location: " + response.location + "\r\n";
        head += "Connection: close\r\n\r\n";
        return {.head = head, .parts = {response.body}};
    }

    mutable std::mutex lock_;
    std::map<std::string, Response> routes_;
    HttpTestServer server_{[this](const RecordedRequest& request) { return answer(request.target); }};
};

} // namespace corvane::testing
