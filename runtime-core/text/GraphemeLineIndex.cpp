/*
 * Records for each line its byte start and the number of clusters before it, so a cluster is found
 * by a binary search over lines and a walk inside one. Indexing keeps the whole lines shared with
 * the last reading and counts the rest, looking non-ASCII lines up in a cache. Queries cut into
 * the view given last, so index() comes first.
 */
#include "runtime-core/text/GraphemeLineIndex.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

bool isAsciiBytes(std::string_view s)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        bits |= word;
    }
    for (; i < s.size(); ++i)
        bits |= static_cast<unsigned char>(s[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

} // namespace

std::size_t GraphemeLineIndex::lineClusters(std::string_view line)
{
    // The line feed can only be the last byte, so one CR LF at most joins two bytes: "ls\r\n" is 4
    // bytes and 3 clusters.
    if (isAsciiBytes(line))
        return line.size() - (line.ends_with("\r\n") ? 1 : 0);
    if (auto it = known_.find(line); it != known_.end()) {
        it->second.reading = reading_;
        return it->second.clusters;
    }
    const std::size_t clusters = text::graphemeCount(line);
    known_.emplace(std::string(line), Counted{clusters, reading_});
    return clusters;
}

std::size_t GraphemeLineIndex::keepSharedLines(std::string_view text)
{
    // The length of the front both readings share, compared a block at a time.
    constexpr std::size_t block = 4096;
    const std::size_t common = std::min(text.size(), last_.size());
    std::size_t same = 0;
    while (same < common) {
        const std::size_t n = std::min(block, common - same);
        if (std::memcmp(text.data() + same, last_.data() + same, n) != 0) {
            while (text[same] == last_[same])
                ++same;
            break;
        }
        same += n;
    }
    // Whole lines (with their line feed) inside it stay as counted: a line feed ends a cluster.
    std::size_t kept = 0;
    // An unterminated last line is counted again, since it may have grown: from "a\nb\nc" to
    // "a\nb\ncd" 5 bytes are shared, two lines are kept and counting resumes at byte 4.
    while (kept < lines_.size()) {
        const std::size_t end = kept + 1 < lines_.size() ? lines_[kept + 1].start : last_.size();
        if (end > same || last_[end - 1] != '\n')
            break;
        ++kept;
    }
    if (kept == lines_.size()) {
        return lines_.empty() ? 0 : last_.size();
    }
    count_ = lines_[kept].clustersBefore;
    const std::size_t from = lines_[kept].start;
    lines_.resize(kept);
    return from;
}

void GraphemeLineIndex::index(std::string_view text)
{
    ++reading_;
    text_ = text;
    std::size_t start = keepSharedLines(text);
    if (start == 0) {
        lines_.clear();
        count_ = 0;
    }
    bytesIndexed_ = text.size() - start;
    last_.resize(start);
    last_.append(text.substr(start));
    while (start < text.size()) {
        const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1
                                     : text.size();
        lines_.push_back({start, count_});
        count_ += lineClusters(text.substr(start, end - start));
        start = end;
    }
    // Stamps from this reading and the one before survive: at reading 7, those of 5 go. Lines
    // taken over by keepSharedLines do not refresh their stamp; losing such an entry just costs a
    // new count.
    if (known_.size() > 2 * lines_.size() + 64)
        std::erase_if(known_, [&](const auto& entry) { return entry.second.reading + 1 < reading_; });
}

std::size_t GraphemeLineIndex::offsetOfCluster(std::size_t n) const
{
    if (n >= count_)
        return text_.size();
    // The last line that begins at or before cluster n.
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), n,
                                        [](std::size_t c, const Line& line) { return c < line.clustersBefore; });
    // Here n < count_, so there is a line, and the first has 0 clusters before it; `after` is
    // therefore past the beginning. With 0, 3 and 7 before the lines, n = 3 picks the second line,
    // cluster 0 within it.
    const Line& line = *(after - 1);
    const std::size_t end = after == lines_.end() ? text_.size() : after->start;
    const std::string_view text = text_.substr(line.start, end - line.start);
    const std::size_t within = n - line.clustersBefore;
    if (isAsciiBytes(text))
        return line.start + within;
    return line.start + text::graphemePrefix(text, within).size();
}

} // namespace corvane
