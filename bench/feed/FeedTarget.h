#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corvane::bench {

// Settings every implementation gets, so that the figures compare like with like.
inline constexpr int scrollbackLines = 1000;
// Output reaches a terminal in reads of at most this many bytes (the pty reader's slot size).
inline constexpr std::size_t feedChunkBytes = 64 * 1024;

// One terminal implementation under measurement: a parser with its screen layer really
// emulating the screen (scrollback kept, damage and replies delivered to minimal callbacks).
class FeedTarget {
public:
    virtual ~FeedTarget() = default;
    // Starts over with a fresh screen of this size and empty scrollback.
    virtual void reset(int cols, int rows) = 0;
    // Hands over one read's worth of output; chunks may split sequences and characters.
    virtual void feed(std::span<const char> bytes) = 0;
};

struct FeedImplementation {
    std::string name;
    // Every implementation's figures are printed as ratios to each peer.
    bool peer = false;
    std::function<std::unique_ptr<FeedTarget>()> make;
};

// Every implementation in the comparison, in column order (FeedImplementations.cpp).
[[nodiscard]] std::vector<FeedImplementation> feedImplementations();

// The engine (VorlithTarget.cpp) with this many lines of scrollback.
[[nodiscard]] std::unique_ptr<FeedTarget> makeVorlithTarget(int scrollback);

// The peers, linked in this benchmark only.
[[nodiscard]] std::unique_ptr<FeedTarget> makeVtermTarget();
[[nodiscard]] std::unique_ptr<FeedTarget> makeTsmTarget();

} // namespace corvane::bench
