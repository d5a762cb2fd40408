#include "app/ui/ai/AICommandHostInputRoad.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/host/TerminalHostController.h"
#include "runtime-core/codec/Failure.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane::ui {

namespace {

TerminalHostController* hostOf(TerminalSession& tab)
{
    return dynamic_cast<TerminalHostController*>(&tab.controller());
}

std::string unavailable() { return L10n::string("ai_command.error.input_unavailable"); }

// The key's text, or the general text when the table has none for it.
std::string textOf(const std::string& key)
{
    auto text = L10n::string(key);
    return text == key ? unavailable() : text;
}

// The daemon takes AI input only from the holder of the tab's control: the assistant holds it
// just for its one input, then gives it back so the user's Return reaches the shell.
constexpr const char* assistantOwner = "corvane-ai-command-assistant";

void releaseThen(const std::weak_ptr<TerminalSession>& weak, std::function<void()> then)
{
    const auto tab = weak.lock();
    auto* host = tab ? hostOf(*tab) : nullptr;
    if (!host || !host->runtime() || !host->runtime()->handle()) {
        then();
        return;
    }
    host->runtime()->handle()->changeControl(TerminalRuntimeAction::releaseControl, assistantOwner,
                                             [then = std::move(then)](auto) { then(); });
}

} // namespace

bool AICommandHostInputRoad::deliversLater(TerminalSession& tab)
{
    const auto* host = hostOf(tab);
    return host && host->runtime() && host->runtime()->handle();
}

std::optional<std::string> AICommandHostInputRoad::send(TerminalSession& tab, const std::string& bytes, Outcome outcome)
{
    auto* host = hostOf(tab);
    if (!host)
        return unavailable();
    if (!deliversLater(tab)) {
        try {
            host->sendToolInput(bytes, std::nullopt);
        } catch (const Failure<TerminalAIControlError>& failure) {
            return textOf(std::string(localizationKey(failure.error)));
        } catch (const Failure<TerminalToolError>&) {
            return unavailable();
        }
        return std::nullopt;
    }
    const std::weak_ptr<TerminalSession> weak = tab.shared_from_this();
    host->runtime()->handle()->changeControl(
        TerminalRuntimeAction::acquireControl, assistantOwner,
        [weak, bytes, outcome = std::move(outcome)](TerminalRuntimeResult<TerminalRuntimeResponse> acquired) {
            const auto tab = weak.lock();
            auto* host = tab ? hostOf(*tab) : nullptr;
            if (!host || std::holds_alternative<TerminalRuntimeClientError>(acquired)) {
                outcome(unavailable());
                return;
            }
            auto finish = [weak, outcome](std::optional<std::string> error) {
                releaseThen(weak, [outcome, error] { outcome(error); });
            };
            try {
                host->sendRuntimeToolInput(bytes, assistantOwner,
                                           [finish](const std::optional<TerminalHostController::InputError>& error) {
                                               finish(error ? std::optional(describe(*error)) : std::nullopt);
                                           });
            } catch (const Failure<TerminalAIControlError>& failure) {
                finish(textOf(std::string(localizationKey(failure.error))));
            } catch (const Failure<TerminalToolError>&) {
                finish(unavailable());
            }
        });
    return std::nullopt;
}

void connectAICommandAssistant(AICommandAssistantModel& model, AICommandInputRoad& road)
{
    model.inputRoad = &road;
    model.writePasteboard = [](const std::string& text) {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
    };
}

} // namespace corvane::ui
