#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Which redirects an exchange follows by itself; a redirect not followed is the response.
enum class HttpRedirects { none, sameOrigin, noLessSafe };

struct HttpRequest {
    std::string method = "GET";
    std::string url{}; // an absolute http or https address, fully encoded
    HttpHeaders headers{};
    std::string body{};
    // An idle interval: it runs from the start and again from every piece sent or received.
    // 0: none.
    double timeoutSeconds = 60;
    // The whole exchange, from the start to the last byte. 0: none.
    double totalTimeoutSeconds = 0;
    HttpRedirects redirects = HttpRedirects::sameOrigin;
    // Cookies and credentials of this exchange alone, kept in memory; nothing from or to a cache.
    bool ephemeral = false;
};

struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers{};
    // The first value of a header, its name in any letter case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// Why an exchange ended without its whole response. HTTP statuses are no errors.
struct HttpError {
    enum class Kind { timedOut, connectionRefused, hostNotFound, secureConnectionFailed, noResponse, cancelled, other };
    Kind kind = Kind::other;
    std::string message{};
    friend bool operator==(const HttpError&, const HttpError&) = default;
};

// `onHead` gets the final response's status and headers before any body byte, `onBody` each
// piece of the body as it arrives; either returns false to end the exchange at once (nothing
// more is called then). `onEnd` reports the end of the body, or why it ended early.
struct HttpHandlers {
    std::function<bool(const HttpResponseHead& head)> onHead{};
    std::function<bool(std::string_view bytes)> onBody{};
    std::function<void(std::optional<HttpError> failure)> onEnd{};
};

// One running exchange. It lives until it ends, whether or not its handle is kept.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // Stops the exchange: only `onEnd` runs afterwards, with `cancelled`, on a later turn.
    // Nothing once it has ended.
    virtual void cancel() = 0;
};

// Streams HTTP exchanges. Handlers run on the main queue, never before send() returns.
// Main thread only.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::shared_ptr<HttpExchange> send(HttpRequest request, HttpHandlers handlers) = 0;

    // The process's client, installed once at start (the application's on its event loop, a
    // test's own); throws std::logic_error when none was.
    [[nodiscard]] static HttpClient& shared();
    static void install(std::shared_ptr<HttpClient> client);
};

} // namespace corvane
