#include "app/features/update/OstrelUpdateConfiguration.h"
#include "app/features/update/UpdateVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;

TEST(UpdateVersion, ordersReleasesAndPreReleases)
{
    // Each row: a < b.
    const std::vector<std::pair<std::string, std::string>> ascending{
        {"1.262.0", "1.263.0"},
        {"1.262.0-rc2", "1.262.0"},
        {"1.262.0-rc2", "1.262.0-rc10"},
        {"1.262.0-beta", "1.262.0-rc1"},
        {"1.262.0-rc", "1.262.0-rc.1"},
        {"1.262.0-1", "1.262.0-alpha"},
        {"1.9", "1.10"},
        {"1.262", "1.262.1"},
        {"v1.262.0", "2"},
        {"0.9.9", "1.0.0-alpha"},
        {"1.262.0-rc2", "v1.262.0-rc3"},
    };
    for (const auto& [a, b] : ascending) {
        const auto va = UpdateVersion::parse(a);
        const auto vb = UpdateVersion::parse(b);
        ASSERT_TRUE(va && vb) << a << " " << b;
        EXPECT_LT(*va, *vb) << a << " < " << b;
        EXPECT_GT(*vb, *va) << b << " > " << a;
    }
    const std::vector<std::pair<std::string, std::string>> equal{
        {"1.262", "1.262.0"}, {"v1.2.3", "1.2.3"}, {"1.2.3+build.7", "1.2.3"}, {"01.2", "1.2"}};
    for (const auto& [a, b] : equal)
        EXPECT_EQ(*UpdateVersion::parse(a), *UpdateVersion::parse(b)) << a << " = " << b;
    for (const auto* bad : {"", "v", "abc", "1..2", "1.", "1.2-", "1.2 beta", "-1", "99999999999999999999999"})
        EXPECT_FALSE(UpdateVersion::parse(bad)) << bad;
}

TEST(UpdateVersion, theNewestNewerDefaultChannelEntryIsTheUpdate)
{
    std::vector<AppcastItem> items{
        {.title = "old", .version = "1200", .shortVersionString = "1.200.0"},
        {.title = "beta", .version = "1300", .shortVersionString = "1.300.0", .channel = "beta"},
        {.title = "next", .version = "1263", .shortVersionString = "1.263.0"},
        {.title = "bad", .version = "x", .shortVersionString = "latest"},
        {.title = "final", .version = "1.262.0", .shortVersionString = ""},
    };
    const auto update = newestUpdate(items, "1.262.0-rc2");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title, "next");
    EXPECT_FALSE(newestUpdate(items, "1.263.0"));
    EXPECT_FALSE(newestUpdate(items, "not a version"));
    EXPECT_EQ(newestUpdate({items[4]}, "1.262.0-rc2")->title, "final");
}

TEST(UpdateConfiguration, feedAddressesAndTheirServers)
{
    EXPECT_EQ(OstrelUpdateConfiguration::feedURL("https://updates.example.org/"),
              "https://updates.example.org/api/v1/public/app-updates/"
              "appcast.xml?app_id=corvane&platform=linux&channel=stable");
    EXPECT_EQ(
        OstrelUpdateConfiguration::feedURL("http://127.0.0.1:8123"),
        "http://127.0.0.1:8123/api/v1/public/app-updates/appcast.xml?app_id=corvane&platform=linux&channel=stable");
    EXPECT_TRUE(OstrelUpdateConfiguration::feedURL("http://[::1]:9000"));
    EXPECT_TRUE(OstrelUpdateConfiguration::feedURL("http://localhost"));
    for (const auto* refused : {"", "http://updates.example.org", "ftp://example.org", "https://", "https://user@host",
                                "https://host/path?x=1", "http://127.0.0.1.evil.example"})
        EXPECT_FALSE(OstrelUpdateConfiguration::feedURL(refused)) << refused;

    ::unsetenv("XCTestConfigurationFilePath");
    EXPECT_FALSE(OstrelUpdateConfiguration::isRunningUnderTests());
    ::setenv("XCTestConfigurationFilePath", "", 1);
    EXPECT_TRUE(OstrelUpdateConfiguration::isRunningUnderTests());
    ::unsetenv("XCTestConfigurationFilePath");
}
