#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

// One piece of extracted text and where it came from.
struct LineFragment {
    std::optional<std::string> text;
    std::int64_t line = 0;     // absolute row (for a line break: the row it ends)
    std::int64_t location = 0; // first column; -1 for a line break
    std::int64_t length = 0;   // characters of text

    friend bool operator==(const LineFragment&, const LineFragment&) = default;
};

// One logical line of extracted text.
class Line {
public:
    std::vector<LineFragment> fragments;
    std::int64_t length = 0; // sum of the fragments' lengths

    // "[]" when empty, else "count/length: " and each fragment's text in
    // brackets, a line feed shown as \n: 2/4: [ab][cd].
    [[nodiscard]] std::string debugDescription() const;
};

} // namespace vorlith
