/*
 * Checks how API keys are saved, read, moved and deleted through TerminalPreferences, with
 * CorvaneKeychain used directly to prepare and inspect what is stored. The tests work with two
 * service names, current and legacy, which share one account name per provider family. Reading or
 * saving through the preferences can move a key from the legacy service to the current one, so the
 * direct reads come after those calls to show where the key ended up.
 */
#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/CorvaneKeychain.h"
#include "common/PrivateFiles.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace corvane;
using A = AIProviderKind;

namespace {

// Runs inside scripts/with-secret-service.sh: a real Secret Service, empty at start.
class AIKeychainTest : public ::testing::Test {
protected:
    // The Secret Service outlives a single test, unlike the temporary home, so leftovers are
    // deleted for each family under both names.
    void TearDown() override
    {
        for (const auto kind : A::allCases()) {
            CorvaneKeychain::deleteItem(current, kind.keychainAccount());
            CorvaneKeychain::deleteItem(legacy, kind.keychainAccount());
        }
    }

    // Declared before `defaults`, because members are initialised in this order and `defaults`
    // takes its path from `home`.
    corvane::testing::TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
    const std::string current = TerminalPreferences::aiCredentialsService();
    const std::string legacy = std::string(TerminalPreferences::legacyAICredentialsService);
};

} // namespace

TEST_F(AIKeychainTest, serviceAndAccountNames)
{
    // The names are spelled out because a changed name would make keys already stored under the
    // old one unreachable.
    EXPECT_EQ(current, "com.corvane.terminal.ai-credentials");
    EXPECT_EQ(legacy, "com.corvane.credentials");
}

TEST_F(AIKeychainTest, freshInstallationHasNoKeyAndNoExplicitConfiguration)
{
    TerminalPreferences p(defaults);
    EXPECT_EQ(p.apiKey(), "");
    EXPECT_FALSE(p.hasAPIKey());
    EXPECT_FALSE(p.hasExplicitAIConfiguration());
    // The key is stored without going through `p`, so the next check passes only if the keychain
    // is consulted at the time of the call.
    CorvaneKeychain::save("sk-1", current, A(A::ostrel).keychainAccount());
    EXPECT_TRUE(p.hasExplicitAIConfiguration()) << "a stored key counts";
}

TEST_F(AIKeychainTest, savedKeysAreTrimmedStoredPerFamilyAndNeverInTheDefaults)
{
    TerminalPreferences p(defaults);
    int notified = 0;
    auto c = p.objectWillChange.connect([&] { ++notified; });
    EXPECT_TRUE(p.saveAPIKey("  sk-ostrel-123 \n"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(p.apiKey(), "sk-ostrel-123");
    EXPECT_EQ(CorvaneKeychain::read(current, "ai-provider/ostrel/api-key"), "sk-ostrel-123");
    // Switching the family only changes which account apiKey and hasAPIKey look at; storedAPIKey
    // names its family and still finds the first key.
    p.aiProvider.set(A::openAI);
    EXPECT_FALSE(p.hasAPIKey()) << "each family has its own key";
    EXPECT_EQ(p.storedAPIKey(A::ostrel), "sk-ostrel-123");
    std::string file;
    // An assertion, because a failed read could leave `file` empty and the search below would then
    // pass for the wrong reason.
    ASSERT_TRUE(readFileBounded(home.defaultsFile(), 1 << 20, file));
    EXPECT_EQ(file.find("sk-ostrel-123"), std::string::npos);
}

TEST_F(AIKeychainTest, aLegacyKeyMovesToTheCurrentServiceOnFirstRead)
{
    const std::string account = A(A::anthropic).keychainAccount();
    CorvaneKeychain::save("sk-legacy", legacy, account);
    TerminalPreferences p(defaults);
    // This read has a side effect: it writes the key under the current service and removes the
    // legacy item. The second read below is then answered from the current service.
    EXPECT_EQ(p.storedAPIKey(A::anthropic), "sk-legacy");
    EXPECT_EQ(CorvaneKeychain::read(current, account), "sk-legacy");
    EXPECT_EQ(CorvaneKeychain::read(legacy, account), "");
    EXPECT_EQ(p.storedAPIKey(A::anthropic), "sk-legacy");
}

TEST_F(AIKeychainTest, theCurrentKeyWinsAndTheLegacyOneIsLeftAlone)
{
    const std::string account = A(A::ostrel).keychainAccount();
    CorvaneKeychain::save("sk-new", current, account);
    CorvaneKeychain::save("sk-old", legacy, account);
    TerminalPreferences p(defaults);
    EXPECT_EQ(p.apiKey(), "sk-new");
    EXPECT_EQ(CorvaneKeychain::read(legacy, account), "sk-old");
}

TEST_F(AIKeychainTest, savingBlankTextRemovesTheKeyUnlessALegacyKeyComesForward)
{
    const std::string account = A(A::ostrel).keychainAccount();
    TerminalPreferences p(defaults);
    ASSERT_TRUE(p.saveAPIKey("sk-1"));
    // The result tells whether a key is stored after the call, not whether the given text was
    // saved. Blank text gives false here, but true further down, where the legacy key takes the
    // empty place.
    EXPECT_FALSE(p.saveAPIKey("   "));
    EXPECT_EQ(CorvaneKeychain::read(current, account), "");

    ASSERT_TRUE(p.saveAPIKey("sk-2"));
    CorvaneKeychain::save("sk-legacy", legacy, account);
    EXPECT_TRUE(p.saveAPIKey(" ")) << "the legacy key is brought forward by the same call";
    EXPECT_EQ(CorvaneKeychain::read(current, account), "sk-legacy");
    EXPECT_EQ(CorvaneKeychain::read(legacy, account), "");
}

TEST_F(AIKeychainTest, deleteRemovesBothLocations)
{
    const std::string account = A(A::ostrel).keychainAccount();
    CorvaneKeychain::save("sk-new", current, account);
    CorvaneKeychain::save("sk-old", legacy, account);
    TerminalPreferences p(defaults);
    int notified = 0;
    auto c = p.objectWillChange.connect([&] { ++notified; });
    p.deleteAPIKey();
    // Two items are deleted, yet observers hear of it once.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(p.apiKey(), "");
    EXPECT_EQ(CorvaneKeychain::read(legacy, account), "");
}

TEST_F(AIKeychainTest, aSavedKeyRemembersTheOriginItWasSavedFor)
{
    TerminalPreferences p(defaults);
    EXPECT_EQ(p.apiKeyOrigin(A::ostrel), "");
    // setAIBaseURL returns an error or nothing, so a false result means that the address was
    // accepted.
    ASSERT_FALSE(p.setAIBaseURL("https://Gateway.Example.com:8443/v1/"));
    ASSERT_TRUE(p.saveAPIKey("sk-origin"));
    // The origin is the scheme, the host in lower case and the port; the path "/v1/" is dropped.
    EXPECT_EQ(p.apiKeyOrigin(A::ostrel), "https://gateway.example.com:8443");
    EXPECT_EQ(p.apiKeyOrigin(A::openAI), "") << "per family";
    ASSERT_FALSE(p.setAIBaseURL("https://other.example.com/v1"));
    EXPECT_EQ(p.apiKeyOrigin(A::ostrel), "https://gateway.example.com:8443") << "moving the address does not move it";
    // A second object over the same defaults shows that the origin is persisted and not just held
    // in memory.
    TerminalPreferences reloaded(defaults);
    EXPECT_EQ(reloaded.apiKeyOrigin(A::ostrel), "https://gateway.example.com:8443");
    p.deleteAPIKey();
    EXPECT_EQ(p.apiKeyOrigin(A::ostrel), "");
}
