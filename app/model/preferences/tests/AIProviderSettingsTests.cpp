/*
 * Covers the AI provider families and the settings that depend on them: model, base address,
 * display name and client key. The family tables are checked on their own first, then the
 * preferences are loaded from seeded defaults or changed through their setters, and both the
 * values in memory and the stored JSON are compared. The common rule is that a value built into
 * one family follows a change of family, while a value the user typed stays. Base addresses also
 * pass a check that refuses plain http to other hosts.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/tests/PreferencesFixture.h"

#include <cstdlib>

using namespace corvane;
using corvane::testing::PreferencesTest;
using Json = UserDefaults::Json;
using K = TerminalPreferences::Keys;
using A = AIProviderKind;

namespace {
const std::string openAIURL(A(A::openAI).defaultBaseURL());
const std::string googleURL(A(A::google).defaultBaseURL());
// Index 1 is the global preset. The China preset at index 0 equals ostrel's default, so it could
// not show that a preset other than the default is kept.
const std::string ostrelGlobalURL = A(A::ostrel).baseURLPresets()[1].url;
} // namespace

TEST(AIProviderKind, familiesAndTheirDefaults)
{
    // The count is fixed so that adding a family fails here and the expectations below get another
    // look.
    ASSERT_EQ(A::allCases().size(), 10u);
    EXPECT_EQ(A::allCases().front(), A::openAI);
    EXPECT_EQ(A::allCases().back(), A::custom);
    EXPECT_EQ(A::fromRawValue("llamaServer"), A::llamaServer);
    EXPECT_FALSE(A::fromRawValue("OpenAI"));
    EXPECT_EQ(A(A::ollama).defaultBaseURL(), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(A(A::llamaServer).defaultBaseURL(), "http://127.0.0.1:8080/v1");
    EXPECT_EQ(A(A::tarvik).defaultBaseURL(), "http://127.0.0.1:3425/v1");
    EXPECT_EQ(A(A::anthropic).defaultModel(), "claude-sonnet-4-20250514");
    for (const auto kind : A::allCases()) {
        EXPECT_EQ(kind.isLocal(), kind == A::ollama || kind == A::llamaServer || kind == A::tarvik);
        const auto url = std::string(kind.defaultBaseURL());
        // A default address is either empty, https, or belongs to one of the three local families,
        // which use plain http on the loopback address.
        EXPECT_TRUE(url.empty() || url.starts_with("https://") || kind.isLocal()) << url;
        // A name equal to its own localization key would mean that no translation was found.
        EXPECT_NE(kind.displayName(), "ai.provider." + std::string(kind.rawValue()) + ".name");
        EXPECT_EQ(kind.baseURLPresets().empty(), kind != A::ostrel);
    }
    const auto presets = A(A::ostrel).baseURLPresets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].id, "china");
    EXPECT_EQ(presets[0].url, A(A::ostrel).defaultBaseURL());
    EXPECT_EQ(presets[1].titleKey, "ai.provider.ostrel.base_url.global");
    // The global preset adds one address of its own, the China preset adds none, and empty
    // defaults are left out.
    EXPECT_EQ(A::builtInBaseURLs().size(), 9u) << "ostrel's default is its China preset";
    EXPECT_FALSE(A::builtInBaseURLs().contains(""));
    // This is a set of distinct names, and a family without a default model, such as llamaServer,
    // adds nothing to it.
    EXPECT_EQ(A::builtInDefaultModels(), (std::set<std::string>{"gpt-4.1", "claude-sonnet-4-20250514", "gemini-2.5-pro",
                                                                "openai/gpt-4.1", "ostrel-auto-flash", "llama3.1"}));
    // White space around the address is ignored in the comparison.
    EXPECT_TRUE(A(A::ostrel).isOfferedBaseURL(" " + ostrelGlobalURL + "\n"));
    EXPECT_FALSE(A(A::openAI).isOfferedBaseURL(ostrelGlobalURL));
    // An empty address is not an offered one, even for a family whose own default is empty.
    EXPECT_FALSE(A(A::azureOpenAI).isOfferedBaseURL(""));
    EXPECT_EQ(A(A::ostrel).keychainAccount(), "ai-provider/ostrel/api-key");
}

TEST_F(PreferencesTest, loadingMovesBuiltInValuesOfOtherFamiliesToTheCurrentOne)
{
    // `stored` is what the defaults file holds before loading, `model` and `url` are the values
    // expected in memory, and the two flags tell whether loading changes the stored entry. A
    // default that merely fills a missing key is not written back, so "own address kept" expects
    // gemini-2.5-pro with rewritesModel false.
    struct Case {
        const char* name;
        Json stored;
        std::string model;
        std::string url;
        bool rewritesURL;
        bool rewritesModel;
    };
    // A stored value is replaced only if it is built into some family but not offered by the
    // current one. Google therefore gives up openAI's address, while ostrel keeps its global
    // preset, and custom keeps whatever it finds. Models are compared after trimming, so "
    // gpt-4.1\n" still counts as built in. Azure has no default model, so its replacement is the
    // empty string.
    const std::vector<Case> cases = {
        {"google with openAI's address",
         {{K::aiProvider, "google"}, {K::aiBaseURL, openAIURL}, {K::aiModel, "mine"}},
         "mine",
         googleURL,
         true,
         false},
        {"own address kept",
         {{K::aiProvider, "google"}, {K::aiBaseURL, "https://proxy.example/v1"}},
         "gemini-2.5-pro",
         "https://proxy.example/v1",
         false,
         false},
        {"custom keeps everything",
         {{K::aiProvider, "custom"}, {K::aiBaseURL, openAIURL}, {K::aiModel, "gpt-4.1"}},
         "gpt-4.1",
         openAIURL,
         false,
         false},
        {"empty address stays empty",
         {{K::aiProvider, "azureOpenAI"}, {K::aiBaseURL, ""}, {K::aiModel, "dep"}},
         "dep",
         "",
         false,
         false},
        {"ostrel keeps its global preset",
         {{K::aiProvider, "ostrel"}, {K::aiBaseURL, ostrelGlobalURL}},
         "ostrel-auto-flash",
         ostrelGlobalURL,
         false,
         false},
        {"openAI drops ostrel's preset",
         {{K::aiProvider, "openAI"}, {K::aiBaseURL, ostrelGlobalURL}},
         "gpt-4.1",
         openAIURL,
         true,
         false},
        {"anthropic with gpt-4.1",
         {{K::aiProvider, "anthropic"}, {K::aiModel, " gpt-4.1\n"}},
         "claude-sonnet-4-20250514",
         std::string(A(A::anthropic).defaultBaseURL()),
         false,
         true},
        {"azure with gpt-4.1", {{K::aiProvider, "azureOpenAI"}, {K::aiModel, "gpt-4.1"}}, "", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, keys seeded by the previous case could remain and change the result.
        std::filesystem::remove(home.defaultsFile());
        seed(c.stored);
        TerminalPreferences p(defaults());
        EXPECT_EQ(p.aiModel(), c.model);
        EXPECT_EQ(p.aiBaseURL(), c.url);
        const Json s = stored();
        // A key missing from the seed compares as null, so a default written to the file by
        // loading would count as a rewrite and fail the case.
        EXPECT_EQ(s.contains(K::aiBaseURL) && s[K::aiBaseURL] != c.stored.value(K::aiBaseURL, Json()), c.rewritesURL);
        EXPECT_EQ(s.contains(K::aiModel) && s[K::aiModel] != c.stored.value(K::aiModel, Json()), c.rewritesModel);
    }
}

TEST_F(PreferencesTest, changingTheProviderCarriesBuiltInValuesAndKeepsTypedOnes)
{
    TerminalPreferences p(defaults());
    std::vector<std::string> models;
    auto c = p.aiModel.changes().connect([&](const std::string& m) { models.push_back(m); });
    p.aiProvider.set(A::openAI);
    EXPECT_EQ(p.aiModel(), "gpt-4.1");
    EXPECT_EQ(p.aiBaseURL(), openAIURL);
    // Exactly one announcement: the model goes straight to the new family's default without an
    // intermediate value.
    EXPECT_EQ(models, std::vector<std::string>{"gpt-4.1"});
    EXPECT_EQ(stored()[K::aiProvider], "openAI");
    EXPECT_EQ(stored()[K::aiModel], "gpt-4.1");

    p.aiModel.set("my-finetune");
    p.aiBaseURL.set("https://gateway.example/v1");
    p.aiProvider.set(A::anthropic);
    EXPECT_EQ(p.aiModel(), "my-finetune");
    EXPECT_EQ(p.aiBaseURL(), "https://gateway.example/v1");

    // Blank values count as not typed, so the next family fills in its own defaults, even though
    // the values before them had been kept.
    p.aiBaseURL.set("   ");
    p.aiModel.set("");
    p.aiProvider.set(A::ollama);
    EXPECT_EQ(p.aiBaseURL(), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(p.aiModel(), "llama3.1");
    // The model is now "llama3.1", ollama's default, so it is carried along. llamaServer has no
    // default model, which leaves it empty.
    p.aiProvider.set(A::llamaServer);
    EXPECT_EQ(p.aiModel(), "") << "the previous family's default follows the family";
    EXPECT_EQ(p.aiBaseURL(), "http://127.0.0.1:8080/v1");
}

TEST_F(PreferencesTest, customFamilyDisplayName)
{
    TerminalPreferences p(defaults());
    p.aiProvider.set(A::custom);
    p.aiCustomProviderName.set("  Lab Gateway ");
    EXPECT_EQ(p.aiProviderDisplayName(), "Lab Gateway");
    // A name of white space only counts as absent, and the family's own name is shown.
    p.aiCustomProviderName.set(" \n");
    EXPECT_EQ(p.aiProviderDisplayName(), A(A::custom).displayName());
    p.aiProvider.set(A::google);
    p.aiCustomProviderName.set("ignored");
    EXPECT_EQ(p.aiProviderDisplayName(), "Google Gemini");
}

TEST_F(PreferencesTest, explicitConfigurationFollowsAnyOfTheThreeKeys)
{
    for (const auto key : {K::aiProvider, K::aiModel, K::aiBaseURL}) {
        std::filesystem::remove(home.defaultsFile());
        // The number 1 is no valid value for these text settings, so the test shows that the
        // presence of the key is what counts.
        seed({{key, 1}});
        TerminalPreferences p(defaults());
        EXPECT_TRUE(p.hasExplicitAIConfiguration()) << key;
    }
}

// A plain-http address of another host would carry the API key in clear.
TEST(AIProviderKind, checkAIBaseURLRefusesPlainHttpToOtherHosts)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://api.example.com/v1", true},
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.1.2.3/v1", true},
        {"HTTP://LOCALHOST:8080/v1", true},
        {"http://[::1]:8080/v1", true},
        {"  http://localhost  ", true},
        {"", true},
        {"http://api.example.com/v1", false},
        {"http://10.0.0.5:8080/v1", false},
        {"http://127.0.0.1.evil.example/v1", false},
        {"http://localhost.evil.example/", false},
        {"http://127.0.0.1@evil.example/v1", false},
        {"http://evil.example#@127.0.0.1", false},
        {"http://[::2]/v1", false},
        {"Http://192.168.1.2", false},
    };
    // checkAIBaseURL returns the error, so an allowed address is one without a value.
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(!checkAIBaseURL(url).has_value(), allowed) << url;
    EXPECT_EQ(localizationKey(AIProviderSettingsError::insecureBaseURL), "ai.error.insecure_base_url");
}

TEST_F(PreferencesTest, insecureBaseAddressesAreRefusedWithAClearErrorAndNothingChanges)
{
    TerminalPreferences p(defaults());
    p.aiProvider.set(A::custom);
    ASSERT_FALSE(p.setAIBaseURL("https://llm.example/v1"));
    int announced = 0;
    auto c = p.aiBaseURL.changes().connect([&](const std::string&) { ++announced; });
    EXPECT_EQ(p.setAIBaseURL("http://llm.example/v1"), AIProviderSettingsError::insecureBaseURL);
    // The setting itself refuses the address too, so code that bypasses setAIBaseURL cannot store
    // it; here false means refused.
    EXPECT_FALSE(p.aiBaseURL.set("http://llm.example/v1"));
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(p.aiBaseURL(), "https://llm.example/v1");
    EXPECT_EQ(stored()[K::aiBaseURL], "https://llm.example/v1");
    // A local address is accepted right after the refusals, so they leave nothing behind that
    // blocks later changes.
    EXPECT_FALSE(p.setAIBaseURL("http://127.0.0.1:9000/v1"));
    EXPECT_EQ(p.aiBaseURL(), "http://127.0.0.1:9000/v1");
    EXPECT_NE(L10n::string("ai.error.insecure_base_url"), "ai.error.insecure_base_url");
}

TEST_F(PreferencesTest, aStoredInsecureAddressIsKeptButReportedBeforeUse)
{
    seed({{K::aiProvider, "custom"}, {K::aiBaseURL, "http://llm.example/v1"}});
    TerminalPreferences p(defaults());
    // Loading does not refuse the address as the setter would; callers have to ask
    // aiBaseURLProblem before they use it.
    EXPECT_EQ(p.aiBaseURL(), "http://llm.example/v1");
    EXPECT_EQ(p.aiBaseURLProblem(), AIProviderSettingsError::insecureBaseURL);
    EXPECT_EQ(stored()[K::aiBaseURL], "http://llm.example/v1") << "nothing the user stored is lost";
}

// The gateway's client key comes from the build or the environment, never from the sources.
TEST(AIProviderKind, tarvikClientKeyComesFromConfiguration)
{
    ::setenv("CORVANE_TARVIK_CLIENT_KEY", "  abcdefg-hijklmn \n", 1);
    // The environment value is trimmed, since a line break at its end would otherwise become part
    // of the key.
    EXPECT_EQ(A::tarvikClientKey(), "abcdefg-hijklmn");
    ::unsetenv("CORVANE_TARVIK_CLIENT_KEY");
    // With the variable gone, the value from the build applies; a missing key is compared as an
    // empty string.
    EXPECT_EQ(A::tarvikClientKey().value_or(""), CORVANE_TARVIK_CLIENT_KEY_FOR_TESTS);
}
