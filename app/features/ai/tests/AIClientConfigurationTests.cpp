/*
 * Checks how a client configuration is built from the settings, from a model choice and from the
 * local gateway, with a fake HTTP server answering as the provider. The fixture gives each test
 * its own temporary settings and puts the gateway's public key in the environment. No test here
 * stores a provider key, so a kind that needs one has to end in missingKey. The probing test needs
 * the gateway's fixed port to be free on the machine.
 */
#include "app/features/ai/AICommandModelChoice.h"
#include "app/features/ai/AIExplainClient.h"
#include "app/features/ai/TarvikLocalGateway.h"
#include "app/features/ai/tests/FakeProviderServer.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::testing;
using A = AIProviderKind;
using Configuration = AIExplainClient::Configuration;

namespace {

constexpr const char* gatewayKey = "abcdefg-hijklmn";

class AIClientConfigurationTest : public ::testing::Test {
protected:
    AIClientConfigurationTest() { ::setenv("CORVANE_TARVIK_CLIENT_KEY", gatewayKey, 1); }
    ~AIClientConfigurationTest() override { ::unsetenv("CORVANE_TARVIK_CLIENT_KEY"); }

    // Runs the asynchronous resolve to its end and returns the outcome. The callback writes to a
    // local by reference, so the wait has to finish before this frame goes.
    AIResult<Configuration> resolve()
    {
        std::optional<AIResult<Configuration>> out;
        Configuration::resolve(preferences, AITask::make(), [&](AIResult<Configuration> r) { out = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return out.has_value(); }));
        return std::move(*out);
    }

    // The same wait as in resolve, for a configuration made from an explicit provider and model
    // instead of the settings alone.
    AIResult<Configuration> forChoice(A provider, std::string model)
    {
        std::optional<AIResult<Configuration>> out;
        AIExplainClient::forModelChoice({provider, std::move(model)}, preferences, AITask::make(),
                                        [&](AIResult<Configuration> r) { out = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return out.has_value(); }));
        return std::move(*out);
    }

    TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
    TerminalPreferences preferences{defaults};
};

FakeResponse json(int status, std::string body)
{
    FakeResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.parts = {std::move(body)};
    return response;
}

// Gives the assertions a readable reason, and avoids calling error() on a successful result, which
// holds no error to dereference.
std::string errorText(const AIResult<Configuration>& result)
{
    return result.ok() ? "ok" : result.error().localizedDescription();
}

} // namespace

namespace corvane {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of the type and not in the anonymous one above.
void PrintTo(const Configuration& c, std::ostream* out)
{
    *out << c.provider.rawValue() << " '" << c.providerName << "' '" << c.model << "' '" << c.baseURL << "' '"
         << c.apiKey << "'";
}
} // namespace corvane

TEST_F(AIClientConfigurationTest, settingsAreTrimmedAndCheckedInOrder)
{
    // Each step mends one setting and expects the next complaint, which fixes the order of the
    // checks: model, then base address, then key.
    preferences.aiProvider.set(A::openAI);
    preferences.aiModel.set(" \n ");
    EXPECT_EQ(Configuration::fromSettings(preferences).error(), AIClientError(AIExplainError::missingModel));
    preferences.aiModel.set(" gpt-4.1\n");
    // The model is valid by now, so a blank address is the first thing left to report.
    preferences.aiBaseURL.set("\t ");
    EXPECT_EQ(Configuration::fromSettings(preferences).error(), AIClientError(AIExplainError::missingBaseURL));
    preferences.aiBaseURL.set(" https://api.openai.com/v1 ");
    EXPECT_EQ(Configuration::fromSettings(preferences).error(),
              AIClientError(AIExplainError::missingKey(A(A::openAI).displayName())));

    preferences.aiProvider.set(A::custom);
    preferences.aiModel.set("m");
    preferences.aiBaseURL.set("https://lab.example/v1");
    // For the custom kind the error names the provider by the user's own text instead of the
    // built-in display name.
    preferences.aiCustomProviderName.set("Lab Gateway");
    EXPECT_EQ(Configuration::fromSettings(preferences).error(),
              AIClientError(AIExplainError::missingKey("Lab Gateway")));

    // These two kinds need no key: the configuration succeeds with an empty one, and the model
    // loses its surrounding spaces.
    for (const A local : {A::ollama, A::llamaServer}) {
        preferences.aiProvider.set(local);
        preferences.aiModel.set(" llama3.1 ");
        preferences.aiBaseURL.set(std::string(local.defaultBaseURL()));
        const auto configuration = Configuration::fromSettings(preferences);
        ASSERT_TRUE(configuration.ok()) << errorText(configuration);
        EXPECT_EQ(configuration.value(),
                  (Configuration{local, local.displayName(), "llama3.1", std::string(local.defaultBaseURL()), ""}));
    }
}

TEST_F(AIClientConfigurationTest, theGatewayKindFindsItsModelAndUsesThePublicKey)
{
    // The handler reads this list by reference on each request, so the test can empty it later
    // without a new server. The order is deliberately not alphabetical.
    std::vector<std::string> models = {"zeta", "alpha"};
    FakeProviderServer gateway([&](const RecordedRequest& request) {
        // Any other path gets a 404, so the model can only have come from the listing under the
        // configured base address.
        if (request.path() != "/v1/models")
            return json(404, "");
        std::string body = R"({"data":[)";
        for (std::size_t i = 0; i < models.size(); ++i)
            body += (i ? "," : "") + std::string(R"({"id":")") + models[i] + "\"}";
        return json(200, body + "]}");
    });
    preferences.aiProvider.set(A::tarvik);
    preferences.aiModel.set("");
    preferences.aiBaseURL.set(gateway.baseURL("/v1"));
    const auto found = resolve();
    ASSERT_TRUE(found.ok()) << errorText(found);
    // With no model set, the first of the listed names in sorted order is taken: alpha, although
    // the server sends zeta first.
    EXPECT_EQ(found.value(),
              (Configuration{A::tarvik, A(A::tarvik).displayName(), "alpha", gateway.baseURL("/v1"), gatewayKey}));
    // The listing request itself already carries the public key, not just the configuration that
    // results from it.
    EXPECT_EQ(gateway.requests().back().header("authorization"), std::string("Bearer ") + gatewayKey);

    // An empty list leaves nothing to choose from, so the missing model is reported as it would be
    // for other providers.
    models.clear();
    EXPECT_EQ(resolve().error(), AIClientError(AIExplainError::missingModel));

    // The server still lists no models, so success here shows that a model from the settings does
    // not depend on the listing.
    preferences.aiModel.set("chosen");
    const auto set = resolve();
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set.value().model, "chosen");
    EXPECT_EQ(set.value().apiKey, gatewayKey);
}

TEST_F(AIClientConfigurationTest, theGatewayIsProbedOnlyWhenTheUserAllowedIt)
{
    // These three variables steer the fake gateway between calls. The capital letters in the name
    // show that the hello is matched without regard to case.
    std::string name = "TARVIK";
    int status = 200;
    bool silent = false;
    FakeProviderServer gateway(
        [&](const RecordedRequest& request) {
            if (request.path() == "/api/hello") {
                if (silent) {
                    FakeResponse quiet;
                    quiet.silent = true;
                    return quiet;
                }
                // The marker text is sent as the whole body, so that the reply is not JSON at all;
                // other names are wrapped in a valid hello object.
                return json(status, name == "<not json>" ? name : R"({"name":")" + name + R"(","version":"1"})");
            }
            return json(200, R"({"data":[{"id":"tiny"},{"id":"big"}]})");
        },
        TarvikLocalGateway::port);
    ASSERT_TRUE(gateway.listening()) << "port " << TarvikLocalGateway::port << " is taken";

    // A fresh installation: something answering on the port is not trusted by its name alone.
    const auto untouched = resolve();
    EXPECT_TRUE(gateway.requests().empty());
    // With nothing stored, the settings fall back to their default provider, which needs a key and
    // has none. The same error later means that the probe found nothing.
    EXPECT_EQ(untouched.error(), AIClientError(AIExplainError::missingKey(A(A::ostrel).displayName())));

    preferences.aiLocalGatewayEnabled.set(true);
    const auto found = resolve();
    ASSERT_TRUE(found.ok()) << errorText(found);
    EXPECT_EQ(found.value(),
              (Configuration{A::tarvik, A(A::tarvik).displayName(), "big", "http://127.0.0.1:3425/v1", gatewayKey}));

    // One case for each way a probe can fail: a foreign name, a refusing status, a body that does
    // not parse, and no reply before the hello's time limit of 0.8 seconds.
    const struct {
        std::string name;
        int status;
        bool silent;
    } refusals[] = {{"other", 200, false}, {"tarvik", 404, false}, {"<not json>", 200, false}, {"tarvik", 200, true}};
    for (const auto& refusal : refusals) {
        name = refusal.name;
        status = refusal.status;
        silent = refusal.silent;
        // A failed probe is not reported as such; the caller sees the error it would have got
        // without a gateway.
        EXPECT_EQ(resolve().error(), AIClientError(AIExplainError::missingKey(A(A::ostrel).displayName())))
            << refusal.name << " " << refusal.status;
    }

    // Once any AI setting is stored the gateway is not asked again.
    name = "tarvik";
    silent = false;
    // The gateway is still allowed and would answer properly now, so the stored model is the only
    // reason left for not asking it.
    preferences.aiModel.set("x");
    // The cases above have already left requests on the server, so the check compares counts
    // instead of expecting none.
    const auto before = gateway.requests().size();
    (void)resolve();
    EXPECT_EQ(gateway.requests().size(), before);
}

TEST_F(AIClientConfigurationTest, modelChoiceOfTheSettingsProviderOrAnother)
{
    FakeProviderServer server([](const RecordedRequest&) { return json(200, R"({"data":[]})"); });
    preferences.aiProvider.set(A::ollama);
    preferences.aiBaseURL.set(server.baseURL("/v1"));
    preferences.aiModel.set("llama3.1");

    const auto same = forChoice(A::ollama, " gpt-4.1 \n");
    ASSERT_TRUE(same.ok()) << errorText(same);
    // For the provider named in the settings, the choice replaces only the model, trimmed, and the
    // address stays the one from the settings.
    EXPECT_EQ(same.value(),
              (Configuration{A::ollama, A(A::ollama).displayName(), "gpt-4.1", server.baseURL("/v1"), ""}));

    // A blank choice is an error even though the settings hold a usable model; it does not fall
    // back to that one.
    EXPECT_EQ(forChoice(A::ollama, " \n").error(), AIClientError(AIExplainError::missingModel));

    // A provider other than the settings' one gets its built-in address, and the gateway gets the
    // public key because none is stored.
    const auto gateway = forChoice(A::tarvik, "t1");
    ASSERT_TRUE(gateway.ok());
    EXPECT_EQ(gateway.value(), (Configuration{A::tarvik, A(A::tarvik).displayName(), "t1",
                                              std::string(A(A::tarvik).defaultBaseURL()), gatewayKey}));
    const auto llama = forChoice(A::llamaServer, "l");
    ASSERT_TRUE(llama.ok());
    EXPECT_EQ(llama.value().apiKey, "");
    EXPECT_EQ(llama.value().baseURL, A(A::llamaServer).defaultBaseURL()) << "never the settings' base address";

    // Switching to a provider that needs a key does not borrow anything from the settings' keyless
    // one.
    EXPECT_EQ(forChoice(A::openRouter, "openai/gpt-4.1").error(),
              AIClientError(AIExplainError::missingKey(A(A::openRouter).displayName())));
}
