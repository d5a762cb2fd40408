/*
 * Checks how keys kept in the desktop's Secret Service reach a client configuration. Each test
 * stores keys under the provider's account, then builds a configuration from the settings, by
 * resolving them or from a model choice, and compares the key it carries. The environment holds
 * the gateway's public key throughout, so a stored key has to win over it.
 */
#include "app/features/ai/AICommandModelChoice.h"
#include "app/features/ai/AIExplainClient.h"
#include "app/features/ai/tests/FakeProviderServer.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/CorvaneKeychain.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using A = AIProviderKind;
using Configuration = AIExplainClient::Configuration;

namespace {

// Runs inside scripts/with-secret-service.sh: a real Secret Service, empty at start.
class AIStoredKeyTest : public ::testing::Test {
protected:
    AIStoredKeyTest() { ::setenv("CORVANE_TARVIK_CLIENT_KEY", "abcdefg-hijklmn", 1); }
    ~AIStoredKeyTest() override
    {
        ::unsetenv("CORVANE_TARVIK_CLIENT_KEY");
        // The Secret Service outlives the test, unlike the settings in the temporary home, so the
        // item of each provider kind is removed here to keep the next test's store empty.
        for (const auto kind : A::allCases())
            CorvaneKeychain::deleteItem(TerminalPreferences::aiCredentialsService(), kind.keychainAccount());
    }

    void store(A kind, const std::string& key)
    {
        CorvaneKeychain::save(key, TerminalPreferences::aiCredentialsService(), kind.keychainAccount());
    }

    // Turns a completion-based call into a returned result: the callback fills out, and waitFor
    // holds this frame open until it has, since the callback refers to a local.
    template <class Start>
    AIResult<Configuration> await(Start start)
    {
        std::optional<AIResult<Configuration>> out;
        start([&](AIResult<Configuration> r) { out = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return out.has_value(); }));
        return std::move(*out);
    }

    TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
    TerminalPreferences preferences{defaults};
};

} // namespace

TEST_F(AIStoredKeyTest, storedKeysAreSentAsStoredAndBeatTheGatewayKey)
{
    store(A::openAI, " sk-open ");
    preferences.aiProvider.set(A::openAI);
    preferences.aiModel.set("gpt-4.1");
    const auto settings = Configuration::fromSettings(preferences);
    ASSERT_TRUE(settings.ok());
    // Comparing with what the preferences return, not with a literal, pins down only that
    // fromSettings passes the key on unchanged.
    EXPECT_EQ(settings.value().apiKey, preferences.apiKey()) << "the key as stored, never trimmed here";

    store(A::tarvik, "sk-mine");
    preferences.aiProvider.set(A::tarvik);
    preferences.aiModel.set("t");
    const auto gateway = await([&](auto done) { Configuration::resolve(preferences, AITask::make(), done); });
    ASSERT_TRUE(gateway.ok());
    EXPECT_EQ(gateway.value().apiKey, "sk-mine");

    // Another provider than the settings' one: its own key, default address and name.
    store(A::openRouter, "sk-or");
    const auto other = await([&](auto done) {
        AIExplainClient::forModelChoice({A::openRouter, "openai/gpt-4.1"}, preferences, AITask::make(), done);
    });
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.value(), (Configuration{A::openRouter, A(A::openRouter).displayName(), "openai/gpt-4.1",
                                            std::string(A(A::openRouter).defaultBaseURL()), "sk-or"}));
}

TEST_F(AIStoredKeyTest, aStoredKeyCountsAsSetUpSoTheGatewayIsNotProbed)
{
    FakeProviderServer gateway(
        [](const RecordedRequest&) {
            FakeResponse response;
            response.contentType = "application/json";
            response.parts = {R"({"name":"tarvik"})"};
            return response;
        },
        3425);
    // Without a listening server the later check for no requests would pass for the wrong reason.
    ASSERT_TRUE(gateway.listening());
    // Probing is allowed and no AI setting is stored, so the stored key alone has to keep the
    // gateway from being asked.
    preferences.aiLocalGatewayEnabled.set(true);
    store(A(A::ostrel), "sk-ostrel");
    const auto result = await([&](auto done) { Configuration::resolve(preferences, AITask::make(), done); });
    EXPECT_TRUE(gateway.requests().empty());
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription();
    EXPECT_EQ(result.value().provider, A::ostrel);
    EXPECT_EQ(result.value().apiKey, "sk-ostrel");
}
