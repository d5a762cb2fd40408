/*
 * Checks a response from encoding to acceptance by the client. encodedTransportFrame turns the
 * record into one JSON line and swaps an oversized one for a short error; decodeLine and fromJson
 * turn it back. TerminalRuntimeResponseReader sits on top: it collects bytes, takes out one line
 * per call to next, and compares the answer with the request's ID and action and with the service
 * epoch seen before. The tests share one epoch and one request ID, so the JSON built by hand
 * matches the records built in code.
 */
#include "runtime-core/protocol/TerminalRuntimeResponseReader.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const Uuid epoch = *Uuid::parse("00000000-0000-0000-0000-0000000000E0");
const Uuid requestID = *Uuid::parse("00000000-0000-0000-0000-0000000000AA");

TerminalRuntimeResponse response(TerminalRuntimeAction action = TerminalRuntimeAction::read)
{
    return TerminalRuntimeResponse(epoch, requestID, action);
}

// Must stay equal to what a fresh response encodes, the version text included; the first test
// compares the two directly, so a new version number has to be entered here as well.
Json requiredSix(const char* action = "read")
{
    return Json{{"protocolVersion", 3},       {"version", "1.262.0-rc2"}, {"serviceEpoch", epoch.toString()},
                {"id", requestID.toString()}, {"action", action},         {"ok", true}};
}

} // namespace

TEST(ResponseRecord, defaultResponseHasExactlyTheSixCommonMembers)
{
    EXPECT_EQ(response().toJson(), requiredSix());
    auto list = response(TerminalRuntimeAction::listAttention);
    list.attention.emplace();
    EXPECT_EQ(list.toJson()["attention"], Json::array()) << "an empty list is written, not left out";
}

TEST(ResponseRecord, decodingNeedsTheSixCommonMembersOnly)
{
    EXPECT_NO_THROW((void)TerminalRuntimeResponse::fromJson(requiredSix()));
    struct Case {
        const char* key;
        // Discarded is used as the mark because null is itself one of the values under test.
        Json value; // discarded: remove the key
    } failing[] = {
        {"ok", Json(Json::value_t::discarded)},
        {"ok", nullptr},
        {"serviceEpoch", "nope"},
        {"action", "Read"},
        {"version", 3},
        {"protocolVersion", "3"},
        {"latestOffset", -1},
        {"sessions", Json::object()},
    };
    for (const auto& c : failing) {
        Json j = requiredSix();
        if (c.value.is_discarded())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_THROW((void)TerminalRuntimeResponse::fromJson(j), JsonDecodeError) << c.key;
    }
    Json lenient = requiredSix();
    lenient["error"] = nullptr;
    lenient["unknown"] = 1;
    // Decoding accepts another protocol version; it is the reader that turns a mismatch into
    // incompatibleProtocol.
    lenient["protocolVersion"] = 4;
    lenient["ok"] = false;
    // 2^63 + 5 does not fit a signed 64-bit integer, so this fails if the offset is read as one.
    lenient["latestOffset"] = (1ull << 63) + 5;
    const auto r = TerminalRuntimeResponse::fromJson(lenient);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.protocolVersion, 4);
    EXPECT_EQ(r.latestOffset, (1ull << 63) + 5);
}

TEST(ResponseRecord, fullReadAnswerRoundTrips)
{
    auto r = response();
    // The line feed inside the data travels as base64 text, which is why the frame still holds
    // just one, at its end.
    r.data = std::string("\x1b[31mred\n", 9);
    r.cursor = TerminalRuntimeOutputCursor{Uuid::random(), 9};
    r.latestOffset = 9;
    r.hasGap = false;
    r.foregroundPID = 77;
    r.attention = std::vector<TerminalAttentionItem>{};
    r.eventHead = TerminalEventCursor{epoch, 12};
    r.features = TerminalRuntimeResponse::allFeatures();
    r.pendingWaits = 0;
    r.disconnects = std::vector<TerminalRuntimeDisconnectDiagnostic>{{"invalid_frame", std::nullopt, false, 0, 1.5}};
    r.agentGrant = TerminalAgentGrant{Uuid::random(), Uuid::random(), TerminalAgentGrant::makeToken()};
    const std::string frame = r.encodedTransportFrame();
    ASSERT_EQ(frame.back(), '\n');
    EXPECT_EQ(frame.find('\n'), frame.size() - 1) << "a line feed in the data never breaks the frame";
    // decodeLine takes the line without its line feed, so that byte is cut off first.
    const auto back = TerminalRuntimeResponse::decodeLine(std::string_view(frame).substr(0, frame.size() - 1));
    EXPECT_EQ(back.toJson(), r.toJson());
    EXPECT_EQ(back.data, r.data);
    EXPECT_EQ(r.toJson()["features"], Json::parse(R"(["restart_exited_v1","agent_tools_v1","event_wait_v1",)"
                                                  R"("command_lifecycle_v1","terminal_attention_v1"])"));
}

// Lines decode as the plain JSON route decodes them, whatever shape their data member has:
// the same record, or an error where that route fails.
TEST(ResponseRecord, linesWithTheirDataLastDecodeAsTheJsonRouteDoes)
{
    auto withData = response();
    // The length is passed because the data begins with a NUL, where a plain C string would end at
    // once.
    withData.data = std::string("\x00\xff output\r\n", 11);
    withData.latestOffset = 11;
    const std::string frame = withData.encodedTransportFrame().substr(0, withData.encodedTransportFrame().size() - 1);
    const std::string head = dumpCompact(requiredSix());
    // The object without its closing brace, so that each line below can attach its own data member
    // and close the object itself.
    const std::string open = head.substr(0, head.size() - 1);
    const std::string lines[] = {
        frame,
        open + R"(,"data":"")" + "}",              // no bytes
        open + R"(,"data":"Zm9v","cursor":null})", // data not last
        R"({"data":"Zm9v",)" + head.substr(1),     // data first
        open + R"(,"data":"Zm9\/"})",              // an escaped slash
        open + R"(,"data":"Zm9"})",                // malformed base64
        open + R"(,"data":"Zm9v","data":"YmFy"})", // the key twice
        open + R"(,"data":"YmFy","data":"Zm9v"})",
        R"({,"data":"Zm9v"})",                                  // no member before it
        open + R"(, "data":"Zm9v"})",                           // other spacing
        open + R"(,"session":{"x":1,"data":"Zm9v"}})",          // nested
        open.substr(0, open.size() - 2) + R"(,"data":"Zm9v"})", // a cut head
        R"({"ok":"text,"data":"Zm9v"})",
    };
    for (const auto& line : lines) {
        std::optional<TerminalRuntimeResponse> plain;
        try {
            // The expected outcome is computed by the plain route, not written down, so duplicate
            // keys and odd spacing need no ruling here. The catch is broad because the JSON parser
            // throws its own exception type, whereas decodeLine must report the same fault as
            // JsonDecodeError.
            plain = TerminalRuntimeResponse::fromJson(Json::parse(line));
        } catch (const std::exception&) {
        }
        if (!plain) {
            EXPECT_THROW((void)TerminalRuntimeResponse::decodeLine(line), JsonDecodeError) << line;
            continue;
        }
        const auto decoded = TerminalRuntimeResponse::decodeLine(line);
        EXPECT_EQ(decoded.toJson(), plain->toJson()) << line;
        EXPECT_EQ(decoded.data, plain->data) << line;
    }
}

TEST(ResponseRecord, frameAtTheBoundGoesOutUnchangedAndOneByteMoreIsReplaced)
{
    auto r = response(TerminalRuntimeAction::list);
    // An empty error is set before measuring so that its key and quotes are already counted. After
    // that each x adds exactly one byte, as it needs no escaping.
    r.error = "";
    r.features = TerminalRuntimeResponse::allFeatures();
    r.eventHead = TerminalEventCursor{epoch, 1};
    const std::size_t base = dumpCompact(r.toJson()).size();
    r.error = std::string(1048576 - base, 'x');
    const std::string atLimit = r.encodedTransportFrame();
    // The bound of 1048576 applies to the JSON text; the line feed comes on top.
    EXPECT_EQ(atLimit.size(), 1048577u);
    EXPECT_EQ(atLimit, dumpCompact(r.toJson()) + "\n");

    r.error->push_back('x');
    const std::string replaced = r.encodedTransportFrame();
    const Json j = Json::parse(replaced);
    // The replacement keeps the ID and action, so the client can still match it to its request,
    // while features and the event head are dropped.
    EXPECT_EQ(j, (Json{{"protocolVersion", 3},
                       {"version", "1.262.0-rc2"},
                       {"serviceEpoch", epoch.toString()},
                       {"id", requestID.toString()},
                       {"action", "list"},
                       {"ok", false},
                       {"error", "response_too_large"}}));
    EXPECT_EQ(replaced.back(), '\n');
}

TEST(ResponseRecord, frameBoundCountsTheOutputBytesToo)
{
    auto r = response(TerminalRuntimeAction::subscribe);
    // 786000 / 3 * 4 = 1048000 with no padding, which leaves 576 bytes for everything else.
    r.data = std::string(786000, '\xff'); // 1048000 bytes of base64
    r.error = "";
    const std::size_t base = dumpCompact(r.toJson()).size();
    // Guards the subtraction below: sizes are unsigned, so a larger base would wrap round to a
    // huge length.
    ASSERT_LT(base, 1048576u);
    r.error = std::string(1048576 - base, 'e');
    const std::string atLimit = r.encodedTransportFrame();
    EXPECT_EQ(atLimit.size(), 1048577u);
    EXPECT_EQ(Json::parse(atLimit), r.toJson());
    r.error->push_back('e');
    EXPECT_EQ(Json::parse(r.encodedTransportFrame())["error"], "response_too_large");
}

TEST(ResponseRecord, unwritableResponsesFailToEncode)
{
    auto r = response();
    r.session = TerminalRuntimeSessionInfo{};
    r.session->reminderPolicy = TerminalReminderPolicy{};
    // JSON has no number for infinity. The encoder has to throw instead of sending a line with
    // some other value in its place.
    r.session->reminderPolicy->longCommandSeconds = std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)r.encodedTransportFrame(), JsonEncodeError);
}

TEST(DisconnectDiagnostic, jsonAndHistory)
{
    const TerminalRuntimeDisconnectDiagnostic d{"write_deadline", std::nullopt, true, 10, 31.5};
    EXPECT_EQ(d.toJson(),
              Json::parse(R"({"reason":"write_deadline","subscribed":true,"queuedBytes":10,"idleSeconds":31.5})"));
    // An action that is not set is left out of the JSON, hence the key is added by hand. Its text
    // must match exactly: "Subscribe" fails the whole record.
    Json withAction = d.toJson();
    withAction["lastAction"] = "subscribe";
    EXPECT_EQ(TerminalRuntimeDisconnectDiagnostic::fromJson(withAction).lastAction, TerminalRuntimeAction::subscribe);
    withAction["lastAction"] = "Subscribe";
    EXPECT_THROW((void)TerminalRuntimeDisconnectDiagnostic::fromJson(withAction), JsonDecodeError);
    Json noQueue = d.toJson();
    noQueue.erase("queuedBytes");
    EXPECT_THROW((void)TerminalRuntimeDisconnectDiagnostic::fromJson(noQueue), JsonDecodeError);

    TerminalRuntimeDisconnectHistory history;
    history.record({"peer_closed", std::nullopt, false, 0, 1});
    history.record({"idle_deadline", std::nullopt, false, 0, 6});
    // Neither of these two endings leaves a record.
    EXPECT_TRUE(history.records().empty());
    for (int i = 0; i < 33; ++i)
        history.record({"invalid_frame", std::nullopt, false, i, -1});
    // The history holds 32 records and drops the oldest: of the 33 numbered 0 to 32, number 0 is
    // gone. The idle time of -1 is stored as 0.
    ASSERT_EQ(history.records().size(), 32u);
    EXPECT_EQ(history.records().front().queuedBytes, 1);
    EXPECT_EQ(history.records().back().queuedBytes, 32);
    EXPECT_EQ(history.records().front().idleSeconds, 0);
}

TEST(ResponseReader, checksEachAnswerAgainstItsRequest)
{
    using F = TerminalRuntimeResponseFailure;
    // Feeds the bytes to a new reader, so no epoch carries over from one check to the next. An
    // empty first value means that next did not throw, not that an answer was returned.
    const auto failureOf = [](const std::string& bytes, TerminalRuntimeAction action = TerminalRuntimeAction::read) {
        TerminalRuntimeResponseReader reader;
        reader.append(bytes);
        try {
            (void)reader.next(requestID, action);
        } catch (const TerminalRuntimeResponseError& e) {
            return std::pair{std::optional(e.failure), e.code};
        }
        return std::pair{std::optional<F>(), std::string()};
    };
    const auto line = [](Json j) { return dumpCompact(j) + "\n"; };
    // ok is false but there is no error text; the reader then reports "runtime_error" as the code.
    auto rejected = requiredSix();
    rejected["ok"] = false;

    EXPECT_EQ(failureOf(line(requiredSix())).first, std::nullopt);
    EXPECT_EQ(failureOf(line(requiredSix()), TerminalRuntimeAction::list).first, F::invalidResponse);
    EXPECT_EQ(failureOf("garbage\n").first, F::invalidResponse);
    EXPECT_EQ(failureOf(line([] {
                  auto j = requiredSix();
                  j["protocolVersion"] = 2;
                  return j;
              }()))
                  .first,
              F::incompatibleProtocol);
    EXPECT_EQ(failureOf(line(rejected)), (std::pair{std::optional(F::rejected), std::string("runtime_error")}));
    rejected["error"] = "control_owned";
    EXPECT_EQ(failureOf(line(rejected)), (std::pair{std::optional(F::rejected), std::string("control_owned")}));
    // A code may hold letters, digits and underscores, and 64 letters are the longest accepted
    // here. A code outside these rules makes the answer invalidResponse, so its text is not passed
    // on as a rejection.
    rejected["error"] = "has space";
    EXPECT_EQ(failureOf(line(rejected)).first, F::invalidResponse);
    rejected["error"] = "has-hyphen";
    EXPECT_EQ(failureOf(line(rejected)).first, F::invalidResponse);
    rejected["error"] = "fehler_\u00fcber_\u0663"; // letters and digits of other scripts
    EXPECT_EQ(failureOf(line(rejected)),
              (std::pair{std::optional(F::rejected), std::string("fehler_\u00fcber_\u0663")}));
    rejected["error"] = std::string(64, 'a');
    EXPECT_EQ(failureOf(line(rejected)).first, F::rejected);
    rejected["error"] = std::string(65, 'a');
    EXPECT_EQ(failureOf(line(rejected)).first, F::invalidResponse);
    // No line feed has arrived yet, but the reader gives up as soon as the bound is passed and
    // does not go on collecting.
    EXPECT_EQ(failureOf(std::string(1048577, ' ')).first, F::frameTooLarge);
    EXPECT_EQ(failureOf(std::string(1048577, ' ') + "\n").first, F::frameTooLarge);
}

TEST(ResponseReader, waitsForWholeLinesAndNoticesANewDaemon)
{
    TerminalRuntimeResponseReader reader;
    const std::string first = dumpCompact(requiredSix()) + "\n";
    reader.append(first.substr(0, 10));
    // Ten bytes without a line feed yield an empty result, not an error, and stay buffered for the
    // next append.
    EXPECT_FALSE(reader.next(requestID, TerminalRuntimeAction::read));
    reader.append(first.substr(10));
    auto other = requiredSix();
    other["serviceEpoch"] = Uuid::random().toString();
    // Both answers are now waiting. The first call to next must take one line and leave the second
    // untouched, epoch included.
    reader.append(dumpCompact(other) + "\n");
    EXPECT_TRUE(reader.next(requestID, TerminalRuntimeAction::read));
    EXPECT_EQ(reader.serviceEpoch(), epoch);
    // The first accepted answer fixed the epoch. The exception is caught by hand because its
    // failure value is checked too.
    try {
        (void)reader.next(requestID, TerminalRuntimeAction::read);
        ADD_FAILURE();
    } catch (const TerminalRuntimeResponseError& e) {
        EXPECT_EQ(e.failure, TerminalRuntimeResponseFailure::serviceChanged);
    }
}
