/*
 * Follows typed input, recognises pastes of several lines and checks command lines against rules
 * for dangerous commands. The analyze function tries the built-in rules, then the custom ones,
 * which it parses from their text on each call, and returns the first match. Built-in and plain
 * custom rules work on normalized commands, while regex: rules search the line as given through
 * ICU. For pastes, pastedText separates content from bracket markers, isMultilinePaste counts
 * lines with content, and the title, message and action label depend on one shared marker test.
 */
#include "app/features/diagnostics/SafetyInputAnalyzer.h"

#include "app/model/L10n.h"

#include <algorithm>
#include "common/Log.h"
#include "runtime-core/commands/TerminalCommandRiskAnalyzer.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <array>
#include <mutex>
#include <set>
#include <memory>

namespace corvane {

// The display name wins over the key. Rules from customRule carry only a display name and those
// from builtIn only a key; the fallback serves a rule with neither.
std::string SafetyDangerousCommandRule::localizedName() const
{
    if (displayName)
        return L10n::format("safety.rule.custom", {*displayName});
    if (nameKey)
        return L10n::string(*nameKey);
    return L10n::string("safety.rule.custom_fallback");
}

namespace SafetyInputAnalyzer {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Wraps the test so that it receives the normalized line while callers pass the raw one. The
// closure owns the test, so a rule copied out of the table works on its own.
SafetyDangerousCommandRule builtIn(std::string key, std::function<bool(std::string_view normalized)> test)
{
    return {std::move(key), std::nullopt,
            [test = std::move(test)](std::string_view line) { return test(normalizedCommand(line)); }};
}

std::u16string utf16(std::string_view utf8)
{
    // Text in UTF-16 needs no more code units than its UTF-8 form has bytes, so the buffer is
    // large enough, with one unit over for the terminator. A conversion error gives an empty
    // string.
    const std::string repaired = text::repairedUtf8(utf8);
    std::u16string out(repaired.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, repaired.data(),
                  static_cast<int32_t>(repaired.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Rules are rebuilt on every check, so a pattern that keeps timing out is logged only the
// first time in the process.
void logTimeoutOnce(const std::string& pattern)
{
    static std::mutex lock;
    static std::set<std::string> logged;
    {
        // The lock covers only the set and is released before logging. For a pattern already in
        // the set, insert returns false in second.
        const std::lock_guard guard(lock);
        if (!logged.insert(pattern).second)
            return;
    }
    systemLog("Corvane dangerous-command rule timed out and counts as no match: regex:" + pattern);
}

// A user's pattern, compiled case-insensitively; every search is bounded in input and time.
class CaseInsensitivePattern {
public:
    // Gives null for a pattern that ICU rejects, which makes customRule drop the line. Ownership
    // is shared because the rule's std::function must be copyable; the last copy to go closes the
    // ICU handle.
    static std::shared_ptr<CaseInsensitivePattern> compile(std::string_view pattern)
    {
        const auto p = utf16(pattern);
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(p.data()), static_cast<int32_t>(p.size()),
                                             UREGEX_CASE_INSENSITIVE, nullptr, &status);
        if (U_FAILURE(status)) {
            if (re)
                uregex_close(re);
            return nullptr;
        }
        return std::shared_ptr<CaseInsensitivePattern>(new CaseInsensitivePattern(re, std::string(pattern)));
    }
    ~CaseInsensitivePattern() { uregex_close(re_); }

    bool find(std::string_view line) const
    {
        // The cut is made in bytes and may split a character, which utf16 then repairs. The
        // converted text must outlive the search, since uregex_setText does not copy it.
        auto text = utf16(line.substr(0, maximumInputBytes));
        UErrorCode status = U_ZERO_ERROR;
        // Setting a text and searching change the state of an ICU handle. Working on a clone
        // leaves re_ as compiled, so copies of a rule can share it.
        URegularExpression* re = uregex_clone(re_, &status);
        if (U_FAILURE(status))
            return false;
        uregex_setTimeLimit(re, stepLimit, &status);
        uregex_setText(re, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
        // ICU calls do nothing once status holds an error, so one test covers the setup calls. It
        // is tested again after the search, which can itself fail, as on a timeout; an error
        // counts as no match.
        const bool found = U_SUCCESS(status) && uregex_find(re, 0, &status) && U_SUCCESS(status);
        uregex_close(re);
        if (status == U_REGEX_TIME_OUT)
            logTimeoutOnce(source_);
        return found;
    }

private:
    // The line the user typed is cut to this many bytes, and a search stops after ICU's step
    // limit, so a pathological pattern cannot stall the window on Return.
    static constexpr std::size_t maximumInputBytes = 65536;
    static constexpr int32_t stepLimit = 64;

    CaseInsensitivePattern(URegularExpression* re, std::string source) : re_(re), source_(std::move(source)) {}
    URegularExpression* re_;
    std::string source_;
};

// Breaks at LF, VT, FF and CR, at U+0085 (bytes C2 85) and at U+2028 and U+2029 (E2 80 A8 and A9).
// CR LF counts as two breaks, so "a\r\nb" gives "a", "" and "b"; the callers skip empty lines. The
// results are views into text.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c >= 0x0A && c <= 0x0D)
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                 && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                     || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength == 0)
            continue;
        lines.push_back(text.substr(start, i - start));
        // The loop header adds the last step: for a break of 3 bytes, i moves 2 here and 1 there.
        i += breakLength - 1;
        start = i + 1;
    }
    // Added without a condition, so empty text gives one empty line and a final break an empty
    // last one.
    lines.push_back(text.substr(start));
    return lines;
}

// Invalid UTF-8 comes back untrimmed, so such a line counts as non-empty.
std::string_view trimmed(std::string_view text) { return text::isValidUtf8(text) ? text::trimmed(text) : text; }

} // namespace

TypedLine updatedTypedLine(const TypedLine& line, std::string_view input, bool isUserInput, std::int64_t limit)
{
    // Input that does not come from the user discards the line followed so far. The limit must be
    // positive before it is cast to an unsigned type.
    if (!isUserInput || limit <= 0)
        return {};
    TypedLine result = line;
    result.follow(input, static_cast<std::size_t>(limit));
    return result;
}

std::string updatedInputLine(std::string_view line, std::string_view input, bool isUserInput, std::int64_t limit)
{
    return updatedTypedLine({std::string(line), true}, input, isUserInput, limit).text;
}

std::size_t submissionEnd(std::string_view input) { return TerminalTypedLine::submissionEnd(input); }

// Joins the line typed so far with the input up to its first CR or LF and ignores the rest: "git
// st" and "atus\rls" give "git status". Validity is tested after joining, because a character may
// be split between the two. Return on a blank line gives an empty string, not none.
std::optional<std::string> submittedCommandLine(std::string_view line, std::string_view input)
{
    const auto end = input.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string bytes = std::string(line) + std::string(input.substr(0, end));
    if (!text::isValidUtf8(bytes))
        return std::nullopt;
    return std::string(text::trimmed(bytes));
}

std::string normalizedCommand(std::string_view command)
{
    return TerminalCommandRiskAnalyzer::normalizedCommand(command);
}

std::size_t nonEmptyLineCount(std::string_view text)
{
    std::size_t count = 0;
    for (const auto line : splitLines(text)) {
        if (!trimmed(line).empty())
            ++count;
    }
    return count;
}

bool isMultilinePaste(std::string_view text)
{
    // A single command with its line break, such as "ls\n", has one non-empty line and is not
    // multi-line; "a\n\nb" has two and is.
    return text::isValidUtf8(text) && text::graphemeCount(text) >= 2 && nonEmptyLineCount(text) > 1;
}

PastedText pastedText(std::string_view bytes)
{
    constexpr std::string_view start = "\x1b[200~";
    constexpr std::string_view end = "\x1b[201~";
    // The size test keeps the subtraction from wrapping: each marker has 6 bytes, so 12 bytes are
    // a bracketed paste with empty text. Bracketed content is kept as it is, while otherwise each
    // CR becomes LF, so "a\r\nb" turns into "a\n\nb".
    if (bytes.size() >= start.size() + end.size() && bytes.starts_with(start) && bytes.ends_with(end))
        return {std::string(bytes.substr(start.size(), bytes.size() - start.size() - end.size())), true};
    std::string text(bytes);
    std::replace(text.begin(), text.end(), '\r', '\n');
    return {std::move(text), false};
}

const std::vector<SafetyDangerousCommandRule>& builtInRules()
{
    namespace risk = TerminalCommandRiskAnalyzer;
    // Built once, on the first call. The order matters where a command fits several rules, as
    // analyze returns the first.
    static const std::vector<SafetyDangerousCommandRule> rules{
        builtIn("safety.rule.recursive_delete", risk::isRecursiveRootOrSudoDelete),
        builtIn("safety.rule.database_drop", risk::isDatabaseDestructive),
        builtIn("safety.rule.kubernetes_delete", risk::isKubernetesDestructive),
        builtIn("safety.rule.terraform_destroy", risk::isTerraformDestroy),
        builtIn("safety.rule.disk_destroy", risk::isDiskDestructive),
        builtIn("safety.rule.docker_prune", risk::isDockerFullPrune),
        builtIn("safety.rule.git_reset", risk::isGitHardReset),
    };
    return rules;
}

std::optional<SafetyDangerousCommandRule> customRule(std::string_view rawLine)
{
    const auto line = trimmed(rawLine);
    if (line.empty() || line.front() == '#')
        return std::nullopt;
    // The prefix is accepted in any letter case, but the display name is written with the
    // lower-case form.
    if (line.size() >= 6 && text::lowercased(line.substr(0, 6)) == "regex:") {
        const auto pattern = trimmed(line.substr(6));
        if (pattern.empty())
            return std::nullopt;
        auto compiled = CaseInsensitivePattern::compile(pattern);
        if (!compiled)
            return std::nullopt;
        // The closure holds the shared pointer, so the compiled pattern lives as long as any copy
        // of the rule. It searches the command without normalizing it.
        return SafetyDangerousCommandRule{std::nullopt, "regex:" + std::string(pattern),
                                          [compiled](std::string_view command) { return compiled->find(command); }};
    }
    // The pattern is normalized like the commands it is compared with, so both have the same form.
    // An empty one must be refused, as it would be found in every command.
    std::string pattern = normalizedCommand(line);
    if (pattern.empty())
        return std::nullopt;
    return SafetyDangerousCommandRule{std::nullopt, std::string(line), [pattern](std::string_view command) {
                                          return contains(normalizedCommand(command), pattern);
                                      }};
}

std::vector<SafetyDangerousCommandRule> customRules(std::string_view text)
{
    std::vector<SafetyDangerousCommandRule> rules;
    for (const auto line : splitLines(text)) {
        if (auto rule = customRule(line))
            rules.push_back(std::move(*rule));
    }
    return rules;
}

std::optional<SafetyDangerousCommandRule> analyze(std::string_view commandLine, std::string_view customRuleText)
{
    for (const auto& rule : builtInRules()) {
        if (rule.matches(commandLine))
            return rule;
    }
    // The range-for keeps the temporary list alive during the loop, so the matching rule can be
    // moved out; a built-in rule is copied from the static table instead.
    for (auto& rule : customRules(customRuleText)) {
        if (rule.matches(commandLine))
            return std::move(rule);
    }
    return std::nullopt;
}

std::string previewText(std::string_view text)
{
    const std::string valid = text::repairedUtf8(text);
    const auto head = text::graphemePrefix(valid, maximumPreviewCharacters);
    // The head is a prefix of valid, so equal sizes mean that nothing was cut and no dots are
    // needed.
    if (head.size() == valid.size())
        return valid;
    return std::string(head) + "\n...";
}

// One missing marker is enough to treat the text as an ordinary paste.
bool containsRemoteIntegrationHooks(std::string_view text)
{
    for (const auto marker : {"_corvane_remote_preexec", "_corvane_remote_precmd", "_corvane_remote_prompt_command",
                              "Corvane;start=", "Corvane;end="}) {
        if (!contains(text, marker))
            return false;
    }
    return true;
}

std::string multilineTitle(std::string_view text)
{
    return L10n::string(containsRemoteIntegrationHooks(text) ? "safety.multiline.remote_integration.title"
                                                             : "safety.multiline.title");
}

std::string multilineMessage(std::string_view text, bool bracketed)
{
    if (containsRemoteIntegrationHooks(text))
        return L10n::string("safety.multiline.remote_integration.message") + "\n\n"
               + L10n::string("safety.multiline.remote_integration.scope");
    // Blank lines are left out of the number shown, as in isMultilinePaste. The bracketed flag
    // only selects the reason given, and has no effect on the integration message above.
    return L10n::format("safety.multiline.message", {static_cast<std::int64_t>(nonEmptyLineCount(text))}) + "\n\n"
           + L10n::string(bracketed ? "safety.multiline.reason_held" : "safety.multiline.reason");
}

std::string multilineActionTitle(std::string_view text)
{
    return L10n::string(containsRemoteIntegrationHooks(text) ? "safety.multiline.remote_integration.action"
                                                             : "safety.action.send");
}

} // namespace SafetyInputAnalyzer

} // namespace corvane
