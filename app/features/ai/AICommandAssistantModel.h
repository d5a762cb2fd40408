#pragma once

#include "app/features/ai/AICommandContext.h"
#include "app/features/ai/AICommandModelChoice.h"
#include "app/features/ai/AICommandResponseParser.h"
#include "app/features/ai/AITask.h"
#include "app/model/preferences/Setting.h"
#include "common/MainQueue.h"
#include "common/Signal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalPreferences;
class TerminalSession;
class TerminalWorkspace;

enum class AICommandAssistantPhase { hidden, composing, generating, review, filling, failed };

// The short-lived message after the assistant closed.
struct AICommandAssistantNotice {
    enum class Kind { filled, ended };
    Kind kind = Kind::ended;
    bool isProduction = false;

    [[nodiscard]] static AICommandAssistantNotice filled(bool isProduction) { return {Kind::filled, isProduction}; }
    [[nodiscard]] static AICommandAssistantNotice ended() { return {Kind::ended, false}; }
    bool operator==(const AICommandAssistantNotice& other) const
    {
        return kind == other.kind && (kind != Kind::filled || isProduction == other.isProduction);
    }
};

// How the assistant types a command into its tab: as AI input without an owner, never with a
// line ending. The window supplies the road of its host controllers.
class AICommandInputRoad {
public:
    using Outcome = std::function<void(const std::optional<std::string>& errorText)>;
    virtual ~AICommandInputRoad() = default;
    // Whether the tab's input goes through its daemon session, whose outcome arrives later.
    [[nodiscard]] virtual bool deliversLater(TerminalSession& tab) = 0;
    // Sends the bytes; an error text when refused at once. For a tab that delivers later,
    // `outcome` gets the delivery's result once, on the main thread.
    [[nodiscard]] virtual std::optional<std::string> send(TerminalSession& tab, const std::string& bytes,
                                                          Outcome outcome) = 0;
};

// The AI command assistant of one main window: what it shows and every step of its work, from
// opening for a tab to filling the chosen command into the tab's input line. It never runs a
// command. Its timers run on `main`. Main thread only.
class AICommandAssistantModel {
public:
    static constexpr double noticeSeconds = 2.4;

    explicit AICommandAssistantModel(MainQueue& main);
    ~AICommandAssistantModel();
    AICommandAssistantModel(const AICommandAssistantModel&) = delete;
    AICommandAssistantModel& operator=(const AICommandAssistantModel&) = delete;

    Signal<> objectWillChange;

    Setting<AICommandAssistantPhase> phase;
    Setting<std::string> query;
    Setting<std::optional<AICommandContext>> context;
    Setting<std::vector<AICommandSuggestion>> candidates;
    Setting<std::optional<Uuid>> selectedCandidateID;
    Setting<std::string> errorMessage;
    Setting<std::optional<AICommandAssistantNotice>> notice;
    Setting<AICommandModelChoice> modelChoice;
    Setting<std::vector<std::string>> discoveredModels;
    Setting<bool> isLoadingModels;

    // Set by the window: the general pasteboard, and the road into its tabs.
    std::function<void(const std::string& text)> writePasteboard{};
    AICommandInputRoad* inputRoad = nullptr;

    [[nodiscard]] bool isVisible() const { return phase() != AICommandAssistantPhase::hidden; }
    [[nodiscard]] std::optional<AICommandSuggestion> selectedCandidate() const;

    void present(const std::shared_ptr<TerminalSession>& tab, const TerminalPreferences& preferences);
    void submit(const TerminalPreferences& preferences);
    void select(const Uuid& id);
    void copySelectedCommand();
    void returnToComposer();
    void fill(const TerminalWorkspace& workspace);
    void dismiss(bool showEndedNotice);
    void close(std::optional<AICommandAssistantNotice> notice);
    void selectedTabDidChange(const std::optional<Uuid>& tabID);
    void showNotice(std::optional<AICommandAssistantNotice> notice);

    // Provider and model choice.
    [[nodiscard]] static AICommandModelChoice defaultModelChoice(const TerminalPreferences& preferences);
    void selectProvider(AIProviderKind provider, const TerminalPreferences& preferences);
    void selectModel(const std::string& model);
    void refreshModels(const TerminalPreferences& preferences);

private:
    void cancelGeneration();
    void failWith(std::string text);

    std::weak_ptr<TerminalSession> targetTab_{};
    std::shared_ptr<AITask> modelDiscoveryTask_{};
    std::map<AIProviderKind::Case, std::string> modelByProvider_{};
    std::shared_ptr<AITask> generationTask_{};
    MainQueue& main_;
    // Counts the notices shown: a notice's timer clears only its own.
    std::uint64_t noticeGeneration_ = 0;
    // Held weakly by every callback: gone once the model is.
    std::shared_ptr<AICommandAssistantModel*> self_;
};

} // namespace corvane
