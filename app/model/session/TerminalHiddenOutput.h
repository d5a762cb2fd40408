#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// A stretch of a session's output stream that never reached the screen (a session tunnel's
// bootstrap and frames, from its start to its end); a replay of the history leaves it out.
struct TerminalHiddenOutputSpan {
    Uuid generation{};
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // The tab let the session go while the tunnel ran: the frame lines its helper wrote after
    // `end` belong to the span too, up to the first other text.
    bool openTail = false;
    // The open tail begins inside a frame line, which goes on up to its line end.
    bool tailInLine = false;

    bool operator==(const TerminalHiddenOutputSpan&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalHiddenOutputSpan fromJson(const Json& json, const JsonCoding& coding = {});
};

namespace TerminalHiddenOutput {

// The most spans a tab keeps; the oldest go first.
inline constexpr std::size_t maximumSpans = 32;

// The pieces of `bytes`, which begin at stream offset `start` of `generation`, that lie outside
// every span, as [from, to) indices in order. An open tail these bytes settle is moved on in
// `spans` (closed once other text follows its frame lines); `changed` says whether any was.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> keptPieces(std::string_view bytes, std::uint64_t start,
                                                                          const Uuid& generation,
                                                                          std::vector<TerminalHiddenOutputSpan>& spans,
                                                                          bool& changed);

// Adds `span`, dropping spans of other generations and the oldest past the limit.
void remember(std::vector<TerminalHiddenOutputSpan>& spans, TerminalHiddenOutputSpan span);

} // namespace TerminalHiddenOutput

} // namespace corvane
