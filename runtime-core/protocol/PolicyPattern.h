#pragma once

#include <memory>
#include <string_view>

namespace corvane {

// A regular expression compiled once on first use and shared by every thread; each match
// gets a matcher of its own. When compilation fails the pattern is absent and never matches.
class PolicyPattern {
public:
    explicit PolicyPattern(std::u16string_view pattern);
    ~PolicyPattern();
    PolicyPattern(const PolicyPattern&) = delete;
    PolicyPattern& operator=(const PolicyPattern&) = delete;

    // True when `utf8` is valid UTF-8 and the first match starts at its beginning and
    // covers all of it.
    [[nodiscard]] bool matchesWhole(std::string_view utf8) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> pattern_;
};

// Strict UTF-8 check (no overlongs, surrogates or truncated sequences).
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace corvane
