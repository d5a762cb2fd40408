/*
 * Tests the client's side of the runtime protocol: framing, reply checks, error mapping, the
 * capability file, retry delays and the arithmetic that joins a replay to output already on
 * screen. The connection tests talk to a scripted peer on a real socket, which runs on its own
 * thread and serves one client at a time, so a test must end one connection before the next can be
 * answered. The remaining tests call the error, policy and boundary types directly, without a
 * socket. failureOf() turns a thrown connection error into a value to compare.
 */
#include "app/runtime/TerminalRuntimeReconnectPolicy.h"
#include "app/runtime/TerminalRuntimeReplayBoundary.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include "common/PrivateFiles.h"

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
using Kind = TerminalRuntimeConnectionError::Kind;

namespace {

// A scripted peer on a real socket, for replies the daemon never sends: it answers each
// request line with what `script` returns for it (several lines allowed, none to stay silent).
class ScriptedPeer {
public:
    using Script = std::function<std::string(const Json& request)>;

    // The capability file and the listening socket are in place before the constructor returns, so
    // a test may connect at once; the backlog holds the client until the thread accepts it. The
    // default capability is 72 hex characters of mixed case.
    ScriptedPeer(const std::string& root, Script script,
                 std::string capability = std::string(36, 'A') + std::string(36, 'b'))
        : script_(std::move(script))
    {
        ::mkdir(root.c_str(), 0700);
        EXPECT_EQ(writePrivateFileAtomically(root + "/ui-capability", capability), PrivateFileError::none);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root + "/runtime.sock").c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // Both shutdowns come before the join because the thread may be blocked in accept or in a
    // read, and join() would otherwise wait on it.
    ~ScriptedPeer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (client_ >= 0)
            ::shutdown(client_, SHUT_RDWR);
        thread_.join();
    }

    static std::string reply(const Json& request, Json fields = Json::object())
    {
        Json r = {{"protocolVersion", 3}, {"version", "1.262.0-rc2"},    {"serviceEpoch", epoch().toString()},
                  {"id", request["id"]},  {"action", request["action"]}, {"ok", true}};
        // Given fields overwrite the defaults, so {"ok", false} turns the reply into a failure and
        // a new serviceEpoch makes it look like another daemon. The request's id and action are
        // echoed unless overridden.
        for (auto& [k, v] : fields.items())
            r[k] = v;
        return r.dump() + "\n";
    }
    // One value for the whole process, so the hello and later replies agree unless a script
    // overrides it.
    static const Uuid& epoch()
    {
        static const Uuid value = Uuid::random();
        return value;
    }

private:
    // One client after another.
    void serve()
    {
        for (;;) {
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Accept fails once the destructor has shut the listener down, which is how the thread
            // ends.
            if (client_ < 0)
                return;
            serveClient();
        }
    }
    void serveClient()
    {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(client_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            // A read may bring part of a line or several lines. Complete ones are answered in
            // order, and an unfinished rest stays in buffer for the next read.
            for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
                // An empty answer writes zero bytes, so the client sees no reply and runs into its
                // own timeout.
                const std::string answer = script_(Json::parse(buffer.substr(0, end)));
                buffer.erase(0, end + 1);
                (void)!::write(client_, answer.data(), answer.size());
            }
        }
        ::close(client_);
        client_ = -1;
    }

    Script script_;
    int listener_ = -1;
    int client_ = -1;
    std::thread thread_;
};

// Gives nullopt when the step completes. Exceptions of other types pass through and fail the test.
std::optional<TerminalRuntimeConnectionError> failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const TerminalRuntimeConnectionError& e) {
        return e;
    }
    return std::nullopt;
}

// end is the offset just past the data: 10 bytes with end 110 cover offsets 100 to 109. hasGap
// starts out true so that a test can see when trimming clears it.
TerminalRuntimeResponse batch(std::string data, std::uint64_t end, Uuid generation)
{
    TerminalRuntimeResponse r(Uuid::random(), Uuid::random(), TerminalRuntimeAction::subscribe);
    r.data = std::move(data);
    r.cursor = TerminalRuntimeOutputCursor{generation, end};
    r.hasGap = true;
    return r;
}

} // namespace

using RuntimeConnection = RuntimeClientTest;

TEST_F(RuntimeConnection, repliesAreMatchedCheckedAndMappedToErrors)
{
    std::string pushAfterList;
    ScriptedPeer peer(root_, [&](const Json& request) -> std::string {
        const std::string action = request["action"];
        // The hello goes out without the capability, and the requests after it must carry it.
        EXPECT_EQ(request.contains("capability"), action != "hello");
        if (action == "hello")
            return ScriptedPeer::reply(request);
        if (action == "list") // two frames in one write: the second waits for receive
            return ScriptedPeer::reply(request, {{"sessions", Json::array()}})
                   + ScriptedPeer::reply(request, {{"features", {"x"}}});
        // Requests of one action are told apart by their owner text. An unknown owner falls
        // through to the empty answer below.
        const std::string note = request.value("owner", "");
        if (note == "no-code")
            return ScriptedPeer::reply(request, {{"ok", false}});
        if (note == "hyphen")
            return ScriptedPeer::reply(request, {{"ok", false}, {"error", "bad-code"}});
        if (note == "other-epoch")
            return ScriptedPeer::reply(request, {{"serviceEpoch", Uuid::random().toString()}});
        return "";
    });
    TerminalRuntimeConnection connection(root_);
    // The epoch is known as soon as the constructor returns, so the hello has already been
    // exchanged.
    EXPECT_EQ(connection.epoch(), ScriptedPeer::epoch());
    TerminalRuntimeRequest list(TerminalRuntimeAction::list);
    EXPECT_TRUE(connection.send(list).sessions.has_value());
    // A zero timeout leaves no time to wait, so this passes because the second frame arrived with
    // the first and was kept.
    EXPECT_TRUE(connection.receive(list.id, TerminalRuntimeAction::list, 0).features.has_value()) << "already buffered";

    EXPECT_EQ(failureOf([&] { (void)connection.receive(Uuid::random(), TerminalRuntimeAction::list, -1); })->kind(),
              Kind::timedOut)
        << "a bad timeout leaves the connection open";

    // A request of exactly the frame limit is sent; one byte more is refused before writing.
    TerminalRuntimeRequest big(TerminalRuntimeAction::acquireControl);
    big.owner = "";
    // Measures the frame with an empty owner and a 72-character capability, on a copy, since
    // send() supplies the real one. Each plain 'o' then adds one byte, so an owner of 131072 -
    // base characters gives a frame of exactly 131072 bytes.
    const std::size_t base = [&] {
        auto r = big;
        r.capability = std::string(72, 'A');
        return r.encodedFrame().size();
    }();
    // This frame is 131073 bytes. The refusal must leave the connection open, or the next send
    // could not reach its timeout.
    big.owner = std::string(131072 - base + 1, 'o');
    EXPECT_EQ(failureOf([&] { (void)connection.send(big); })->kind(), Kind::frameTooLarge);
    big.owner = std::string(131072 - base, 'o');
    EXPECT_EQ(failureOf([&] { (void)connection.send(big); })->kind(), Kind::timedOut) << "sent; the peer stays silent";
    // The timeout above closed the connection, since a late reply could otherwise be taken for the
    // answer to a later request. That close also frees the peer for the second connection below.
    EXPECT_EQ(failureOf([&] { (void)connection.send(list); })->kind(), Kind::unavailable) << "a failed send closes";

    TerminalRuntimeConnection second(root_);
    TerminalRuntimeRequest noCode(TerminalRuntimeAction::acquireControl);
    noCode.owner = "no-code";
    const auto rejected = failureOf([&] { (void)second.send(noCode); });
    ASSERT_TRUE(rejected);
    // A refusal without a code gets the substitute runtime_error, and its text is the general
    // rejection message.
    EXPECT_EQ(rejected->code(), "runtime_error");
    EXPECT_EQ(rejected->localizationKey(), "runtime.error.rejected");
}

TEST_F(RuntimeConnection, malformedCodesOtherEpochsAndCancelFailTheConnection)
{
    ScriptedPeer peer(root_, [](const Json& request) -> std::string {
        const std::string owner = request.value("owner", "");
        if (owner == "hyphen")
            return ScriptedPeer::reply(request, {{"ok", false}, {"error", "bad-code"}});
        if (owner == "other-epoch")
            return ScriptedPeer::reply(request, {{"serviceEpoch", Uuid::random().toString()}});
        if (owner == "silent")
            return "";
        return ScriptedPeer::reply(request);
    });
    const auto request = [](const std::string& owner) {
        TerminalRuntimeRequest r(TerminalRuntimeAction::renewControl);
        r.owner = owner;
        return r;
    };
    {
        // The scope ends this connection before the next one opens; the peer would not accept
        // another client while this one was still being read.
        TerminalRuntimeConnection connection(root_);
        // The hyphen makes the code malformed, so the reply counts as invalid and not as a
        // rejection by the daemon.
        EXPECT_EQ(failureOf([&] { (void)connection.send(request("hyphen")); })->kind(), Kind::invalidResponse);
    }
    {
        TerminalRuntimeConnection connection(root_);
        // The hello gave one epoch and this reply carries another, which means a different daemon
        // is answering.
        EXPECT_EQ(failureOf([&] { (void)connection.send(request("other-epoch")); })->kind(), Kind::serviceChanged);
    }
    TerminalRuntimeConnection connection(root_);
    // Cancels from a second thread while send() waits for a reply that never comes. The delay
    // gives send() time to start; if cancel came first, the result would still be cancelled, as
    // the last check shows.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.cancel();
    });
    EXPECT_EQ(failureOf([&] { (void)connection.send(request("silent")); })->kind(), Kind::cancelled);
    canceller.join();
    // The peer would answer this request, but cancellation is permanent for the connection.
    EXPECT_EQ(failureOf([&] { (void)connection.send(request("ok")); })->kind(), Kind::cancelled);
}

TEST_F(RuntimeConnection, capabilityFileMustBeSeventyTwoPrivateHexCharacters)
{
    ::mkdir(root_.c_str(), 0700);
    const std::string lower = std::string(36, 'a') + std::string(36, '0');
    // The good value is 72 characters. A trailing newline makes 73 and is not trimmed, dropping
    // one character leaves 71, and the last case has the right length but ends in a character that
    // is not hex.
    const std::pair<std::string, bool> cases[] = {
        {lower, true},
        {lower + "\n", false},
        {lower.substr(1), false},
        {std::string(71, 'A') + "g", false},
    };
    for (const auto& [content, accepted] : cases) {
        ASSERT_EQ(writePrivateFileAtomically(root_ + "/ui-capability", content), PrivateFileError::none);
        const auto failure = failureOf([&] { (void)TerminalRuntimeConnection::readCapability(root_); });
        // An absent failure means the file was accepted, hence the negation.
        EXPECT_EQ(!failure, accepted) << content;
    }
    ::chmod((root_ + "/ui-capability").c_str(), 0644);
    ASSERT_EQ(writePrivateFileAtomically(root_ + "/ui-capability", lower), PrivateFileError::none);
    ::chmod((root_ + "/ui-capability").c_str(), 0640);
    // The content is the value accepted above, so the group read permission alone causes this
    // failure.
    EXPECT_EQ(failureOf([&] { (void)TerminalRuntimeConnection::readCapability(root_); })->kind(),
              Kind::invalidCapability);
}

TEST(RuntimeConnectionError, codesAndKeysFollowTheCode)
{
    using E = TerminalRuntimeConnectionError;
    // A rejection with session_missing gets the same text as the client's own sessionMissing kind.
    // resource_limit keeps its code but shares the general message. Text with spaces, or 65
    // characters long, is not taken as a code at all and becomes rejected.
    const std::tuple<E, std::string, std::string> cases[] = {
        {E(Kind::timedOut), "timed_out", "runtime.error.timed_out"},
        {E(Kind::sessionMissing), "session_missing", "runtime.issue.sessionEnded"},
        {E::rejected("session_missing"), "session_missing", "runtime.issue.sessionEnded"},
        {E::rejected("control_owned"), "control_owned", "runtime.error.control_owned"},
        {E::rejected("control_changed"), "control_changed", "runtime.error.control_changed"},
        {E::rejected("resource_limit"), "resource_limit", "runtime.error.rejected"},
        {E::rejected("not a code"), "rejected", "runtime.error.rejected"},
        {E::rejected(std::string(65, 'a')), "rejected", "runtime.error.rejected"},
    };
    for (const auto& [error, code, key] : cases) {
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.localizationKey(), key) << code;
    }
}

TEST(ReconnectPolicy, retriesOnlyLostConnectionsThreeTimesAndStartsAgainAfterAStableOne)
{
    TerminalRuntimeReconnectPolicy policy;
    const TerminalRuntimeClientError lost = TerminalRuntimeConnectionError(Kind::unavailable);
    // The delays run 0.25, 1 and 3 seconds, then nullopt means giving up. A timeout counts as a
    // lost connection just as unavailable does. The second argument is how long the connection had
    // lasted: 29.9 does not reset the count, while 45 does, so the delay is 0.25 again and
    // attempts is 1, not 4.
    EXPECT_EQ(policy.nextDelay(lost, 0), 0.25);
    EXPECT_EQ(policy.nextDelay(TerminalRuntimeConnectionError(Kind::timedOut), 0), 1.0);
    EXPECT_EQ(policy.nextDelay(lost, 29.9), 3.0);
    EXPECT_EQ(policy.nextDelay(lost, 0), std::nullopt);
    EXPECT_EQ(policy.nextDelay(lost, 45), 0.25);
    EXPECT_EQ(policy.attempts, 1);
    // These errors would not be cured by connecting again. They get no delay and use up no
    // attempt, which a new policy for each one makes visible.
    for (const TerminalRuntimeClientError& other :
         {TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::serviceChanged)),
          TerminalRuntimeClientError(TerminalRuntimeConnectionError::rejected("x")),
          TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::invalidResponse)),
          TerminalRuntimeClientError(std::make_error_code(std::errc::io_error))}) {
        TerminalRuntimeReconnectPolicy fresh;
        EXPECT_EQ(fresh.nextDelay(other, 0), std::nullopt);
        EXPECT_EQ(fresh.attempts, 0);
    }
}

// A restart's new stream goes on from what the screen shows of the old one only when the daemon
// went on at the old offsets.
TEST(ReplayBoundary, aRestartedStreamGoesOnWhereTheScreenStandsWhenTheDaemonKeptTheOldOutput)
{
    const Uuid old = Uuid::random(), fresh = Uuid::random();
    TerminalRuntimeSessionInfo exited;
    exited.generation = old;
    exited.outputOffset = 500;
    const auto restarted = [&](std::uint64_t offset, Uuid generation) {
        TerminalRuntimeSessionInfo info;
        info.generation = generation;
        info.outputOffset = offset;
        return info;
    };
    // The old stream ended at 500. Continuing needs a cursor drawn in that old generation, a new
    // generation, and an offset showing that the old output was kept: 520 qualifies, while 0 and
    // 400 do not. The result keeps the drawn offset, so a screen standing at 480 still receives
    // the old stream's last 20 bytes.
    const std::tuple<const char*, TerminalRuntimeSessionInfo, std::optional<TerminalRuntimeOutputCursor>,
                     std::optional<std::uint64_t>>
        cases[] = {
            {"kept, all drawn", restarted(520, fresh), TerminalRuntimeOutputCursor{old, 500}, 500},
            {"kept, the tail not drawn yet", restarted(520, fresh), TerminalRuntimeOutputCursor{old, 480}, 480},
            {"a daemon that begins anew", restarted(0, fresh), TerminalRuntimeOutputCursor{old, 500}, std::nullopt},
            {"shorter than what was drawn", restarted(400, fresh), TerminalRuntimeOutputCursor{old, 450}, std::nullopt},
            {"nothing drawn", restarted(520, fresh), std::nullopt, std::nullopt},
            {"drawn in another stream", restarted(520, fresh), TerminalRuntimeOutputCursor{fresh, 500}, std::nullopt},
            {"the same generation", restarted(520, old), TerminalRuntimeOutputCursor{old, 500}, std::nullopt},
        };
    for (const auto& [name, info, drawn, offset] : cases) {
        const auto cursor = TerminalRuntimeReplayBoundary::continuedCursor(info, exited, drawn);
        EXPECT_EQ(cursor.has_value(), offset.has_value()) << name;
        // Both are tested so that a mismatch reported above does not lead to reading an empty
        // optional.
        if (cursor && offset) {
            // The offset comes from the old stream, but the cursor must name the new generation to
            // be usable with it.
            EXPECT_EQ(cursor->generation, fresh) << name;
            EXPECT_EQ(cursor->offset, *offset) << name;
        }
    }
}

TEST(ReplayBoundary, dropsWhatWasDrawnAndCountsWhatWasReceived)
{
    const Uuid g = Uuid::random();
    // The batch covers 100 to 110, with 10 historical bytes. Drawn up to 104, it loses 4 bytes,
    // the historical count falls to 6 and the gap is cleared. Drawn to 120, nothing is left. At
    // 100 or 95 nothing overlaps, so data, count and gap stay as they were.
    const std::tuple<std::uint64_t, std::string, std::int64_t, bool> trims[] = {
        {104, "456789", 6, false}, {120, "", 0, false}, {100, "0123456789", 10, true}, {95, "0123456789", 10, true}};
    for (const auto& [drawn, remaining, count, gap] : trims) {
        auto [out, c] = TerminalRuntimeReplayBoundary::unrenderedOutput(batch("0123456789", 110, g),
                                                                        TerminalRuntimeOutputCursor{g, drawn}, 10);
        EXPECT_EQ(out.data, remaining) << drawn;
        EXPECT_EQ(c, count) << drawn;
        EXPECT_EQ(out.hasGap, gap) << drawn;
    }
    // Offsets of different generations cannot be compared. The batch passes untouched although 200
    // lies beyond its end.
    auto [other, c] = TerminalRuntimeReplayBoundary::unrenderedOutput(
        batch("0123456789", 110, g), TerminalRuntimeOutputCursor{Uuid::random(), 200}, 3);
    EXPECT_EQ(other.data, "0123456789");
    EXPECT_EQ(c, 3);

    // The batch starts at 110 - 10 = 100, so a cursor at 105 has already covered its first 5
    // bytes.
    EXPECT_EQ(TerminalRuntimeReplayBoundary::duplicatePrefixLength(batch("0123456789", 110, g),
                                                                   TerminalRuntimeOutputCursor{g, 105}),
              5);
    EXPECT_EQ(TerminalRuntimeReplayBoundary::duplicatePrefixLength(batch("0123456789", 110, g), std::nullopt), 0);
    // A cursor at 90 lies before the batch, and the result is 0, not a negative length.
    EXPECT_EQ(TerminalRuntimeReplayBoundary::duplicatePrefixLength(batch("0123456789", 110, g),
                                                                   TerminalRuntimeOutputCursor{g, 90}),
              0);
    // Here another generation is an error, unlike in unrenderedOutput(), which lets such a batch
    // through.
    EXPECT_EQ(failureOf([&] {
                  (void)TerminalRuntimeReplayBoundary::duplicatePrefixLength(
                      batch("0123456789", 110, g), TerminalRuntimeOutputCursor{Uuid::random(), 105});
              })->kind(),
              Kind::serviceChanged);
    // Ten bytes cannot end at offset 5, since they would have to start at -5. With unsigned
    // offsets that subtraction would wrap to a huge start, so the batch has to be refused as
    // invalid.
    EXPECT_EQ(failureOf([&] {
                  (void)TerminalRuntimeReplayBoundary::duplicatePrefixLength(batch("0123456789", 5, g),
                                                                             TerminalRuntimeOutputCursor{g, 1});
              })->kind(),
              Kind::invalidResponse);
}
