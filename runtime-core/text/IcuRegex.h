#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

struct URegularExpression;

namespace corvane {

// A compiled ICU regular expression that runs on program output: every search sees at most
// `maximumInputLength` UTF-16 units of its text and stops at `stepLimit` (ICU's match-time
// units), so crafted text cannot stall the caller. Safe to share between threads: each
// search borrows a matcher from a small pool.
class IcuRegex {
public:
    static constexpr std::size_t maximumInputLength = 65536;
    static constexpr int32_t stepLimit = 64;

    // A pattern that does not compile is a programming error: throws std::logic_error.
    explicit IcuRegex(std::u16string_view pattern);
    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    // UTF-16 ranges [begin, end) of every non-overlapping match, in order. A search that
    // reaches the step limit ends with the matches found so far.
    [[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> findAll(std::u16string_view text) const;
    [[nodiscard]] bool matches(std::u16string_view text) const; // anywhere in the text
    // The UTF-16 ranges of the first match (index 0) and of its capture groups (a group that
    // took no part holds none); none without a match.
    [[nodiscard]] std::optional<std::vector<std::optional<std::pair<std::size_t, std::size_t>>>>
    firstMatchGroups(std::u16string_view text) const;
    // The whole text matches. Never true for a text longer than `maximumInputLength`: a
    // text is not cut to decide that it is whole.
    [[nodiscard]] bool matchesWhole(std::u16string_view text) const;

private:
    class Search;
    URegularExpression* borrow() const;
    void giveBack(URegularExpression* matcher) const;

    URegularExpression* pattern_ = nullptr;
    mutable std::mutex poolLock_;
    mutable std::vector<URegularExpression*> pool_;
};

} // namespace corvane
