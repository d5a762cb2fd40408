#include "app/platform/http/tests/HttpTestServer.h"
#include "app/platform/network/QtHttpClient.h"
#include "app/platform/network/tests/QtTestLoop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Callers end each header line with its own CRLF; the one added here makes the blank line that
// closes the header block.
HttpTestServer::Answer answer(const std::string& head, std::vector<std::string> parts, bool hold = false)
{
    return {.head = head + "\r\n", .parts = std::move(parts), .holdAfterFirst = hold};
}

// What one exchange reported, in order.
struct Seen {
    std::optional<HttpResponseHead> head;
    std::vector<std::string> pieces;
    // Two levels: the outer one is empty while no end was reported, the inner one is empty when
    // the end came without an error. So `end` asks whether it is over and `*end` asks how.
    std::optional<std::optional<HttpError>> end;

    // The handlers keep a pointer to this Seen, so it has to stay in place for as long as they may
    // be called. With `keepReading` false the first piece is still recorded, then refused.
    HttpHandlers handlers(bool keepReading = true)
    {
        return {.onHead =
                    [this](const HttpResponseHead& h) {
                        head = h;
                        return true;
                    },
                .onBody =
                    [this, keepReading](std::string_view bytes) {
                        pieces.emplace_back(bytes);
                        return keepReading;
                    },
                .onEnd = [this](std::optional<HttpError> failure) { end = failure; }};
    }
};

class QtHttpClientTest : public ::testing::Test {
protected:
    // Leaves the redirect rule at its default, under which /moved is followed and /away ends in an
    // error.
    HttpRequest get(const std::string& path) const
    {
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
        return request;
    }

    // Members are built in the order they are declared, so this must stay above `client`; the
    // comma expression only turns the setup call into something a member can be initialised with.
    const bool loop = (ensureQtTestLoop(), true); // before the client
    QtHttpClient client;
    HttpTestServer server{[](const RecordedRequest& request) {
        // Without a Content-Length the body ends where the connection closes, so holding the
        // second part keeps the exchange open.
        if (request.target == "/stream")
            return answer("HTTP/1.1 200 OK\r\nX-Kind: pieces\r\nConnection: close\r\n", {"first", "second"}, true);
        if (request.target == "/moved")
            return answer("HTTP/1.1 302 Found\r\nLocation: /stream\r\nContent-Length: 0\r\n", {});
        if (request.target == "/away")
            return answer("HTTP/1.1 302 Found\r\nLocation: http://localhost:" + request.header("host").substr(10)
                              + "/stream\r\nContent-Length: 0\r\n",
                          {});
        if (request.target == "/silent")
            return HttpTestServer::Answer{.silent = true};
        return answer("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n", {"missing"});
    }};
};

} // namespace

TEST_F(QtHttpClientTest, headThenPiecesAsTheyArriveAndStatusesAreNoErrors)
{
    Seen seen;
    (void)client.send(get("/stream"), seen.handlers());
    ASSERT_TRUE(waitFor([&] { return !seen.pieces.empty(); }));
    ASSERT_TRUE(seen.head);
    EXPECT_EQ(seen.head->status, 200);
    // Sent as X-Kind and asked for as x-KIND: header names are looked up without regard to case.
    EXPECT_EQ(seen.head->header("x-KIND"), "pieces");
    EXPECT_FALSE(seen.end) << "the rest is still held";
    server.release();
    ASSERT_TRUE(waitFor([&] { return seen.end.has_value(); }));
    EXPECT_EQ(*seen.end, std::nullopt);
    std::string body;
    // Joined before comparing, because the network may split or merge the parts on their way.
    for (const auto& piece : seen.pieces)
        body += piece;
    EXPECT_EQ(body, "firstsecond");

    Seen missing;
    (void)client.send(get("/missing"), missing.handlers());
    ASSERT_TRUE(waitFor([&] { return missing.end.has_value(); }));
    EXPECT_EQ(missing.head->status, 404);
    EXPECT_EQ(*missing.end, std::nullopt);
}

TEST_F(QtHttpClientTest, redirectsFollowedOrDeliveredAsTheRequestSays)
{
    Seen followed;
    (void)client.send(get("/moved"), followed.handlers());
    // The first piece can only come from /stream, as the 302 has no body; the head recorded by
    // then is the final one.
    ASSERT_TRUE(waitFor([&] { return !followed.pieces.empty(); }));
    EXPECT_EQ(followed.head->status, 200);
    server.release();
    ASSERT_TRUE(waitFor([&] { return followed.end.has_value(); }));

    Seen kept;
    auto request = get("/moved");
    request.redirects = HttpRedirects::none;
    (void)client.send(request, kept.handlers());
    ASSERT_TRUE(waitFor([&] { return kept.end.has_value(); }));
    ASSERT_TRUE(kept.head);
    EXPECT_EQ(kept.head->status, 302);
    EXPECT_EQ(kept.head->header("location"), "/stream");

    // A redirect to another origin is refused where only the same origin may be followed.
    Seen refused;
    (void)client.send(get("/away"), refused.handlers());
    ASSERT_TRUE(waitFor([&] { return refused.end.has_value(); }));
    ASSERT_TRUE(*refused.end);
    EXPECT_EQ((*refused.end)->kind, HttpError::Kind::other);
    EXPECT_EQ(server.requests().back().target, "/away") << "nothing was asked of the other origin";
}

TEST_F(QtHttpClientTest, timeoutsCancellationAndRefusals)
{
    using Kind = HttpError::Kind;
    auto idle = get("/silent");
    idle.timeoutSeconds = 0.2;
    auto total = get("/stream");
    // With the idle time at 0, the 0.2 seconds in total are what ends this one, although its head
    // and first part have arrived.
    total.timeoutSeconds = 0;
    total.totalTimeoutSeconds = 0.2;
    HttpRequest refused;
    {
        // Lives just long enough to lend its port number; after the block nobody listens there and
        // the connection is refused.
        HttpTestServer gone{[](const RecordedRequest&) { return HttpTestServer::Answer{}; }};
        refused.url = "http://127.0.0.1:" + std::to_string(gone.port()) + "/";
    }
    Seen idleSeen, totalSeen, refusedSeen;
    (void)client.send(idle, idleSeen.handlers());
    (void)client.send(total, totalSeen.handlers());
    (void)client.send(refused, refusedSeen.handlers());
    ASSERT_TRUE(waitFor([&] { return idleSeen.end && totalSeen.end && refusedSeen.end; }));
    ASSERT_TRUE(*idleSeen.end);
    EXPECT_EQ((*idleSeen.end)->kind, Kind::timedOut);
    ASSERT_TRUE(*totalSeen.end);
    EXPECT_EQ((*totalSeen.end)->kind, Kind::timedOut);
    ASSERT_TRUE(*refusedSeen.end);
    EXPECT_EQ((*refusedSeen.end)->kind, Kind::connectionRefused);
    EXPECT_FALSE((*refusedSeen.end)->message.empty());

    // Cancelled: only the end, on a later turn; a second cancel does nothing.
    Seen cancelled;
    const auto exchange = client.send(get("/silent"), cancelled.handlers());
    exchange->cancel();
    exchange->cancel();
    EXPECT_FALSE(cancelled.end);
    ASSERT_TRUE(waitFor([&] { return cancelled.end.has_value(); }));
    EXPECT_EQ(*cancelled.end, (HttpError{Kind::cancelled, {}}));
    EXPECT_FALSE(cancelled.head);

    // A handler that says no ends the exchange without another call.
    Seen stopped;
    (void)client.send(get("/stream"), stopped.handlers(false));
    ASSERT_TRUE(waitFor([&] { return !stopped.pieces.empty(); }));
    server.release();
    // That no further call comes cannot be waited for as a condition, so the loop gets 20 turns in
    // which the released rest could still show up.
    processQtTestLoop(20);
    EXPECT_EQ(stopped.pieces.size(), 1u);
    EXPECT_FALSE(stopped.end);
}
