// The tab's output as the session tunnel reads it: any bytes, cut into chunks at places the input
// picks, go through the frame decoder. It never throws, keeps at most its limit buffered, and
// every frame it returns writes itself out and reads back as the same frame; cutting the same
// bytes elsewhere gives the same frames unless the limit was reached.
#include "app/features/tunnel/SessionTunnelFrameCodec.h"
#include "common/Base64.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using fuzzing::check;
using namespace corvane;

std::vector<SessionTunnelProtocolMessage> decodeAll(std::string_view text, std::size_t step, bool& overflowed)
{
    SessionTunnelFrameCodec::Decoder decoder;
    std::vector<SessionTunnelProtocolMessage> frames;
    for (std::size_t at = 0; at < text.size(); at += step) {
        const auto chunk = text.substr(at, step);
        overflowed = overflowed
                     || decoder.bufferedBytes() + chunk.size() > SessionTunnelFrameCodec::maximumBufferedBytes;
        for (auto& frame : decoder.feed(chunk))
            frames.push_back(std::move(frame));
        check(decoder.bufferedBytes() <= SessionTunnelFrameCodec::maximumBufferedBytes);
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size; the rest is the output.
    const std::size_t step = 1 + data[0] % 97;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    bool overflowed = false;
    const auto frames = decodeAll(text, step, overflowed);
    const auto whole = decodeAll(text, text.size() + 1, overflowed);
    if (!overflowed)
        check(frames == whole);
    for (const auto& frame : frames) {
        const auto written = SessionTunnelFrameCodec::encode(frame);
        if (!written)
            continue;
        check(!written->empty() && written->back() == '\n');
        const auto again = SessionTunnelFrameCodec::Decoder::decodeLine(
            std::string_view(*written).substr(0, written->size() - 1));
        check(again && *again == frame);
        if (frame.type == "data" && frame.channel && frame.data) {
            // Data frames written the fast way are the same bytes as through the general writer.
            if (const auto bytes = base64Decode(*frame.data)) {
                std::string fast;
                SessionTunnelFrameCodec::appendDataFrame(fast, "t0", *frame.channel, *bytes);
                check(fast
                      == SessionTunnelFrameCodec::encode(
                          {.token = "t0", .type = "data", .channel = frame.channel, .data = base64Encode(*bytes)}));
            }
        }
    }
    return 0;
}
