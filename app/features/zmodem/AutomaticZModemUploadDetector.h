#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Spots, in a tab's ordinary output, the hex ZRINIT header by which a remote rz started by
// hand asks for files. Main thread only.
class AutomaticZModemUploadDetector {
public:
    static constexpr std::size_t maxBufferSize = 256;
    // "**", ZDLE, "B01": a hex header of frame type 1 (ZRINIT).
    static constexpr std::string_view receiveRequest = "**\x18"
                                                       "B01";
    // The same header when the ZDLE byte was lost on the way.
    static constexpr std::string_view receiveRequestWithoutZDLE = "**B01000000";

    // The request and everything after it in the last 256 bytes, or none. A result keeps the
    // buffer: the next call reports the same request until reset.
    [[nodiscard]] std::optional<std::string> consume(std::string_view bytes);
    void reset() { buffer_.clear(); }

private:
    std::string buffer_;
};

} // namespace corvane
