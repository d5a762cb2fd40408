#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include "common/Log.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/uregex.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace corvane::RunbookSensitiveRedactor {
namespace {

struct RuleText {
    std::u16string_view pattern;
    std::u16string_view replacement;
    // Every match holds one of these ("|"-separated), compared in ASCII lower case: a text
    // without any of them skips the rule's search.
    std::u16string_view needles;
};

// Applied in this order; each rule sees the output of the ones before it.
constexpr std::array<RuleText, 15> ruleTexts{{
    {u"(?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----", u"[REDACTED]", u"private key-----"},
    {u"(?i)(authorization:\\s*bearer\\s+)[A-Za-z0-9._~+/=-]+", u"$1[REDACTED]", u"bearer"},
    {u"(?i)\\b((?:api[_-]?key|token|secret|password|passwd|pwd)\\s*[:=]\\s*)['\"]?[^'\"\\s]+['\"]?", u"$1[REDACTED]",
     u"api|token|secret|password|passwd|pwd"},
    {u"(?i)(^|\\s)(--(?:api[_-]?key|token|secret|password|passwd|pwd)(?:=|\\s+))['\"]?[^'\"\\s]+['\"]?",
     u"$1$2[REDACTED]", u"--"},
    {u"(?i)\\b([a-z][a-z0-9+.-]*://[^/\\s:@]+:)[^@\\s/]+(@)", u"$1[REDACTED]$2", u"://"},
    {u"\\bAKIA[0-9A-Z]{16}\\b", u"[REDACTED]", u"akia"},                                    // AWS long-term key id
    {u"\\bASIA[0-9A-Z]{16}\\b", u"[REDACTED]", u"asia"},                                    // AWS temporary key id
    {u"\\bgh[pousr]_[A-Za-z0-9_]{20,}\\b", u"[REDACTED]", u"gh"},                           // GitHub classic tokens
    {u"\\bgithub_pat_[A-Za-z0-9_]{20,}\\b", u"[REDACTED]", u"github_pat_"},                 // GitHub fine-grained
    {u"\\bsk-[A-Za-z0-9_-]{20,}\\b", u"[REDACTED]", u"sk-"},                                // OpenAI secret key
    {u"\\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,}\\b", u"[REDACTED]", u"k_live_|k_test_"}, // Stripe
    {u"\\bAIza[0-9A-Za-z_-]{35}\\b", u"[REDACTED]", u"aiza"},                               // Google API key
    {u"\\bnpm_[A-Za-z0-9]{36}\\b", u"[REDACTED]", u"npm_"},                                 // npm token
    {u"(?i)\\b(xox[baprs]-[A-Za-z0-9-]{20,})\\b", u"[REDACTED]", u"xox"},                   // Slack token
    {u"\\beyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\b", u"[REDACTED]", u"eyj"}, // JWT
}};

// A rule's search gives up after a budget of ICU's match-time units that grows with the text, so
// ordinary text of any size is searched whole while crafted text that drives a rule into
// quadratic work cannot hold the caller for long. What the search did not get through is withheld.
int32_t searchTimeLimit(std::size_t length)
{
    return static_cast<int32_t>(std::min<std::size_t>(100 + length / 4096, 1'000'000));
}

struct Rule {
    URegularExpression* pattern = nullptr;
    std::u16string replacement;
    std::vector<std::u16string> needles;
};

std::u16string asciiLowercased(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

bool mayMatch(const Rule& rule, const std::u16string& lowered)
{
    return std::any_of(rule.needles.begin(), rule.needles.end(),
                       [&](const std::u16string& needle) { return lowered.find(needle) != std::u16string::npos; });
}

class RuleList {
public:
    RuleList()
    {
        for (const auto& text : ruleTexts) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            auto* pattern = uregex_open(reinterpret_cast<const UChar*>(text.pattern.data()),
                                        static_cast<int32_t>(text.pattern.size()), 0, &where, &status);
            if (U_FAILURE(status))
                fatalErrorf("Corvane redactor: a rule does not compile (%s)", u_errorName(status));
            Rule rule{pattern, std::u16string(text.replacement), {}};
            for (std::size_t start = 0; start <= text.needles.size();) {
                const std::size_t bar = std::min(text.needles.find(u'|', start), text.needles.size());
                rule.needles.emplace_back(text.needles.substr(start, bar - start));
                start = bar + 1;
            }
            rules_.push_back(std::move(rule));
        }
    }
    ~RuleList()
    {
        for (auto& rule : rules_)
            uregex_close(rule.pattern);
    }
    RuleList(const RuleList&) = delete;
    RuleList& operator=(const RuleList&) = delete;

    [[nodiscard]] const std::vector<Rule>& rules() const { return rules_; }

private:
    std::vector<Rule> rules_;
};

const RuleList& ruleList()
{
    static const RuleList list; // once-only, thread-safe
    return list;
}

// One matcher per rule and call: cloning is cheap next to a search and keeps the shared patterns read-only.
class Matcher {
public:
    Matcher(const Rule& rule, std::size_t length)
    {
        UErrorCode status = U_ZERO_ERROR;
        matcher_ = uregex_clone(rule.pattern, &status);
        if (U_FAILURE(status))
            matcher_ = nullptr;
        else
            uregex_setTimeLimit(matcher_, searchTimeLimit(length), &status);
    }
    ~Matcher() { uregex_close(matcher_); }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    [[nodiscard]] URegularExpression* get() const { return matcher_; }

private:
    URegularExpression* matcher_ = nullptr;
};

constexpr std::u16string_view marker = u"[REDACTED]";

void logTimeOutOnce()
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        systemLog("Corvane redactor: a rule gave up on a long text; the rest of that text was withheld");
}

// Where the search is about to try a match next: every start before it was tried, or passed
// over as impossible, and found nothing.
UBool U_CALLCONV noteProgress(const void* context, int64_t matchIndex)
{
    *static_cast<int64_t*>(const_cast<void*>(context)) = matchIndex;
    return true;
}

// Every non-overlapping match replaced by the rule's template ($1, $2 expanded by ICU).
std::u16string applyRule(const Rule& rule, std::u16string text)
{
    // A text that could not be searched is never passed on as if it held no secret.
    Matcher matcher(rule, text.size());
    auto* m = matcher.get();
    if (!m)
        return std::u16string(marker);
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(m, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::u16string(marker);
    int64_t searched = 0;
    uregex_setFindProgressCallback(m, noteProgress, &searched, &status);
    if (U_FAILURE(status))
        return std::u16string(marker);
    std::u16string result;
    int32_t copied = 0;
    while (true) {
        status = U_ZERO_ERROR;
        searched = copied;
        const bool found = uregex_findNext(m, &status);
        int32_t start = 0;
        int32_t end = 0;
        if (found) {
            start = uregex_start(m, 0, &status);
            end = uregex_end(m, 0, &status);
        }
        if (U_FAILURE(status)) {
            // Out of time (or stack): the text the search did not get through goes.
            if (status == U_REGEX_TIME_OUT)
                logTimeOutOnce();
            const auto clean = std::clamp<int64_t>(searched, copied, static_cast<int64_t>(text.size()));
            result.append(text, static_cast<std::size_t>(copied), static_cast<std::size_t>(clean - copied));
            result.append(marker);
            return result;
        }
        if (!found)
            break;
        result.append(text, static_cast<std::size_t>(copied), static_cast<std::size_t>(start - copied));
        for (std::size_t i = 0; i < rule.replacement.size(); ++i) {
            const char16_t c = rule.replacement[i];
            if (c == u'$' && i + 1 < rule.replacement.size() && rule.replacement[i + 1] >= u'0'
                && rule.replacement[i + 1] <= u'9') {
                const int32_t group = rule.replacement[i + 1] - u'0';
                UErrorCode groupStatus = U_ZERO_ERROR;
                const int32_t groupStart = uregex_start(m, group, &groupStatus);
                const int32_t groupEnd = uregex_end(m, group, &groupStatus);
                if (U_SUCCESS(groupStatus) && groupStart >= 0)
                    result.append(text, static_cast<std::size_t>(groupStart),
                                  static_cast<std::size_t>(groupEnd - groupStart));
                ++i;
            } else {
                result.push_back(c);
            }
        }
        copied = end;
    }
    if (copied == 0 && result.empty())
        return text;
    result.append(text, static_cast<std::size_t>(copied), std::u16string::npos);
    return result;
}

} // namespace

std::string redact(std::string_view input)
{
    if (input.empty())
        return {};
    std::u16string current = text::toUtf16(input);
    std::u16string lowered = asciiLowercased(current);
    bool changed = false;
    for (const auto& rule : ruleList().rules()) {
        if (!mayMatch(rule, lowered))
            continue;
        auto next = applyRule(rule, current);
        if (next != current) {
            current = std::move(next);
            lowered = asciiLowercased(current);
            changed = true;
        }
    }
    return changed ? text::toUtf8(current) : std::string(input);
}

bool containsSensitiveData(std::string_view input)
{
    if (input.empty())
        return false;
    return redact(input) != input;
}

} // namespace corvane::RunbookSensitiveRedactor
