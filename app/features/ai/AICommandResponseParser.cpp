/*
 * Turns a model's free-form answer into command suggestions with a risk profile. parse cuts the
 * JSON object out of the answer, checks the shape of the whole list, and only then passes the
 * candidates one by one to makeSuggestion, which drops unusable ones. The set of accepted commands
 * lives for one parse call and is shared by its makeSuggestion calls to catch repeats. A malformed
 * answer and one with no usable candidate end in the same error.
 */
#include "app/features/ai/AICommandResponseParser.h"

#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;

std::string localizedDescription(AICommandAssistantError error)
{
    return L10n::string("ai_command.error." + std::string(toString(error)));
}

AICommandSuggestion AICommandSuggestion::make(std::string command, std::string explanation, std::optional<Uuid> id,
                                              std::optional<TerminalCommandRiskProfile> risk)
{
    AICommandSuggestion suggestion;
    suggestion.id = id.value_or(Uuid::random());
    // The analysis has to come before command is moved into the suggestion.
    suggestion.riskProfile = risk ? *risk : TerminalCommandRiskAnalyzer::analyze(command);
    suggestion.command = std::move(command);
    suggestion.explanation = std::move(explanation);
    return suggestion;
}

namespace {

// Any C0 control (line feed, carriage return, tab, SO, EOT, ESC ...), DEL or C1 control: such
// a byte reaching the terminal could run or alter the line without Return.
bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // C1 controls take two bytes in UTF-8, 0xC2 then 0x80 to 0x9F; testing for the second byte
        // alone would also hit the tail of ordinary characters.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

} // namespace

std::string_view AICommandResponseParser::extractJSONText(std::string_view answer)
{
    const auto trimmed = text::trimmed(answer);
    const auto open = trimmed.find('{');
    const auto close = trimmed.rfind('}');
    // Text such as "} {" has both braces but in the wrong order; without the last test the length
    // below would wrap around.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return trimmed;
    return trimmed.substr(open, close - open + 1);
}

std::optional<AICommandSuggestion> AICommandResponseParser::makeSuggestion(const Candidate& candidate,
                                                                           std::set<std::string>& accepted)
{
    const std::string command(text::trimmed(candidate.command));
    if (command.empty() || hasControlCharacter(command))
        return std::nullopt;
    // The insert comes after the checks above, so the set holds only usable commands. The
    // comparison is exact: two commands that differ in letter case both stay.
    if (!accepted.insert(command).second)
        return std::nullopt;
    const std::string given = candidate.explanation.value_or("");
    const auto explanation = text::trimmed(given);
    std::string text = explanation.empty() ? L10n::string("ai_command.explanation_fallback")
                                           : std::string(text::graphemePrefix(explanation, 600));
    return AICommandSuggestion::make(command, std::move(text));
}

std::vector<AICommandSuggestion> AICommandResponseParser::parse(std::string_view answer)
{
    std::vector<Candidate> candidates;
    try {
        const Json json = Json::parse(extractJSONText(answer));
        if (!json.is_object())
            fail(AICommandAssistantError::invalidSuggestions);
        const auto list = json.find("candidates");
        if (list == json.end() || !list->is_array())
            fail(AICommandAssistantError::invalidSuggestions);
        // One malformed item rejects the whole answer, even when two good ones come before it,
        // whereas an empty or repeated command is dropped later on its own.
        for (const auto& item : *list) {
            if (!item.is_object())
                fail(AICommandAssistantError::invalidSuggestions);
            const auto command = item.find("command");
            if (command == item.end() || !command->is_string())
                fail(AICommandAssistantError::invalidSuggestions);
            Candidate candidate{command->get<std::string>(), std::nullopt};
            // A null explanation counts as a missing one; any other value that is not a string is
            // an error.
            if (const auto explanation = item.find("explanation");
                explanation != item.end() && !explanation->is_null()) {
                if (!explanation->is_string())
                    fail(AICommandAssistantError::invalidSuggestions);
                candidate.explanation = explanation->get<std::string>();
            }
            candidates.push_back(std::move(candidate));
        }
    } catch (const Json::exception&) {
        fail(AICommandAssistantError::invalidSuggestions);
    }
    std::vector<AICommandSuggestion> suggestions;
    std::set<std::string> accepted;
    for (const auto& candidate : candidates) {
        if (auto suggestion = makeSuggestion(candidate, accepted))
            suggestions.push_back(std::move(*suggestion));
        // The limit counts accepted suggestions, not candidates: ls, ls, pwd, df gives ls and pwd,
        // and df is not looked at.
        if (suggestions.size() == 2)
            break;
    }
    if (suggestions.empty())
        fail(AICommandAssistantError::invalidSuggestions);
    return suggestions;
}

} // namespace corvane
