/*
 * Compiles a regular expression with ICU and tests whether UTF-8 input matches it from end to end.
 * A failed compilation leaves the pattern null, which matchesWhole checks along with the encoding
 * before it converts the input and runs a matcher.
 */
#include "runtime-core/protocol/PolicyPattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvane {

struct PolicyPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> regex;
};

// U8_NEXT moves the index on and yields a negative value for an ill-formed sequence. Empty input
// is valid.
bool isValidUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

PolicyPattern::PolicyPattern(std::u16string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString text(pattern.data(), static_cast<std::int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(text, 0, parseError, status));
    if (U_SUCCESS(status) && regex)
        pattern_ = std::make_unique<Compiled>(Compiled{std::move(regex)});
}

// Defined here because unique_ptr needs the complete Compiled type to delete it.
PolicyPattern::~PolicyPattern() = default;

bool PolicyPattern::matchesWhole(std::string_view utf8) const
{
    if (!pattern_ || !isValidUtf8(utf8))
        return false;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->regex->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    matcher->setTimeLimit(100, status); // inputs are capped; this only guards against the unforeseen
    if (!matcher->find(status) || U_FAILURE(status))
        return false;
    // Only the first match counts: "a|ab" on "ab" finds "a", ends at 1 and is refused. Positions
    // are UTF-16 units, hence the comparison with the converted text's length.
    const std::int32_t start = matcher->start(status);
    const std::int32_t end = matcher->end(status);
    return U_SUCCESS(status) && start == 0 && end == text.length();
}

} // namespace corvane
