/*
 * Orders and searches UTF-8 texts by the rules of the user's locale, through ICU. The two
 * comparisons differ only in the collator they pass to compareWith(), which falls back to plain
 * byte order when there is no collator or ICU reports an error. The search uses case folding and
 * no collator, so it does not depend on the locale.
 */
#include "app/model/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvane {

namespace {

// One collator per thread and kind: ICU collators are not safe for concurrent use.
std::unique_ptr<icu::Collator> makeCollator(bool numeric)
{
    UErrorCode status = U_ZERO_ERROR;
    // The C/POSIX locale's tailoring orders by code point; it stands for "no locale chosen".
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX" || std::string_view(locale.getLanguage()).empty())
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    // Secondary strength ignores case but not accents: "a" equals "A", while "e" and "é" differ.
    c->setStrength(icu::Collator::SECONDARY);
    if (numeric)
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

int compareWith(const icu::Collator* collator, std::string_view a, std::string_view b)
{
    if (!collator)
        return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b)
{
    // Built on the thread's first call and kept, so a default locale changed later has no effect
    // on this thread.
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator(false);
    return compareWith(collator.get(), a, b);
}

int localizedStandardCompare(std::string_view a, std::string_view b)
{
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator(true);
    return compareWith(collator.get(), a, b);
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    const auto folded = [](std::string_view s) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
            .foldCase(U_FOLD_CASE_DEFAULT);
    };
    // Folding can change a text's length: "Straße" becomes "strasse" and so contains "SS". The
    // index found belongs to the folded text, so only its sign is used.
    return folded(text).indexOf(folded(part)) >= 0;
}

} // namespace corvane
