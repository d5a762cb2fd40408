#include "app/model/session/TerminalHostControlling.h"

#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

namespace {

// The key's text, or the general refusal when the table has none for it.
std::string textOf(std::string_view key)
{
    auto text = L10n::string(std::string(key));
    return text == key ? L10n::string("ai_control.error.input_rejected") : text;
}

} // namespace

std::string describe(const TerminalToolInputError& error)
{
    if (const auto* control = std::get_if<TerminalAIControlError>(&error))
        return textOf(localizationKey(*control));
    if (const auto* tool = std::get_if<TerminalToolError>(&error))
        return textOf(localizationKey(*tool));
    if (const auto* connection = std::get_if<TerminalRuntimeConnectionError>(&error)) {
        // A code without a sentence of its own is named in the general refusal.
        const auto key = connection->localizationKey();
        auto text = connection->needsCodeArgument() ? key : L10n::string(key);
        return text == key ? L10n::format("runtime.error.rejected", {connection->code()}) : text;
    }
    return std::get<std::error_code>(error).message();
}

void TerminalHostControlling::submitToolInput(std::string bytes, std::optional<std::string> owner,
                                              TerminalToolInputCompletion completion)
{
    (void)bytes;
    (void)owner;
    if (completion)
        completion(TerminalToolError::processUnavailable);
}

std::string TerminalHostControlling::toolMouseReport(TerminalToolMouseButton button, std::int64_t column,
                                                     std::int64_t row)
{
    (void)button;
    (void)column;
    (void)row;
    fail(TerminalToolError::mouseReportingUnavailable);
}

void TerminalHostControlling::submitToolMouseEvent(std::string report, std::string owner,
                                                   TerminalToolInputCompletion completion)
{
    (void)report;
    (void)owner;
    if (completion)
        completion(TerminalToolError::processUnavailable);
}

} // namespace corvane
