/*
 * Turns a search string into free words and three sets of filters, then tests command blocks
 * against them. Parsing repairs the text, splits it into tokens and looks key:value pairs up in
 * alias tables; a token that finds no entry stays a free word, so a mistyped filter is searched
 * for instead of being rejected. Matching checks the filters first and compares folded text last.
 * The tables are function-local statics, built on first use and only read afterwards.
 */
#include "app/features/diagnostics/TerminalCommandQuery.h"

#include "runtime-core/text/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace corvane {

namespace {

template <class E>
std::optional<E> lookup(const std::map<std::string_view, E>& table, std::string_view value)
{
    const auto it = table.find(value);
    return it == table.end() ? std::nullopt : std::optional<E>(it->second);
}

const std::map<std::string_view, TerminalCommandRiskLevel>& riskValues()
{
    using L = TerminalCommandRiskLevel;
    // Names here must be lower case with underscores, because parse lower-cases the value and
    // turns hyphens into underscores before the lookup: "Read-Only" arrives as "read_only". An
    // entry with a capital or a hyphen would never be found.
    static const std::map<std::string_view, L> table{
        {"read_only", L::readOnly},  {"readonly", L::readOnly}, {"read", L::readOnly},
        {"mutating", L::mutating},   {"mutation", L::mutating}, {"write", L::mutating},
        {"dangerous", L::dangerous}, {"danger", L::dangerous},  {"destructive", L::dangerous},
        {"unknown", L::unknown},     {"unclear", L::unknown},
    };
    return table;
}

const std::map<std::string_view, TerminalCommandLifecycleState>& lifecycleValues()
{
    using S = TerminalCommandLifecycleState;
    static const std::map<std::string_view, S> table{
        {"running", S::running},
        {"succeeded", S::succeeded},
        {"success", S::succeeded},
        {"ok", S::succeeded},
        {"failed", S::failed},
        {"failure", S::failed},
        {"error", S::failed},
        {"interrupted", S::interrupted},
        {"interrupt", S::interrupted},
        {"superseded", S::superseded},
        {"completed_unknown_status", S::completedUnknownStatus},
        {"unknown", S::completedUnknownStatus},
    };
    return table;
}

const std::map<std::string_view, TerminalCommandBoundaryConfidence>& boundaryValues()
{
    using C = TerminalCommandBoundaryConfidence;
    static const std::map<std::string_view, C> table{
        {"high", C::high}, {"medium", C::medium}, {"med", C::medium}, {"low", C::low}};
    return table;
}

// Adds the value to the filter its key names; false when the key or value is not known.
bool applyFilter(TerminalCommandQuery& query, std::string_view key, std::string_view value)
{
    if (key == "risk" || key == "risk_level") {
        // The filter is a set, so repeating the key widens it: "risk:read risk:danger" accepts
        // either level, while adding a state: filter narrows the result.
        if (const auto v = lookup(riskValues(), value))
            return query.riskLevels.insert(*v), true;
    } else if (key == "state" || key == "lifecycle" || key == "lifecycle_state") {
        if (const auto v = lookup(lifecycleValues(), value))
            return query.lifecycleStates.insert(*v), true;
    } else if (key == "boundary" || key == "boundary_confidence") {
        if (const auto v = lookup(boundaryValues(), value))
            return query.boundaryConfidences.insert(*v), true;
    }
    return false;
}

} // namespace

std::u16string foldedForSearch(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    const auto source = icu::UnicodeString::fromUTF8(text::repairedUtf8(text));
    // Decomposition splits "é" into "e" and a combining accent, so that the loop below can drop
    // the accent. If ICU reports a failure, the undecomposed source is used and precomposed
    // letters keep their accents.
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        // Steps by one or two code units, so a surrogate pair is read as one character.
        i += U16_LENGTH(c);
    }
    stripped.foldCase();
    return std::u16string(reinterpret_cast<const char16_t*>(stripped.getBuffer()),
                          static_cast<std::size_t>(stripped.length()));
}

TerminalCommandQuery TerminalCommandQuery::parse(std::string_view text)
{
    TerminalCommandQuery query;
    const std::string valid = text::repairedUtf8(text);
    for (const auto token : text::tokens(valid)) {
        // Only the first colon splits: "a:b:c" has the key "a" and the value "b:c".
        const auto colon = token.find(':');
        if (colon == std::string_view::npos) {
            query.textTerms.emplace_back(token);
            continue;
        }
        const std::string key = text::lowercased(token.substr(0, colon));
        std::string value = text::lowercased(token.substr(colon + 1));
        std::replace(value.begin(), value.end(), '-', '_');
        // The token is kept as typed, not in its normalized form: "Risk:Bad-One" stays
        // "Risk:Bad-One", and "risk:" without a value becomes a word too.
        if (value.empty() || !applyFilter(query, key, value))
            query.textTerms.emplace_back(token);
    }
    return query;
}

bool TerminalCommandQuery::isEmpty() const
{
    return textTerms.empty() && riskLevels.empty() && lifecycleStates.empty() && boundaryConfidences.empty();
}

bool TerminalCommandQuery::matches(const TerminalCommandBlock& block) const
{
    // An empty set puts no condition on the block.
    if (!riskLevels.empty() && !riskLevels.contains(block.commandRisk().level))
        return false;
    if (!lifecycleStates.empty() && !lifecycleStates.contains(block.commandLifecycleState()))
        return false;
    if (!boundaryConfidences.empty() && !boundaryConfidences.contains(block.commandBoundaryConfidence()))
        return false;
    if (textTerms.empty())
        return true;
    // Built only once the filters have passed, and folded the same way as the terms, so that
    // "CAFÉ" finds "cafe". A term that folds to nothing, such as a lone combining accent, is found
    // in any text.
    const auto haystack = foldedForSearch(block.searchableText());
    return std::all_of(textTerms.begin(), textTerms.end(), [&](const std::string& term) {
        return haystack.find(foldedForSearch(term)) != std::u16string::npos;
    });
}

std::optional<std::string> TerminalCommandQuery::historySearchText() const
{
    if (textTerms.empty())
        return std::nullopt;
    std::string out;
    for (const auto& term : textTerms) {
        if (!out.empty())
            out += ' ';
        out += term;
    }
    return out;
}

} // namespace corvane
