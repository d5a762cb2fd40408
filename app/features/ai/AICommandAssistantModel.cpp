#include "app/features/ai/AICommandAssistantModel.h"

#include "app/features/ai/AIExplainClient.h"
#include "app/features/ai/AIModelDiscovery.h"
#include "app/features/ai/TarvikLocalGateway.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

using Phase = AICommandAssistantPhase;

AICommandAssistantModel::AICommandAssistantModel(MainQueue& main)
    : phase(objectWillChange, Phase::hidden), query(objectWillChange, ""), context(objectWillChange, std::nullopt),
      candidates(objectWillChange, {}), selectedCandidateID(objectWillChange, std::nullopt),
      errorMessage(objectWillChange, ""), notice(objectWillChange, std::nullopt),
      modelChoice(objectWillChange, AICommandModelChoice{}), discoveredModels(objectWillChange, {}),
      isLoadingModels(objectWillChange, false), main_(main), self_(std::make_shared<AICommandAssistantModel*>(this))
{}

AICommandAssistantModel::~AICommandAssistantModel()
{
    // Late results find no model; the running requests stop.
    self_.reset();
    if (generationTask_)
        generationTask_->cancel();
    if (modelDiscoveryTask_)
        modelDiscoveryTask_->cancel();
}

std::optional<AICommandSuggestion> AICommandAssistantModel::selectedCandidate() const
{
    const auto& list = candidates();
    if (list.empty())
        return std::nullopt;
    if (selectedCandidateID())
        for (const auto& candidate : list)
            if (candidate.id == *selectedCandidateID())
                return candidate;
    return list.front();
}

void AICommandAssistantModel::cancelGeneration()
{
    if (auto task = std::exchange(generationTask_, nullptr))
        task->cancel();
}

void AICommandAssistantModel::failWith(std::string text)
{
    errorMessage.set(std::move(text));
    phase.set(Phase::failed);
}

void AICommandAssistantModel::present(const std::shared_ptr<TerminalSession>& tab,
                                      const TerminalPreferences& preferences)
{
    cancelGeneration();
    targetTab_ = tab;
    context.set(AICommandContext::make(*tab));
    query.set("");
    candidates.set({});
    selectedCandidateID.set(std::nullopt);
    errorMessage.set("");
    ++noticeGeneration_;
    notice.set(std::nullopt);
    modelByProvider_.clear();
    modelChoice.set(defaultModelChoice(preferences));
    phase.set(Phase::composing);
    refreshModels(preferences);
}

void AICommandAssistantModel::submit(const TerminalPreferences& preferences)
{
    const std::string request(text::trimmed(query()));
    if (request.empty() || !context())
        return;
    cancelGeneration();
    candidates.set({});
    selectedCandidateID.set(std::nullopt);
    errorMessage.set("");
    phase.set(Phase::generating);

    auto task = AITask::make();
    generationTask_ = task;
    const AICommandContext captured = *context();
    const std::weak_ptr<AICommandAssistantModel*> weak = self_;
    auto failed = [weak](const AIClientError& error) {
        const auto self = weak.lock();
        if (!self || error.isCancellation() || (*self)->phase() != Phase::generating)
            return;
        (*self)->failWith(error.localizedDescription());
    };
    auto answered = [weak, task, captured, failed](AIResult<std::string> answer) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!answer.ok()) {
            failed(answer.error());
            return;
        }
        if (task->isCancelled())
            return;
        AICommandAssistantModel& model = **self;
        std::vector<AICommandSuggestion> suggestions;
        try {
            suggestions = AICommandResponseParser::parse(answer.value());
        } catch (const Failure<AICommandAssistantError>& failure) {
            if (model.phase() == Phase::generating)
                model.failWith(localizedDescription(failure.error));
            return;
        }
        if (model.phase() != Phase::generating || model.context() != captured)
            return;
        const Uuid first = suggestions.front().id;
        model.candidates.set(std::move(suggestions));
        model.selectedCandidateID.set(first);
        model.phase.set(Phase::review);
    };
    const std::string system = L10n::string("ai_command.system_prompt");
    const std::string user = L10n::format("ai_command.user_prompt", {captured.promptText(), request});
    AIExplainClient::forModelChoice(
        modelChoice(), preferences, task,
        [weak, task, system, user, failed, answered](AIResult<AIExplainClient::Configuration> configuration) {
            if (!weak.lock())
                return;
            if (!configuration.ok()) {
                failed(configuration.error());
                return;
            }
            if (task->isCancelled())
                return;
            // Only the whole answer is used: nothing partial is shown.
            AIExplainClient(configuration.value())
                .streamCompletion(
                    system, user, [](const std::string&) {}, task, answered);
        });
}

void AICommandAssistantModel::select(const Uuid& id) { selectedCandidateID.set(id); }

void AICommandAssistantModel::copySelectedCommand()
{
    const auto candidate = selectedCandidate();
    if (!candidate || !writePasteboard)
        return;
    writePasteboard(candidate->command);
}

void AICommandAssistantModel::returnToComposer()
{
    cancelGeneration();
    candidates.set({});
    selectedCandidateID.set(std::nullopt);
    errorMessage.set("");
    phase.set(Phase::composing);
}

void AICommandAssistantModel::fill(const TerminalWorkspace& workspace)
{
    const auto targetChanged = [this] { failWith(localizedDescription(AICommandAssistantError::targetChanged)); };
    const auto candidate = selectedCandidate();
    if (!candidate || !context()) {
        targetChanged();
        return;
    }
    const Uuid tabID = context()->tabID;
    const auto selected = workspace.selectedSession();
    const auto tab = targetTab_.lock();
    if (!selected || selected->id != tabID || !tab || tab->id != tabID) {
        targetChanged();
        return;
    }
    if (!inputRoad) {
        failWith(L10n::string("ai_command.error.input_unavailable"));
        return;
    }
    const bool isProduction = context()->environment == TerminalEnvironmentKind::production;
    if (inputRoad->deliversLater(*tab))
        phase.set(Phase::filling);
    const std::weak_ptr<AICommandAssistantModel*> weak = self_;
    const auto refused = inputRoad->send(*tab, candidate->command,
                                         [weak, isProduction](const std::optional<std::string>& error) {
                                             const auto self = weak.lock();
                                             if (!self || (*self)->phase() != Phase::filling)
                                                 return;
                                             if (error)
                                                 (*self)->failWith(*error);
                                             else
                                                 (*self)->close(AICommandAssistantNotice::filled(isProduction));
                                         });
    if (refused) {
        failWith(*refused);
        return;
    }
    if (phase() != Phase::filling && phase() != Phase::hidden)
        close(AICommandAssistantNotice::filled(isProduction));
}

void AICommandAssistantModel::dismiss(bool showEndedNotice)
{
    close(showEndedNotice ? std::optional(AICommandAssistantNotice::ended()) : std::nullopt);
}

void AICommandAssistantModel::close(std::optional<AICommandAssistantNotice> closingNotice)
{
    cancelGeneration();
    if (auto task = std::exchange(modelDiscoveryTask_, nullptr))
        task->cancel();
    isLoadingModels.set(false);
    targetTab_.reset();
    context.set(std::nullopt);
    candidates.set({});
    selectedCandidateID.set(std::nullopt);
    errorMessage.set("");
    query.set("");
    phase.set(Phase::hidden);
    showNotice(closingNotice);
}

void AICommandAssistantModel::selectedTabDidChange(const std::optional<Uuid>& tabID)
{
    if (phase() == Phase::hidden)
        return;
    const std::optional<Uuid> current = context() ? std::optional(context()->tabID) : std::nullopt;
    if (current == tabID)
        return;
    close(std::nullopt);
}

void AICommandAssistantModel::showNotice(std::optional<AICommandAssistantNotice> next)
{
    const std::uint64_t shown = ++noticeGeneration_;
    notice.set(next);
    if (!next)
        return;
    main_.postAfter(noticeSeconds, [weak = std::weak_ptr<AICommandAssistantModel*>(self_), shown] {
        const auto self = weak.lock();
        if (self && (*self)->noticeGeneration_ == shown)
            (*self)->notice.set(std::nullopt);
    });
}

AICommandModelChoice AICommandAssistantModel::defaultModelChoice(const TerminalPreferences& preferences)
{
    const AIProviderKind provider = preferences.aiProvider();
    std::string model(text::trimmed(preferences.aiModel()));
    if (model.empty())
        model = provider.defaultModel();
    return {provider, model};
}

void AICommandAssistantModel::selectProvider(AIProviderKind provider, const TerminalPreferences& preferences)
{
    const AICommandModelChoice current = modelChoice();
    if (provider == current.provider)
        return;
    modelByProvider_[current.provider.value()] = current.model;
    std::string model;
    if (const auto remembered = modelByProvider_.find(provider.value()); remembered != modelByProvider_.end())
        model = remembered->second;
    else if (provider == preferences.aiProvider())
        model = defaultModelChoice(preferences).model;
    else
        model = provider.defaultModel();
    modelChoice.set({provider, model});
    refreshModels(preferences);
}

void AICommandAssistantModel::selectModel(const std::string& model)
{
    modelChoice.modify([&](AICommandModelChoice& choice) { choice.model = model; });
}

void AICommandAssistantModel::refreshModels(const TerminalPreferences& preferences)
{
    if (auto task = std::exchange(modelDiscoveryTask_, nullptr))
        task->cancel();
    const AIProviderKind provider = modelChoice().provider;
    discoveredModels.set({});
    const std::string base(provider.defaultBaseURL());
    if (base.empty()) {
        isLoadingModels.set(false);
        return;
    }
    std::string key = preferences.storedAPIKey(provider);
    if (key.empty() && provider == AIProviderKind::tarvik)
        key = TarvikLocalGateway::defaultKey();
    if (!provider.isLocal() && key.empty()) {
        isLoadingModels.set(false);
        return;
    }
    isLoadingModels.set(true);
    auto task = AITask::make();
    modelDiscoveryTask_ = task;
    const std::weak_ptr<AICommandAssistantModel*> weak = self_;
    AIModelDiscovery{provider, base, key}.fetchModels(
        task, [weak, task, provider](AIResult<std::vector<std::string>> models) {
            const auto self = weak.lock();
            if (!self || task->isCancelled())
                return;
            AICommandAssistantModel& model = **self;
            if (model.modelChoice().provider != provider)
                return;
            if (!models.ok()) {
                model.discoveredModels.set({});
                model.isLoadingModels.set(false);
                return;
            }
            const auto& list = models.value();
            model.discoveredModels.set(list);
            model.isLoadingModels.set(false);
            if (!list.empty() && std::find(list.begin(), list.end(), model.modelChoice().model) == list.end())
                model.selectModel(list.front());
        });
}

} // namespace corvane
