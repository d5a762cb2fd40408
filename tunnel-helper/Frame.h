#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace corvane::tunnel {

// One tunnel frame. Written keys are in this order; an absent channel and empty texts are left out.
struct Frame {
    std::int64_t version = 0;             // "v"
    std::string token;                    // "token"
    std::string type;                     // "type"
    std::optional<std::uint32_t> channel; // "channel"
    std::string data;                     // "data"
    std::string message;                  // "message"
};

// The frame as one JSON object and a line feed.
[[nodiscard]] std::string encodeFrame(const Frame& frame);

// A version-1 "data" frame carrying the base64 text of `bytes`, appended to `out`.
void appendDataFrame(std::string& out, std::string_view token, std::uint32_t channel, std::string_view bytes);

// Standard base64, strict: padding required, non-zero trailing bits rejected; CR and LF are skipped.
[[nodiscard]] std::optional<std::string> decodePayload(std::string_view text);

// Reads a descriptor 4096 bytes at a time, keeping the error of a failed read.
class DescriptorBuffer : public std::streambuf {
public:
    static constexpr std::size_t kReadSize = 4096;

    explicit DescriptorBuffer(int fd) : fd_(fd) {}
    [[nodiscard]] int readError() const { return readError_; }

    [[nodiscard]] std::string_view unread() const { return {gptr(), static_cast<std::size_t>(egptr() - gptr())}; }
    void consume(std::size_t count) { gbump(static_cast<int>(count)); }
    // Appends one read to the unread bytes (the buffer grows as needed); false at the end or on an error.
    bool readMore();

protected:
    int_type underflow() override;

private:
    int fd_;
    int readError_ = 0;
    bool ended_ = false;
    std::string storage_;
};

// A stream of JSON values, one frame each, with any JSON white space between them.
class FrameReader {
public:
    enum class Status { frame, end, failed };

    explicit FrameReader(int fd);

    // The next frame; `end` when the input ends before a value begins; `failed` with the cause
    // in `error` for anything that is not a frame or a read error.
    Status next(Frame& frame, std::string& error);

private:
    DescriptorBuffer buffer_;
    std::istream stream_;
};

// The fast path for frames exactly as the application writes them: {"v":N,"token":"..","type":".."
// then optionally "channel" and "data", in that order, without spaces, base64 data with \/ escapes.
// `frame` and `length` (the bytes of the object) are set for `frame`; `more` means the text is a
// prefix of such a frame; `other` leaves the text to the JSON parser.
enum class CanonicalMatch { frame, more, other };
[[nodiscard]] CanonicalMatch matchCanonicalFrame(std::string_view text, Frame& frame, std::size_t& length);

} // namespace corvane::tunnel
