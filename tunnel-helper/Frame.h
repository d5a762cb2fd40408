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
    std::int64_t version = 0;            // "v"
    std::string token;                   // "token"
    std::string type;                    // "type"
    std::optional<std::uint32_t> channel; // "channel"
    std::string data;                    // "data"
    std::string message;                 // "message"
};

// The frame as one JSON object and a line feed.
[[nodiscard]] std::string encodeFrame(const Frame& frame);

// A version-1 "data" frame carrying the base64 text of `bytes`, appended to `out`.
void appendDataFrame(std::string& out, std::string_view token, std::uint32_t channel, std::string_view bytes);

// Standard base64, strict: padding required, non-zero trailing bits rejected; CR and LF are skipped.
[[nodiscard]] std::optional<std::string> decodePayload(std::string_view text);

// Reads a descriptor through a buffer of 4096 bytes, keeping the error of a failed read.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}
    [[nodiscard]] int readError() const { return readError_; }

protected:
    int_type underflow() override;

private:
    int fd_;
    int readError_ = 0;
    char buffer_[4096];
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

} // namespace corvane::tunnel
