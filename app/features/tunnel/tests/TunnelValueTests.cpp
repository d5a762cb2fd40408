// The tunnel's values: configuration checks and endpoints, the status's derived values, channel
// numbering, the helper platforms and the preset store.

#include "app/features/tunnel/SessionTunnelChannelNumbers.h"
#include "app/features/tunnel/SessionTunnelHelperPlatform.h"
#include "app/features/tunnel/SessionTunnelPresetStore.h"
#include "app/features/tunnel/SessionTunnelTexts.h"
#include "app/model/L10n.h"
#include "common/tests/TemporaryHome.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

namespace {

using Error = SessionTunnelConfigurationError;

std::optional<Error> validationError(const SessionTunnelConfiguration& configuration)
{
    try {
        (void)configuration.validated();
        return std::nullopt;
    } catch (const Failure<Error>& failure) {
        return failure.error;
    }
}

TEST(TunnelConfiguration, validationReportsTheFirstFailingCheck)
{
    struct Case {
        std::string host;
        std::int64_t targetPort, localPort;
        std::optional<Error> expected;
    };
    const std::vector<Case> cases{
        {"   ", 0, 70000, Error::missingTargetHost},
        {"\n\t", 22, 13306, Error::missingTargetHost},
        {"db", 0, 70000, Error::invalidTargetPort},
        {"db", 65536, 13306, Error::invalidTargetPort},
        {"db", 22, 0, Error::invalidLocalPort},
        {"db", 22, -1, Error::invalidLocalPort},
        {"db", 1, 65535, std::nullopt},
        {"db", 65535, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            validationError({.name = "", .targetHost = c.host, .targetPort = c.targetPort, .localPort = c.localPort}),
            c.expected)
            << c.host << " " << c.targetPort << " " << c.localPort;
}

TEST(TunnelConfiguration, validationTrimsNameAndHostAndKeepsAnEmptyName)
{
    const auto valid = SessionTunnelConfiguration{.name = "  My DB \n",
                                                  .targetHost = " db.internal ",
                                                  .targetPort = 5432,
                                                  .localPort = 15432}
                           .validated();
    EXPECT_EQ(valid, (SessionTunnelConfiguration{
                         .name = "My DB", .targetHost = "db.internal", .targetPort = 5432, .localPort = 15432}));
    const auto unnamed =
        SessionTunnelConfiguration{.name = "  ", .targetHost = "db", .targetPort = 1, .localPort = 2}.validated();
    EXPECT_EQ(unnamed.name, "");
    EXPECT_EQ(unnamed.displayName(), L10n::string("session_tunnel.default_name"));
}

TEST(TunnelConfiguration, endpoints)
{
    struct Case {
        std::string host;
        std::string remote;
    };
    for (const auto& c : std::vector<Case>{{"::1", "[::1]:5432"}, {"[::1]", "[::1]:5432"}, {" db ", "db:5432"}})
        EXPECT_EQ((SessionTunnelConfiguration{.targetHost = c.host, .targetPort = 5432}.remoteEndpoint()), c.remote);
    EXPECT_EQ(SessionTunnelConfiguration{.localPort = 13306}.localEndpoint(), "127.0.0.1:13306");
}

TEST(TunnelStatus, initialStatusIsActiveAndOnlyFailedIsNot)
{
    const SessionTunnelConfiguration configuration{.targetHost = "db", .targetPort = 1, .localPort = 2};
    auto status = SessionTunnelStatus::initial(configuration);
    EXPECT_EQ(status.phase, SessionTunnelPhase::starting);
    EXPECT_EQ(status.configuration, configuration);
    EXPECT_FALSE(status.startedAt);
    EXPECT_TRUE(status.clients.empty());
    for (const auto phase : {SessionTunnelPhase::starting, SessionTunnelPhase::running, SessionTunnelPhase::stopping,
                             SessionTunnelPhase::failed}) {
        status.phase = phase;
        EXPECT_EQ(status.isActive(), phase != SessionTunnelPhase::failed);
        EXPECT_EQ(fromString<SessionTunnelPhase>(toString(phase)), phase);
    }
    EXPECT_FALSE(fromString<SessionTunnelPhase>("Running"));
    status.uploadedBytes = 10;
    status.downloadedBytes = 32;
    EXPECT_EQ(status.totalTransferredBytes(), 42);
}

TEST(TunnelChannels, numbersCountFromOneWrapAndSkipOpenOnes)
{
    std::set<std::uint32_t> open;
    const auto inUse = [&](std::uint32_t n) { return open.contains(n); };
    SessionTunnelChannelNumbers numbers;
    EXPECT_EQ(numbers.take(inUse), 1u);
    EXPECT_EQ(numbers.take(inUse), 2u);
    EXPECT_EQ(numbers.take(inUse), 3u); // channel 1 closing changes nothing

    SessionTunnelChannelNumbers wrapping(4294967295u);
    EXPECT_EQ(wrapping.take(inUse), 4294967295u);
    EXPECT_EQ(wrapping.take(inUse), 1u);

    // After the wrap, numbers still open are passed over.
    open = {1, 2, 4};
    SessionTunnelChannelNumbers reused(4294967295u);
    EXPECT_EQ(reused.take(inUse), 4294967295u);
    EXPECT_EQ(reused.take(inUse), 3u);
    EXPECT_EQ(reused.take(inUse), 5u);
    EXPECT_EQ(reused.next(), 6u);
}

TEST(TunnelHelperPlatform, probeAnswers)
{
    using P = SessionTunnelHelperPlatform;
    struct Case {
        std::string data;
        std::optional<P> expected;
    };
    const std::vector<Case> cases{
        {" Linux |X86_64\n", P::linuxAMD64},  {"linux|amd64", P::linuxAMD64},     {"linux|aarch64", P::linuxARM64},
        {"Linux|arm64", P::linuxARM64},       {"Darwin|aarch64", P::darwinARM64}, {"Darwin|x86_64", P::darwinAMD64},
        {"linux|x86_64|more", P::linuxAMD64}, {"linux x86_64", std::nullopt},     {"linux|", std::nullopt},
        {"unknown|unknown", std::nullopt},    {"freebsd|amd64", std::nullopt},    {"linux|armv7l", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSessionTunnelHelperPlatform(c.data), c.expected) << c.data;
    for (const auto platform : {P::linuxAMD64, P::linuxARM64, P::darwinAMD64, P::darwinARM64})
        EXPECT_EQ(fromString<P>(toString(platform)), platform);
}

TEST(TunnelTexts, uptimeAndByteCounts)
{
    struct Case {
        double seconds;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{0, "00:00"},
                                           {59, "00:59"},
                                           {61.9, "01:01"},
                                           {3599, "59:59"},
                                           {3600, "01:00:00"},
                                           {360000, "100:00:00"},
                                           {-0.5, "00:00"},
                                           {-90, "00:00"}})
        EXPECT_EQ(SessionTunnelTexts::uptimeText(c.seconds), c.text) << c.seconds;
    struct Bytes {
        std::int64_t count;
        std::string text;
    };
    for (const auto& c : std::vector<Bytes>{{0, "0 KB"},
                                            {1024, "1 KB"},
                                            {1500, "2 KB"},
                                            {1024 * 1024, "1.0 MB"},
                                            {5 * 1024 * 1024 + 512 * 1024, "5.5 MB"},
                                            {3LL * 1024 * 1024 * 1024, "3.00 GB"}})
        EXPECT_EQ(SessionTunnelTexts::byteCountText(c.count), c.text) << c.count;
    EXPECT_EQ(SessionTunnelTexts::presetRouteText("db.internal", 5432, 15432),
              "db.internal:5432 \u2192 127.0.0.1:15432");
}

class TunnelPresets : public ::testing::Test {
protected:
    corvane::testing::TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};

    static SessionTunnelConfiguration configuration(std::string name, std::string host, std::int64_t local = 13306)
    {
        return {.name = std::move(name), .targetHost = std::move(host), .targetPort = 3306, .localPort = local};
    }
    static Date at(double seconds) { return Date::fromUnixSeconds(1'700'000'000 + seconds); }
};

TEST_F(TunnelPresets, recordingTheSameConfigurationUpdatesItsPreset)
{
    const auto first = SessionTunnelPresetStore::record(configuration("MySQL", "db"), defaults_, at(0));
    ASSERT_EQ(first.size(), 1u);
    const auto again = SessionTunnelPresetStore::record(configuration(" MySQL ", " db\n"), defaults_, at(10));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, first[0].id);
    EXPECT_EQ(again[0].useCount, 2);
    EXPECT_EQ(again[0].lastUsedAt, at(10));
    // Another local port, name or letter case is another preset; the newest comes first.
    (void)SessionTunnelPresetStore::record(configuration("MySQL", "db", 13307), defaults_, at(20));
    (void)SessionTunnelPresetStore::record(configuration("Other", "db"), defaults_, at(30));
    const auto list = SessionTunnelPresetStore::record(configuration("MySQL", "DB"), defaults_, at(40));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].targetHost, "DB");
    EXPECT_EQ(SessionTunnelPresetStore::load(UserDefaults(home_.defaultsFile().string())), list);
}

TEST_F(TunnelPresets, aFullListKeepsTheNewestTwelve)
{
    for (int i = 0; i < 12; ++i)
        (void)SessionTunnelPresetStore::record(configuration("p" + std::to_string(i), "db"), defaults_, at(100 + i));
    auto list = SessionTunnelPresetStore::record(configuration("new", "db"), defaults_, at(200));
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().name, "new");
    EXPECT_EQ(list.back().name, "p1"); // p0, the oldest, went
    // A use older than every stored one falls out again at once.
    list = SessionTunnelPresetStore::record(configuration("old", "db"), defaults_, at(0));
    ASSERT_EQ(list.size(), 12u);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& p) { return p.name == "old"; }));
}

TEST_F(TunnelPresets, equalDatesOrderByUseCountThenKeepTheirOrder)
{
    const auto p = [](std::string name, std::int64_t count) {
        return SessionTunnelPreset{
            .id = Uuid::random(), .name = std::move(name), .lastUsedAt = at(5), .useCount = count};
    };
    std::vector<SessionTunnelPreset> list{p("a", 1), p("b", 3), p("c", 1), p("d", 3)};
    SessionTunnelPresetStore::sort(list);
    std::string order;
    for (const auto& preset : list)
        order += preset.name;
    EXPECT_EQ(order, "bdac");
}

TEST_F(TunnelPresets, anUnreadableListLoadsEmptyAndAnInvalidConfigurationWritesNothing)
{
    (void)SessionTunnelPresetStore::record(configuration("MySQL", "db"), defaults_, at(0));
    auto stored = *defaults_.object(SessionTunnelPresetStore::storageKey);
    ASSERT_TRUE(stored.is_array());
    EXPECT_EQ(stored[0]["lastUsedAt"], "2023-11-14T22:13:20Z");
    const auto id = stored[0]["id"].get<std::string>();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << "upper-case UUID text: " << id;
    stored[0].erase("useCount");
    defaults_.set(SessionTunnelPresetStore::storageKey, stored);
    EXPECT_TRUE(SessionTunnelPresetStore::load(defaults_).empty());

    // Nothing is written for an invalid configuration, not even over the damaged value.
    EXPECT_TRUE(SessionTunnelPresetStore::record(configuration("x", " "), defaults_, at(1)).empty());
    EXPECT_TRUE(
        SessionTunnelPresetStore::record({.targetHost = "db", .targetPort = 0, .localPort = 1}, defaults_, at(1))
            .empty());
    EXPECT_EQ(*defaults_.object(SessionTunnelPresetStore::storageKey), stored);
    // The next valid record starts a fresh list.
    const auto fresh = SessionTunnelPresetStore::record(configuration("MySQL", "db"), defaults_, at(2));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].useCount, 1);
}

} // namespace
