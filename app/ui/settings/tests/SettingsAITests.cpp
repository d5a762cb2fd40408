/*
 * Drives the AI settings tab with model discovery replaced by a recorder, so that a test decides
 * when and with what each request is answered. The fixture chooses the provider, installs the
 * recorder and only then shows the AI tab. Tests edit fields, answer recorded calls in any order
 * and let the view settle before they compare candidates, messages and buttons. A plain test
 * beside them checks how a base URL is reduced to its origin and which URLs may carry a key.
 */
#include "app/model/L10n.h"
#include "app/ui/settings/SettingsAI.h"
#include "app/ui/settings/tests/SettingsFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// The discoveries the section started, answered by the test.
struct Discoveries {
    struct Call {
        AIModelDiscovery discovery;
        AICompletion<std::vector<std::string>> done;
    };
    // Calls stay in the order they were started, so a test can answer an older one after a newer
    // one has begun.
    std::vector<Call> calls;
    void install(SettingsView& view)
    {
        // The callback points back at this recorder, so the view must go first; the fixture's
        // TearDown resets the view before any member is destroyed.
        view.fetchModels = [this](const AIModelDiscovery& d, AICompletion<std::vector<std::string>> done) {
            calls.push_back({d, std::move(done)});
        };
    }
};

} // namespace

class AISettingsTest : public SettingsTest {
protected:
    AIProviderSettingsSection& section(AIProviderKind kind = AIProviderKind::ollama)
    {
        preferences->aiProvider.set(kind);
        // Another tab is opened first because that creates the view without building the AI
        // section. The recorder is then in place when the AI tab starts its first discovery.
        open(SettingsTab::appearance);
        fetches.install(*view);
        open(SettingsTab::ai);
        auto* s = find<AIProviderSettingsSection>("aiProviderSection");
        EXPECT_TRUE(s);
        return *s;
    }
    QLineEdit* baseURLField() { return find<QWidget>("baseURLRow")->findChild<QLineEdit*>(); }
    Discoveries fetches;
};

TEST_F(AISettingsTest, discoveryRunsOnCommitNotOnEveryKeystroke)
{
    auto& s = section(AIProviderKind::ollama);
    ASSERT_EQ(fetches.calls.size(), 1u) << "the first showing lists the local server's models";
    EXPECT_EQ(fetches.calls[0].discovery.apiKey, "") << "a local kind needs no key";
    EXPECT_TRUE(s.isLoadingModels);
    fetches.calls[0].done(std::vector<std::string>{"llama3", "qwen2"});
    settle();
    EXPECT_FALSE(s.isLoadingModels);
    EXPECT_EQ(s.modelCandidates, (std::vector<std::string>{"llama3", "qwen2"}));
    EXPECT_EQ(findAll<QPushButton>("modelChip").size(), 2);

    auto* field = baseURLField();
    for (const char* partial : {"http://127.0.0.1", "http://127.0.0.1:11", "http://127.0.0.1:11500"}) {
        // Setting text from code does not emit textEdited, so the test emits it to act as a typing
        // user. Each partial address goes through the same path as a keystroke.
        field->setText(partial);
        Q_EMIT field->textEdited(field->text());
    }
    settle();
    EXPECT_EQ(preferences->aiBaseURL(), "http://127.0.0.1:11500");
    EXPECT_EQ(fetches.calls.size(), 1u) << "typing sends nothing";
    // This is what Enter or leaving the field would emit; only now may the new address be asked
    // for models.
    Q_EMIT field->editingFinished();
    settle();
    ASSERT_EQ(fetches.calls.size(), 2u);
    EXPECT_EQ(fetches.calls[1].discovery.baseURL, "http://127.0.0.1:11500");
    EXPECT_TRUE(s.modelCandidates.empty()) << "the list was reset";

    // An http address of another host is refused as typed; the stored one stays.
    field->setText("http://models.example.com");
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(preferences->aiBaseURL(), "http://127.0.0.1:11500");
    EXPECT_TRUE(find<QLabel>("baseURLError")->isVisibleTo(view.get()));

    // A chip chooses the model.
    fetches.calls[1].done(std::vector<std::string>{"mistral"});
    settle();
    findAll<QPushButton>("modelChip")[0]->click();
    settle();
    EXPECT_EQ(preferences->aiModel(), "mistral");
    EXPECT_EQ(session.aiStatusMessage(), L10n::format("settings.ai.models.selected", {std::string("mistral")}));
    EXPECT_TRUE(findAll<QPushButton>("modelChip")[0]->property("selected").toBool());
}

// Two discoveries overlap here and the older one is answered first. Its list must neither show up
// nor end the loading state, which belongs to the newer request.
TEST_F(AISettingsTest, onlyTheLatestDiscoveryEndsTheLoadingState)
{
    auto& s = section(AIProviderKind::ollama);
    ASSERT_EQ(fetches.calls.size(), 1u);
    find<QPushButton>("refreshModels")->isEnabled();
    s.refreshModels(true, true);
    ASSERT_EQ(fetches.calls.size(), 2u);
    fetches.calls[0].done(std::vector<std::string>{"old"});
    settle();
    EXPECT_TRUE(s.isLoadingModels) << "an earlier discovery's answer is dropped";
    EXPECT_TRUE(s.modelCandidates.empty());
    EXPECT_FALSE(find<QPushButton>("refreshModels")->isEnabled());
    fetches.calls[1].done(AIResult<std::vector<std::string>>(AIExplainError::Case::invalidResponse));
    settle();
    EXPECT_FALSE(s.isLoadingModels);
    EXPECT_TRUE(s.modelCandidates.empty());
    // Searching backwards from position 0 is a starts-with test: the message formatted with an
    // empty reason has to open the real one.
    EXPECT_EQ(s.modelDiscoveryMessage.rfind(L10n::format("settings.ai.models.failed", {std::string()}), 0), 0u);
    EXPECT_TRUE(find<QPushButton>("refreshModels")->isEnabled());

    // The settings changed while it ran: its answer is dropped and loading still ends.
    s.refreshModels(true, true);
    (void)preferences->setAIBaseURL("http://localhost:9999");
    fetches.calls.back().done(std::vector<std::string>{"stale"});
    settle();
    EXPECT_FALSE(s.isLoadingModels);
    EXPECT_TRUE(s.modelCandidates.empty());

    // An early stop while one runs ends loading at once; the running answer is dropped.
    s.refreshModels(true, true);
    // The count is taken before the provider changes, so an extra request for Azure would show. It
    // also means that the last recorded call is still the one now out of date.
    const auto running = fetches.calls.size();
    s.selectProvider(AIProviderKind::azureOpenAI);
    settle();
    EXPECT_EQ(fetches.calls.size(), running) << "Azure lists nothing";
    EXPECT_FALSE(s.isLoadingModels);
    EXPECT_EQ(s.modelDiscoveryMessage, L10n::string("settings.ai.models.azure_unavailable"));
    EXPECT_FALSE(find<QPushButton>("refreshModels")->isEnabled());
    fetches.calls.back().done(std::vector<std::string>{"late"});
    settle();
    EXPECT_TRUE(s.modelCandidates.empty());
}

// Follows one draft key through several addresses: used over https, withheld from ftp, and allowed
// again over plain http to a loopback host.
TEST_F(AISettingsTest, keysTravelOnlyWhereTheyMaySafelyGo)
{
    auto& s = section(AIProviderKind::openAI);
    EXPECT_TRUE(fetches.calls.empty()) << "no key: nothing to ask";
    EXPECT_TRUE(s.modelDiscoveryMessage.empty()) << "and the silent refresh says nothing";
    find<QPushButton>("refreshModels")->click();
    settle();
    EXPECT_EQ(s.modelDiscoveryMessage, L10n::string("settings.ai.models.needs_key"));

    // A typed, unsaved key is used over https.
    session.setAIAPIKeyDraft("  sk-draft  ");
    // The draft has blanks around it, and the request must carry the trimmed "sk-draft".
    find<QPushButton>("refreshModels")->click();
    settle();
    ASSERT_EQ(fetches.calls.size(), 1u);
    EXPECT_EQ(fetches.calls[0].discovery.apiKey, "sk-draft");
    EXPECT_EQ(fetches.calls[0].discovery.baseURL.rfind("https://", 0), 0u);

    // Not to an address that would carry it in clear.
    preferences->aiProvider.set(AIProviderKind::custom);
    settle();
    // Counted after the switch to the custom kind has settled, so only requests caused by the
    // steps below are measured.
    const auto before = fetches.calls.size();
    (void)preferences->setAIBaseURL("ftp://files.example.com/v1");
    EXPECT_TRUE(s.chosenKey().key.empty());
    s.refreshModels(true, true);
    settle();
    EXPECT_EQ(fetches.calls.size(), before);
    EXPECT_EQ(s.modelDiscoveryMessage, L10n::string("settings.ai.models.insecure_base_url"));
    (void)preferences->setAIBaseURL("http://[::1]:8080/v1");
    EXPECT_EQ(s.chosenKey().key, "sk-draft") << "loopback may";

    // A custom server lists its models without a key: it is asked with none.
    session.setAIAPIKeyDraft("");
    // An empty key does not block this kind, unlike the openAI case at the start, where no request
    // was made.
    const auto keyless = fetches.calls.size();
    s.refreshModels(true, true);
    settle();
    ASSERT_EQ(fetches.calls.size(), keyless + 1);
    EXPECT_EQ(fetches.calls.back().discovery.apiKey, "");
    EXPECT_EQ(fetches.calls.back().discovery.baseURL, "http://[::1]:8080/v1");
    fetches.calls.back().done(std::vector<std::string>{"local-model"});
    settle();
    EXPECT_EQ(s.modelCandidates, std::vector<std::string>{"local-model"});
    session.setAIAPIKeyDraft("  sk-draft  ");
    settle();

    // The custom kind shows its name row; a failing save keeps the draft and starts nothing.
    EXPECT_TRUE(find<QWidget>("customProviderName"));
    // The test environment offers no keyring, so this save fails. The draft must stay exactly as
    // typed, blanks included, for another try.
    find<QPushButton>("saveAPIKey")->click();
    settle();
    EXPECT_EQ(session.aiStatusMessage(), L10n::string("settings.ai.api_key.save_failed"));
    EXPECT_EQ(session.aiAPIKeyDraft(), "  sk-draft  ");
}

TEST(AIBaseURLOrigin, originsAndSafeTransport)
{
    // Outer blanks, user name, password, path and query are dropped, scheme and host become lower
    // case, and the explicit port stays.
    EXPECT_EQ(aiBaseURLOrigin(" HTTPS://User:pw@API.Example.com:8443/v1?x "), "https://api.example.com:8443");
    EXPECT_EQ(aiBaseURLOrigin("https://api.example.com/v1"), "https://api.example.com");
    EXPECT_EQ(aiBaseURLOrigin("api.example.com"), "");
    // A scheme with no host gives an empty origin, as does a host with no scheme above.
    EXPECT_EQ(aiBaseURLOrigin("https:///path"), "");
    EXPECT_TRUE(carriesKeySafely("https://api.example.com"));
    EXPECT_TRUE(carriesKeySafely("http://127.0.0.1:11434"));
    EXPECT_TRUE(carriesKeySafely("http://localhost/v1"));
    EXPECT_FALSE(carriesKeySafely("http://api.example.com"));
    // Loopback makes an exception for http only; ftp is refused even there.
    EXPECT_FALSE(carriesKeySafely("ftp://127.0.0.1"));
    EXPECT_FALSE(carriesKeySafely("api.example.com"));
}

TEST_F(AISettingsTest, providerCardsFollowTheChoice)
{
    auto& s = section(AIProviderKind::openAI);
    auto cards = findAll<QFrame>("providerCard");
    ASSERT_EQ(cards.size(), 10);
    const auto model = std::string(AIProviderKind(AIProviderKind::openAI).defaultModel());
    EXPECT_EQ(preferences->aiModel(), model);
    s.selectProvider(AIProviderKind::anthropic);
    settle();
    EXPECT_EQ(preferences->aiModel(), AIProviderKind(AIProviderKind::anthropic).defaultModel())
        << "an untouched default model follows the kind";
    // Comparing the two booleans checks both directions: the anthropic card is selected and no
    // other card is.
    for (auto* card : findAll<QFrame>("providerCard"))
        EXPECT_EQ(card->property("selected").toBool(), card->property("provider").toString() == "anthropic");
    EXPECT_FALSE(find<QWidget>("customProviderName"));
    EXPECT_FALSE(find<QWidget>("baseURLPreset"));
    s.selectProvider(AIProviderKind::ostrel);
    settle();
    auto* presets = find<QWidget>("baseURLPreset");
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->findChildren<QToolButton*>().size(), 2);
}

TEST_F(AISettingsTest, cardSummariesShowTheirWholeTextWrappedInTheCard)
{
    (void)section(AIProviderKind::openAI);
    // The view is shown so that the layout gives the labels their real widths before they are
    // measured.
    view->show();
    drainEvents();
    const auto summaries = findAll<QLabel>("providerSummary");
    ASSERT_EQ(summaries.size(), AIProviderKind::allCases().size());
    int wrapped = 0;
    for (auto* summary : summaries) {
        const QFontMetrics metrics(summary->font());
        // The text is measured at the label's own width in a rectangle 10000 high, so word
        // wrapping alone decides the height needed.
        const QRect needed = metrics.boundingRect(QRect(0, 0, summary->contentsRect().width(), 10000), Qt::TextWordWrap,
                                                  summary->text());
        EXPECT_GE(summary->contentsRect().height(), needed.height()) << summary->text().toStdString();
        // The character is an ellipsis, which would mean that the text had been cut short.
        EXPECT_FALSE(summary->text().endsWith(QChar(0x2026))) << summary->text().toStdString();
        // With a line spacing of 15 this counts summaries needing more than 30 pixels. At least
        // one must, or the test would not have tried the long case.
        if (needed.height() > metrics.lineSpacing() * 2)
            ++wrapped;
    }
    // The window's width gives some summaries more than two lines, all of them shown.
    EXPECT_GT(wrapped, 0);
}
