/*
 * Checks the JSON form of session events, batches, registered snapshots and cursors, along with
 * the wire codes of read errors. Several cases start from a valid JSON text, change or drop a
 * single key with a helper and expect either an equal value or a JsonDecodeError. Round trips
 * compare parsed JSON rather than text, so spacing does not matter.
 */
#include "runtime-core/events/TerminalSessionEvent.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const char* const event =
    R"({"cursor":{"appEpoch":"00000000-0000-0000-0000-0000000000E1","sequence":4},)"
    R"("tabID":"00000000-0000-0000-0000-000000000002","kind":"commandFinished","occurredAt":99.75,)"
    R"("commandID":"00000000-0000-0000-0000-000000000003","commandState":"completed_unknown_status"})";

// Returns the parsed text with one key replaced or added, or erased when the value is the
// discarded marker. Null cannot serve as the marker, because it is itself a value under test.
Json with(const char* text, const char* key, Json value)
{
    Json j = Json::parse(text);
    if (value.is_discarded())
        j.erase(key);
    else
        j[key] = std::move(value);
    return j;
}

const Json removed = Json(Json::value_t::discarded);

} // namespace

TEST(SessionEventRecords, cursorSequencesAreUnsigned64)
{
    const auto epoch = "00000000-0000-0000-0000-0000000000E1";
    const auto cursor = [&](const char* sequence) {
        // Splices the number in as raw text, so that values no 64-bit integer can hold reach the
        // parser unchanged.
        return Json::parse(std::string(R"({"appEpoch":")") + epoch + R"(","sequence":)" + sequence + "}");
    };
    EXPECT_EQ(TerminalEventCursor::fromJson(cursor("0")).sequence, 0u);
    EXPECT_EQ(TerminalEventCursor::fromJson(cursor("18446744073709551615")).sequence, UINT64_MAX);
    // 18446744073709551616 is 2^64, one past the largest sequence; a fraction, a null and a quoted
    // number are refused as well, not converted.
    for (const char* bad : {"-1", "1.5", "18446744073709551616", "null", "\"3\""})
        EXPECT_THROW((void)TerminalEventCursor::fromJson(cursor(bad)), JsonDecodeError) << bad;
}

TEST(SessionEventRecords, eventsRoundTripAndDecodeStrictly)
{
    const auto e = TerminalSessionEvent::fromJson(Json::parse(event));
    EXPECT_EQ(e.toJson(), Json::parse(event));
    EXPECT_EQ(e.commandState, TerminalCommandLifecycleState::completedUnknownStatus);

    EXPECT_THROW((void)TerminalSessionEvent::fromJson(with(event, "occurredAt", removed)), JsonDecodeError);
    EXPECT_THROW((void)TerminalSessionEvent::fromJson(with(event, "kind", "CommandFinished")), JsonDecodeError);
    // Optional covers a missing or null key, not a bad one: location may be absent, yet an unknown
    // name for it throws.
    EXPECT_THROW((void)TerminalSessionEvent::fromJson(with(event, "location", "main_window")), JsonDecodeError);
    EXPECT_EQ(TerminalSessionEvent::fromJson(with(event, "extra", 1)), e);
    const auto nullRevision = TerminalSessionEvent::fromJson(with(event, "revision", nullptr));
    EXPECT_FALSE(nullRevision.revision);
    EXPECT_FALSE(nullRevision.toJson().contains("revision"));
    // No attention item is present, so decoding does not tie the kind to the members that come
    // with it.
    EXPECT_NO_THROW((void)TerminalSessionEvent::fromJson(with(event, "kind", "attentionCreated")));

    auto later = e;
    later.occurredAt = later.occurredAt.addingSeconds(1);
    EXPECT_NE(later, e);
}

TEST(SessionEventRecords, batchesAndRegisteredSnapshots)
{
    const char* empty = R"({"events":[],"nextCursor":{"appEpoch":"00000000-0000-0000-0000-0000000000E1",)"
                        R"("sequence":9},"hasMore":false})";
    EXPECT_EQ(TerminalEventBatch::fromJson(Json::parse(empty)).toJson(), Json::parse(empty));
    Json full = Json::parse(empty);
    full["events"].push_back(Json::parse(event));
    full["events"].push_back(Json::parse(event));
    full["hasMore"] = true;
    EXPECT_EQ(TerminalEventBatch::fromJson(full).toJson(), full);
    // Breaks the second event, at index 1, so the expected path proves that the array index is
    // reported too.
    full["events"][1]["tabID"] = "nope";
    try {
        (void)TerminalEventBatch::fromJson(full);
        ADD_FAILURE();
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.key(), "events[1].tabID");
    }

    const char* registered = R"({"id":"00000000-0000-0000-0000-000000000002","location":"detached"})";
    EXPECT_EQ(TerminalRegisteredSessionSnapshot::fromJson(Json::parse(registered)).toJson(), Json::parse(registered));
    EXPECT_THROW((void)TerminalRegisteredSessionSnapshot::fromJson(with(registered, "location", removed)),
                 JsonDecodeError);
    EXPECT_EQ(wireCode(TerminalEventReadError::appRestarted), "app_restarted");
    EXPECT_EQ(wireCode(TerminalEventReadError::cursorExpired), "cursor_expired");
    EXPECT_EQ(wireCode(TerminalEventReadError::futureCursor), "future_cursor");
}
