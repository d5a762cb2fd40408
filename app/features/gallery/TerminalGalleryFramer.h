#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Cuts gallery sequences out of a raw output stream for a reader that has no terminal
// engine: what belongs to no sequence passes through, complete sequences (introducer and
// terminator included, at most 120,000 bytes) come out as frames, both in stream order. An
// unterminated sequence is held for at most five seconds; a partial introducer waits.
// A plain value owned by one reader.
struct TerminalGalleryFramer {
    static constexpr std::size_t maxSequenceBytes = 120'000;

    struct Result {
        std::string passthrough{};
        std::vector<std::string> frames{};
        friend bool operator==(const Result&, const Result&) = default;
    };

    std::string pending{};
    std::optional<double> pendingSince{};

    // `now`: any monotonic time in seconds.
    [[nodiscard]] Result consume(std::string_view bytes, double now);
};

} // namespace corvane
