/*
 * Runs searches on clones of one compiled pattern, which itself is never searched. A Search object
 * borrows a clone, sets the text and hands the clone back when it goes out of scope, so early
 * returns need no cleanup. Its status runs through the ICU calls of a search; a failed clone, a
 * failed call or a timeout ends as no match, or in findAll as the matches so far.
 */
#include "runtime-core/text/IcuRegex.h"

#include <unicode/uregex.h>

#include <stdexcept>
#include <string>

namespace corvane {

IcuRegex::IcuRegex(std::u16string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_ = uregex_open(reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()), 0,
                           &where, &status);
    if (U_FAILURE(status))
        throw std::logic_error(std::string("regular expression does not compile: ") + u_errorName(status));
}

// Closes the pooled clones without the lock, so no search may still be running: a clone that is
// out on loan is not in the pool.
IcuRegex::~IcuRegex()
{
    for (auto* matcher : pool_)
        uregex_close(matcher);
    uregex_close(pattern_);
}

URegularExpression* IcuRegex::borrow() const
{
    {
        std::lock_guard guard(poolLock_);
        if (!pool_.empty()) {
            auto* matcher = pool_.back();
            pool_.pop_back();
            return matcher;
        }
    }
    // Cloning happens outside the lock, so other threads are not held up. The time limit stays
    // with the matcher, so a pooled one needs no new limit.
    UErrorCode status = U_ZERO_ERROR;
    auto* matcher = uregex_clone(pattern_, &status);
    if (U_FAILURE(status))
        return nullptr;
    uregex_setTimeLimit(matcher, stepLimit, &status);
    return matcher;
}

void IcuRegex::giveBack(URegularExpression* matcher) const
{
    if (!matcher)
        return;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(matcher, u"", 0, &status); // drop the reference to the caller's text
    // The pool keeps at most 8 idle matchers; a ninth that comes back is closed, so a burst of
    // parallel searches does not hold memory for good.
    std::lock_guard guard(poolLock_);
    if (pool_.size() < 8)
        pool_.push_back(matcher);
    else
        uregex_close(matcher);
}

// A borrowed matcher set to a text cut to the input bound; given back when it goes.
class IcuRegex::Search {
public:
    Search(const IcuRegex& regex, std::u16string_view text) : regex_(regex), matcher_(regex.borrow())
    {
        if (!matcher_)
            return;
        // A match that begins past the cut is not found, and one that crosses it may come out
        // shorter or not at all.
        if (text.size() > maximumInputLength)
            text = text.substr(0, maximumInputLength);
        uregex_setText(matcher_, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                       &status);
    }
    ~Search() { regex_.giveBack(matcher_); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The matcher, when it holds the text.
    [[nodiscard]] URegularExpression* matcher() const { return matcher_ && U_SUCCESS(status) ? matcher_ : nullptr; }

    // ICU calls do nothing once they are handed a failed status, so the callers go on with this
    // one and an error from setting the text is not lost.
    UErrorCode status = U_ZERO_ERROR;

private:
    const IcuRegex& regex_;
    URegularExpression* matcher_;
};

std::vector<std::pair<std::size_t, std::size_t>> IcuRegex::findAll(std::u16string_view text) const
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    Search search(*this, text);
    auto* matcher = search.matcher();
    if (!matcher)
        return out;
    UErrorCode& status = search.status;
    // Each call goes on after the match before: "ab" in "abxab" gives [0, 2) and [3, 5). A timeout
    // makes it return false with a failed status.
    while (uregex_findNext(matcher, &status) && U_SUCCESS(status)) {
        const int32_t begin = uregex_start(matcher, 0, &status);
        const int32_t end = uregex_end(matcher, 0, &status);
        if (U_FAILURE(status) || begin < 0 || end < begin)
            break;
        out.emplace_back(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
    }
    return out;
}

bool IcuRegex::matches(std::u16string_view text) const
{
    Search search(*this, text);
    auto* matcher = search.matcher();
    return matcher && uregex_find(matcher, 0, &search.status) && U_SUCCESS(search.status);
}

std::optional<std::vector<std::optional<std::pair<std::size_t, std::size_t>>>>
IcuRegex::firstMatchGroups(std::u16string_view text) const
{
    Search search(*this, text);
    auto* matcher = search.matcher();
    UErrorCode& status = search.status;
    if (!matcher || !uregex_find(matcher, 0, &status) || U_FAILURE(status))
        return std::nullopt;
    const int32_t count = uregex_groupCount(matcher, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
    // ICU's group count leaves out group 0, the whole match, hence the <=. For "(a)|(b)" on "b"
    // the count is 2 and the entries are [0, 1), none, [0, 1), since ICU reports -1 for a group
    // that took no part.
    for (int32_t group = 0; group <= count; ++group) {
        const int32_t begin = uregex_start(matcher, group, &status);
        const int32_t end = uregex_end(matcher, group, &status);
        if (U_FAILURE(status))
            return std::nullopt;
        if (begin < 0 || end < begin)
            groups.emplace_back(std::nullopt);
        else
            groups.emplace_back(std::pair(static_cast<std::size_t>(begin), static_cast<std::size_t>(end)));
    }
    return groups;
}

bool IcuRegex::matchesWhole(std::u16string_view text) const
{
    // Checked before Search cuts the text, or a text of 65537 units could pass on its first 65536.
    if (text.size() > maximumInputLength)
        return false;
    Search search(*this, text);
    auto* matcher = search.matcher();
    return matcher && uregex_matches(matcher, 0, &search.status) && U_SUCCESS(search.status);
}

} // namespace corvane
