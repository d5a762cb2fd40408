#pragma once

#include "Vorlith/protocols/kitty/KittyGraphicsControl.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Turning kitty graphics data into straight RGBA, and the readers of files and shared memory.
// Failure is always the absence of a value; the caller picks the reply.

namespace vorlith {

inline constexpr int64_t kittyMaximumDataBytes = 419'430'400;
inline constexpr int64_t kittyMaximumImageSide = 10'000;

struct KittyDecodedImage {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
};

// width × height × 3 (format 24) or × 4 (0, 32) when both sides are 1 to 10,000.
[[nodiscard]] std::optional<int64_t> kittyExpectedRawByteCount(const KittyGraphicsControl& control);
// A zlib stream, never producing more than expected bytes (at most 400 MiB): output cut at
// that size fails the checksum.
[[nodiscard]] std::optional<std::vector<uint8_t>> kittyInflate(std::span<const uint8_t> data, int64_t expected);
// Raw pixels by format (24, 32, 0) or an encoded image (100).
[[nodiscard]] std::optional<KittyDecodedImage> kittyDecodeImage(const KittyGraphicsControl& control,
                                                                std::span<const uint8_t> data);
// A PNG image; its header is checked before any pixel memory is taken.
[[nodiscard]] std::optional<KittyDecodedImage> kittyDecodeEncodedImage(std::span<const uint8_t> data);
[[nodiscard]] bool kittyPNGHeaderAcceptable(std::span<const uint8_t> data);
// The pixel size an encoded image declares, when its header can be read.
[[nodiscard]] std::optional<std::pair<int64_t, int64_t>> kittyEncodedImageSize(std::span<const uint8_t> data);
// The canonical path of an existing file, every link resolved.
[[nodiscard]] std::optional<std::string> kittyResolvePath(const std::string& path);
// A regular file's bytes from offset (size 0: to the end). Never blocks on a FIFO or device
// and never follows a final link; with remove, the path is unlinked once it was opened.
[[nodiscard]] std::optional<std::vector<uint8_t>> kittyReadFile(const std::string& path, int64_t offset, int64_t size,
                                                                bool remove);
[[nodiscard]] bool kittyIsValidSharedMemoryName(const std::string& name);
// A shared-memory object's bytes; the object is unlinked only after a successful read.
[[nodiscard]] std::optional<std::vector<uint8_t>> kittyReadSharedMemory(const std::string& name, int64_t expected,
                                                                        bool sizeUnknown, int64_t offset, int64_t size);

} // namespace vorlith
