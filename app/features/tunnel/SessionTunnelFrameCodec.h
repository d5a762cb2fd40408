#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One tunnel frame: one JSON object per line with the keys v, token, type, channel, data and
// message, in both directions of the terminal.
struct SessionTunnelProtocolMessage {
    std::int64_t version = 1;
    std::string token{};
    std::string type{};
    std::optional<std::uint32_t> channel{};
    std::optional<std::string> data{};
    std::optional<std::string> message{};
    bool operator==(const SessionTunnelProtocolMessage&) const = default;
};

// The application's writer and reader of frames.
namespace SessionTunnelFrameCodec {

// Lines longer than this never yield a frame.
inline constexpr std::size_t maximumBufferedBytes = 262144;

// The frame as one compact JSON object and a line feed: keys in order, absent fields left out,
// "/" written as "\/". None when a text is not UTF-8.
[[nodiscard]] std::optional<std::string> encode(const SessionTunnelProtocolMessage& message);
// A version-1 "data" frame for `channel` carrying the base64 text of `bytes`, appended to `out`;
// the same bytes `encode` writes for it. The token holds letters and digits only.
void appendDataFrame(std::string& out, std::string_view token, std::uint32_t channel, std::string_view bytes);

// Reads frames out of the tab's output: each line that is exactly one frame object (a CR before
// the LF is dropped); every other line is skipped without a trace.
class Decoder {
public:
    // The frames completed by `chunk`, in line order; the unfinished rest stays buffered. A chunk
    // that takes the buffer past maximumBufferedBytes empties it and gives nothing.
    [[nodiscard]] std::vector<SessionTunnelProtocolMessage> feed(std::string_view chunk);
    [[nodiscard]] std::size_t bufferedBytes() const { return buffer_.size() - start_; }

    // One line, without its LF, as a frame; none for anything else.
    [[nodiscard]] static std::optional<SessionTunnelProtocolMessage> decodeLine(std::string_view line);

private:
    std::string buffer_;
    std::size_t start_ = 0; // bytes before it are consumed
};

} // namespace SessionTunnelFrameCodec

} // namespace corvane
