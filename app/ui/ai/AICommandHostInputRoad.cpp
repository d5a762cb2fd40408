#include "app/ui/ai/AICommandHostInputRoad.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/host/TerminalHostController.h"
#include "runtime-core/codec/Failure.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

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

} // namespace

bool AICommandHostInputRoad::deliversLater(TerminalSession& tab)
{
    const auto* host = hostOf(tab);
    return host && host->runtime() && host->runtime()->handle();
}

std::optional<std::string> AICommandHostInputRoad::send(TerminalSession& tab, const std::string& bytes, Outcome outcome)
{
    if (!hostOf(tab))
        return unavailable();
    // A tab in the daemon takes the input under a lease made for it, given back before the
    // outcome is told, so the user's Return reaches the shell.
    const bool later = deliversLater(tab);
    auto inside = std::make_shared<bool>(true);
    auto immediate = std::make_shared<std::optional<std::string>>();
    try {
        TerminalWorkspace::sendToolInput(
            tab.shared_from_this(), bytes, std::nullopt,
            [later, inside, outcome, immediate](const std::optional<TerminalToolInputError>& error) {
                std::optional<std::string> text;
                if (error)
                    text = std::holds_alternative<TerminalToolError>(*error) ? unavailable() : describe(*error);
                if (!later) {
                    *immediate = text;
                } else if (*inside) {
                    // The outcome of a later delivery always comes after send returned.
                    QTimer::singleShot(0, qApp, [outcome, text] { outcome(text); });
                } else {
                    outcome(text);
                }
            });
    } catch (const Failure<TerminalAIControlError>& failure) {
        *inside = false;
        return textOf(std::string(localizationKey(failure.error)));
    }
    *inside = false;
    return *immediate;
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
