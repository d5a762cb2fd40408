/*
 * Checks how wait specs and wait results are decoded from JSON and written back. Both tests of
 * specs start from the minimal object built by the helper and add or spoil one part at a time.
 * Decoding rejects missing required keys, unknown enum names and wrong JSON types with
 * JsonDecodeError, but lets out-of-range numbers through.
 */
#include "runtime-core/waits/TerminalWaitError.h"
#include "runtime-core/waits/TerminalWaitResult.h"
#include "runtime-core/waits/TerminalWaitSpec.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The letter in the epoch is upper case on purpose: output is compared with this text, so writing
// it as e1 would fail the tests.
const char* const cursor = R"({"appEpoch":"00000000-0000-0000-0000-0000000000E1","sequence":3})";

Json spec(const char* condition) { return Json{{"condition", condition}, {"after", Json::parse(cursor)}}; }

} // namespace

TEST(WaitRecords, specTimeoutDefaultsToThirtyOnlyWhenAbsent)
{
    const auto plain = TerminalWaitSpec::fromJson(spec("events"));
    EXPECT_EQ(plain.timeoutSeconds, 30);
    EXPECT_EQ(plain.toJson(), (Json{{"condition", "events"}, {"after", Json::parse(cursor)}, {"timeoutSeconds", 30}}));
    // An explicit null counts as absent and also gives 30, whereas 0 below is kept as 0.
    auto nullTimeout = spec("events");
    nullTimeout["timeoutSeconds"] = nullptr;
    EXPECT_EQ(TerminalWaitSpec::fromJson(nullTimeout).timeoutSeconds, 30);
    for (double t : {0.0, 61.0, -1.0, 2.5}) {
        auto j = spec("events");
        j["timeoutSeconds"] = t;
        EXPECT_EQ(TerminalWaitSpec::fromJson(j).timeoutSeconds, t) << "decoding does not check the range";
    }
}

TEST(WaitRecords, specDecodingIsStrictAboutFormsOnly)
{
    auto full = spec("agentState");
    full["tabID"] = "00000000-0000-0000-0000-000000000001";
    full["commandID"] = "00000000-0000-0000-0000-000000000002";
    full["instanceID"] = "00000000-0000-0000-0000-000000000003";
    full["runID"] = "00000000-0000-0000-0000-000000000004";
    full["activity"] = "blocked";
    full["revision"] = -4;
    full["timeoutSeconds"] = 12.5;
    // Comparing whole objects catches a dropped or altered field, including the negative revision
    // and the fractional timeout.
    EXPECT_EQ(TerminalWaitSpec::fromJson(full).toJson(), full);
    auto extra = spec("commandFinished");
    extra["unknown"] = true;
    // Unknown keys are ignored, and commandFinished decodes even without a commandID.
    EXPECT_NO_THROW((void)TerminalWaitSpec::fromJson(extra));

    Json noAfter{{"condition", "events"}};
    EXPECT_THROW((void)TerminalWaitSpec::fromJson(noAfter), JsonDecodeError);
    EXPECT_THROW((void)TerminalWaitSpec::fromJson(spec("Events")), JsonDecodeError);
    auto badActivity = spec("agentState");
    badActivity["activity"] = "sleeping";
    EXPECT_THROW((void)TerminalWaitSpec::fromJson(badActivity), JsonDecodeError);
    auto badTimeout = spec("events");
    badTimeout["timeoutSeconds"] = "30";
    EXPECT_THROW((void)TerminalWaitSpec::fromJson(badTimeout), JsonDecodeError);
}

TEST(WaitRecords, resultsWriteOnlyWhatTheyCarry)
{
    const TerminalWaitResult timeout("abcd-lower", TerminalWaitOutcome::timeout,
                                     TerminalEventCursor::fromJson(Json::parse(cursor)));
    // Fields that were not set must leave no key at all; even a null commandID would break this
    // equality. The waitID is kept as given, with no UUID form required.
    EXPECT_EQ(timeout.toJson(),
              (Json{{"waitID", "abcd-lower"}, {"outcome", "timeout"}, {"cursor", Json::parse(cursor)}}));

    TerminalWaitResult matched("W", TerminalWaitOutcome::matched, timeout.cursor);
    matched.commandID = Uuid::random();
    matched.commandState = TerminalCommandLifecycleState::failed;
    matched.revision = 9;
    const Json j = matched.toJson();
    EXPECT_EQ(TerminalWaitResult::fromJson(j).toJson(), j);
    for (const char* key : {"cursor", "waitID", "outcome"}) {
        // A fresh copy each round keeps exactly one key missing.
        Json broken = j;
        broken.erase(key);
        EXPECT_THROW((void)TerminalWaitResult::fromJson(broken), JsonDecodeError) << key;
    }
    Json badOutcome = j;
    badOutcome["outcome"] = "timedOut";
    EXPECT_THROW((void)TerminalWaitResult::fromJson(badOutcome), JsonDecodeError);
    EXPECT_EQ(toString(TerminalWaitError::capacityExceeded), "capacityExceeded");
    EXPECT_EQ(fromString<TerminalWaitError>("duplicateID"), TerminalWaitError::duplicateID);
    // Adding or removing an outcome means updating this count.
    EXPECT_EQ(EnumTable<TerminalWaitOutcome>::entries.size(), 10u);
}
