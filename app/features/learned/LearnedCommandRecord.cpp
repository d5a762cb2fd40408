/*
 * Derives what a learned command needs beyond its stored fields: its normalized text, its id, its
 * rank, its display strings and its JSON form. Normalizing comes before the id, because the id is
 * a hash over that exact text and the context's scope. Ranking and recommending read the counters
 * and dates and change nothing. Reading JSON checks the form of the dates before any field is
 * decoded.
 */
#include "app/features/learned/LearnedCommandRecord.h"

#include "app/model/L10n.h"
#include "common/Crypto.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace corvane {

std::string_view symbolName(LearnedCommandCategory category)
{
    switch (category) {
    case LearnedCommandCategory::development: return "terminal";
    case LearnedCommandCategory::build: return "hammer";
    case LearnedCommandCategory::test: return "checkmark.seal";
    case LearnedCommandCategory::git: return "arrow.triangle.branch";
    case LearnedCommandCategory::service: return "server.rack";
    case LearnedCommandCategory::deploy: return "shippingbox";
    case LearnedCommandCategory::database: return "cylinder";
    case LearnedCommandCategory::network: return "network";
    case LearnedCommandCategory::system: return "gearshape.2";
    case LearnedCommandCategory::custom: return "command";
    }
    // Reached for a value outside the enumeration; shares the symbol of the custom category.
    return "command";
}

std::string title(LearnedCommandCategory category)
{
    // The key is built from the category's string form, so a new category needs its own entry in
    // the localized strings.
    return L10n::string("learned_command.category." + std::string(toString(category)));
}

std::string LearnedCommandRecord::normalizedCommand(std::string_view command)
{
    // This variable does not hide the namespace of the same name: lookup before "::" ignores
    // variables.
    std::string text;
    if (!text::isValidUtf8(command))
        text = text::repairedUtf8(command);
    else
        text.assign(command);
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops just the CR of the pair: "a\r\nb" becomes "a\nb", while a CR without a following
        // LF stays and still counts as a line break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // CR LF becomes one LF
        joined.push_back(text[i]);
    }
    return std::string(text::trimmed(joined));
}

std::string LearnedCommandRecord::makeID(std::string_view normalizedCommand, const TerminalExecutionContext& context)
{
    std::string key(normalizedCommand);
    // The separator keeps the two parts apart, so "ab" with scope "c" and "a" with scope "bc" hash
    // differently. Stored records are found by this id: a change to the key's form would make
    // known commands count as new ones.
    key += '\x1e';
    key += context.scopeKey();
    const auto digest = sha256(key);
    return toHex(digest.data(), digest.size());
}

// A sum of four parts that reach at most 0.2, 0.35, 0.25 and 0.2, so 1 in all for consistent
// counts. Three observations, all successful, seen just now in an observed context, give 0.2 +
// 0.175 + 0.25 + 0.2 = 0.825.
double LearnedCommandRecord::rankingScore(Date now) const
{
    const double n = static_cast<double>(observationCount);
    const double s = static_cast<double>(successCount);
    const double success = observationCount > 0 ? 0.2 * s / n : 0.0;
    // The divisor is ln 16, so the part is full at 15 observations; three give ln 4 / ln 16, half
    // of it. The inner max keeps a negative count from a file out of the logarithm.
    const double frequency = 0.35 * std::min(1.0, std::log(1.0 + std::max(0.0, n)) / 2.772588722239781);
    const double ageDays = now.secondsSince(lastSeenAt) / 86400.0;
    // Falls by a factor of e every 30 days, to about 0.092 after the first 30. A lastSeenAt later
    // than now gets the full 0.25 instead of growing beyond it.
    const double recency = ageDays >= 0 ? 0.25 * std::exp(-ageDays / 30.0) : 0.25;
    const double confidence = context.confidence == TerminalExecutionContextConfidence::observed ? 0.2 : 0.13;
    return success + frequency + recency + confidence;
}

bool LearnedCommandRecord::isRecommendable() const
{
    // Two successes and one failure are enough; three runs with a single success are not. Pinning
    // does not replace these counts.
    return !isDismissed && observationCount >= 3 && successCount >= 2;
}

std::string LearnedCommandRecord::subtitle() const
{
    return L10n::format("learned_command.learned_count", {observationCount}) + " \u00B7 " + title(category) + " \u00B7 "
           + context.summaryText();
}

Json LearnedCommandRecord::toJson(const JsonCoding& coding) const
{
    // The key names must stay equal to those fromJson reads, or saved lists no longer load.
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "command", command, coding);
    j["context"] = context.toJson(coding);
    put(j, "category", category, coding);
    put(j, "observationCount", observationCount, coding);
    put(j, "successCount", successCount, coding);
    put(j, "failureCount", failureCount, coding);
    put(j, "firstSeenAt", firstSeenAt, coding);
    put(j, "lastSeenAt", lastSeenAt, coding);
    put(j, "lastFailureAt", lastFailureAt, coding);
    put(j, "lastExecutedAt", lastExecutedAt, coding);
    put(j, "isPinned", isPinned, coding);
    put(j, "isDismissed", isDismissed, coding);
    return j;
}

namespace {

// The store writes whole seconds; a date with a fraction was not written by it.
void requireWholeSeconds(const Json& object, const char* key, const JsonCoding& coding)
{
    // Other date forms are not checked here.
    if (coding.dates != JsonDateForm::iso8601)
        return;
    const auto it = object.find(key);
    // A missing or non-string value passes here and is left to the decoding of the field itself.
    if (it == object.end() || !it->is_string())
        return;
    const auto& text = it->get_ref<const std::string&>();
    // "YYYY-MM-DDThh:mm:ss" takes 19 characters, so a fraction would begin at index 19.
    if (text.size() > 19 && text[19] == '.')
        throw JsonDecodeError(key, "fractional seconds are not accepted");
}

} // namespace

LearnedCommandRecord LearnedCommandRecord::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    for (const char* key : {"firstSeenAt", "lastSeenAt", "lastFailureAt", "lastExecutedAt"})
        requireWholeSeconds(j, key, coding);
    if (const auto it = j.find("context"); it != j.end() && it->is_object()) {
        try {
            requireWholeSeconds(*it, "capturedAt", coding);
        } catch (const JsonDecodeError& e) {
            // The inner error names just "capturedAt"; this passes on the key of the enclosing
            // object.
            throw e.under("context");
        }
    }
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // reordering there has to be repeated here.
    return {.id = required<std::string>(j, "id", coding),
            .command = required<std::string>(j, "command", coding),
            .context = required<TerminalExecutionContext>(j, "context", coding),
            .category = required<LearnedCommandCategory>(j, "category", coding),
            .observationCount = required<std::int64_t>(j, "observationCount", coding),
            .successCount = required<std::int64_t>(j, "successCount", coding),
            .failureCount = required<std::int64_t>(j, "failureCount", coding),
            .firstSeenAt = required<Date>(j, "firstSeenAt", coding),
            .lastSeenAt = required<Date>(j, "lastSeenAt", coding),
            .lastFailureAt = optional<Date>(j, "lastFailureAt", coding),
            .lastExecutedAt = optional<Date>(j, "lastExecutedAt", coding),
            .isPinned = required<bool>(j, "isPinned", coding),
            .isDismissed = required<bool>(j, "isDismissed", coding)};
}

} // namespace corvane
