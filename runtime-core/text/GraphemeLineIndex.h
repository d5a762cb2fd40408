#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// Grapheme cluster positions in a long text that changes a little between readings (a
// terminal's scrollback and screen). A line feed always has a cluster boundary on both sides
// (CR LF stays one cluster, and both end the same line), so each line, with its line feed,
// is counted on its own: ASCII lines by their length, the others through ICU once, then
// from the lines of earlier readings. A reading that keeps the front of the last one (output
// appended, the last lines rewritten) counts only the lines after the last whole line they
// share. Positions agree with text::graphemePrefix, graphemeSuffix and graphemeCount over the
// whole text.
class GraphemeLineIndex {
public:
    // Indexes `text`, which must stay alive and unchanged while positions are asked.
    void index(std::string_view text);
    // The bytes the last index() counted afresh (the rest came from the reading before).
    [[nodiscard]] std::size_t bytesIndexedLastCall() const { return bytesIndexed_; }

    [[nodiscard]] std::size_t count() const { return count_; }
    // Byte offset at which cluster `n` (from 0) begins; the text's size when n >= count().
    [[nodiscard]] std::size_t offsetOfCluster(std::size_t n) const;
    // The first or last `n` clusters of the text, as graphemePrefix and graphemeSuffix give them.
    [[nodiscard]] std::string_view prefix(std::size_t n) const { return text_.substr(0, offsetOfCluster(n)); }
    [[nodiscard]] std::string_view suffix(std::size_t n) const
    {
        return text_.substr(n >= count_ ? 0 : offsetOfCluster(count_ - n));
    }

private:
    struct Line {
        std::size_t start;
        std::size_t clustersBefore;
    };
    struct Counted {
        std::size_t clusters;
        std::uint64_t reading;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::size_t lineClusters(std::string_view line);
    // Where the lines kept from the last reading end, with lines_ and count_ cut back to them.
    std::size_t keepSharedLines(std::string_view text);

    std::string_view text_{};
    std::string last_{}; // the text of the last reading
    std::size_t bytesIndexed_ = 0;
    std::vector<Line> lines_{};
    std::size_t count_ = 0;
    std::uint64_t reading_ = 0;
    // Non-ASCII lines of recent readings; those no reading has met since the last but one go.
    std::unordered_map<std::string, Counted, Hash, std::equal_to<>> known_{};
};

} // namespace corvane
