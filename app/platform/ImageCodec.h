#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// A picture as code below the application keeps it: the bytes of one encoding, the format
// they are in and the size they decode to.
struct EncodedImage {
    std::string format{}; // lower-case: "png"
    ImageSize size{};
    std::string bytes{};
    friend bool operator==(const EncodedImage&, const EncodedImage&) = default;
};

// Decodes and encodes pictures: what the application needs of an image library, in plain
// C++. Any thread.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // The lower-case names of the formats it reads ("png", "jpeg", "jpg", "gif", ...).
    [[nodiscard]] virtual std::set<std::string, std::less<>> readableFormats() const = 0;
    // Any picture it reads: its first frame, upright, scaled down to at most `maxSide` pixels
    // on its longest side (never enlarged), as PNG; none when the bytes are no picture it reads.
    [[nodiscard]] virtual std::optional<EncodedImage> normalizedPng(std::string_view bytes, int maxSide) const = 0;

    // The process's codec, installed once at start (the application's, a test's); throws
    // std::logic_error when none was.
    [[nodiscard]] static ImageCodec& shared();
    static void install(std::shared_ptr<ImageCodec> codec);
};

} // namespace corvane
