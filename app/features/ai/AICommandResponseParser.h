#pragma once

#include "app/model/session/TerminalCommandRisk.h"
#include "common/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The assistant's own errors.
enum class AICommandAssistantError { missingContext, invalidSuggestions, targetChanged };

template <>
struct EnumTable<AICommandAssistantError> {
    static constexpr std::array<std::pair<AICommandAssistantError, std::string_view>, 3> entries{{
        {AICommandAssistantError::missingContext, "missing_context"},
        {AICommandAssistantError::invalidSuggestions, "invalid_suggestions"},
        {AICommandAssistantError::targetChanged, "target_changed"},
    }};
};

// "ai_command.error." + the error's text, localized.
[[nodiscard]] std::string localizedDescription(AICommandAssistantError error);

// One suggested command line with its explanation and risk.
struct AICommandSuggestion {
    Uuid id = Uuid::random();
    std::string command{};
    std::string explanation{};
    TerminalCommandRiskProfile riskProfile{};

    [[nodiscard]] static AICommandSuggestion make(std::string command, std::string explanation,
                                                  std::optional<Uuid> id = std::nullopt,
                                                  std::optional<TerminalCommandRiskProfile> risk = std::nullopt);

    bool operator==(const AICommandSuggestion&) const = default;
};

// Turns a model's answer into at most two validated suggestions.
namespace AICommandResponseParser {

struct Candidate {
    std::string command;
    std::optional<std::string> explanation;
};

// One or two suggestions; throws Failure<AICommandAssistantError> (invalidSuggestions).
[[nodiscard]] std::vector<AICommandSuggestion> parse(std::string_view answer);
// The span from the first "{" to the last "}" of the trimmed answer, or the trimmed answer.
[[nodiscard]] std::string_view extractJSONText(std::string_view answer);
// A suggestion of the candidate, or none when it is dropped; adds an accepted command to `accepted`.
[[nodiscard]] std::optional<AICommandSuggestion> makeSuggestion(const Candidate& candidate,
                                                                std::set<std::string>& accepted);

} // namespace AICommandResponseParser

} // namespace corvane
