/*
 * Unpacks image payloads of the kitty graphics protocol under fixed size limits. Bytes can be
 * fetched from a regular file or a shared-memory object, expanded from zlib form, and handed to
 * kittyDecodeImage, which takes the raw or the PNG route by the control's format. On the raw route
 * the control's width and height set the size; on the PNG route the header inside the data does,
 * and it is judged before libpng sees the data. The functions share no state.
 */
#include "Vorlith/protocols/kitty/KittyImageDecoding.h"

#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vorlith {

namespace {

// With both sides in 1 to 10,000, width * height * 4 is at most 400,000,000, so the int64_t
// products below cannot overflow and stay under kittyMaximumDataBytes.
bool sideInRange(int64_t v) noexcept { return v >= 1 && v <= kittyMaximumImageSide; }

// Each byte is widened before its shift, since p[0] << 24 as an int could reach the sign bit. The
// bytes 00 00 01 2C give 1 * 256 + 44 = 300.
uint32_t bigEndian32(const uint8_t* p) noexcept
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

constexpr std::array<uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool isPNG(std::span<const uint8_t> data) noexcept
{
    return data.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), data.begin());
}

// Owns one descriptor and closes it on whichever return path is taken; -1 stands for none. It must
// not be copied, as both copies would close the same descriptor.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<int64_t> kittyExpectedRawByteCount(const KittyGraphicsControl& control)
{
    if (!sideInRange(control.width) || !sideInRange(control.height))
        return std::nullopt;
    if (control.format == 32 || control.format == 0)
        return control.width * control.height * 4;
    if (control.format == 24)
        return control.width * control.height * 3;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> kittyInflate(std::span<const uint8_t> data, int64_t expected)
{
    // Two header bytes and a four-byte checksum frame the stream. This test also keeps the
    // unsigned size() - 6 below from wrapping.
    if (data.size() < 6)
        return std::nullopt;
    const uint8_t cmf = data[0];
    const uint8_t flg = data[1];
    // Method 8 is deflate, a clear top bit limits the window to 32 KiB, and bit 0x20 would ask for
    // a preset dictionary. The pair read as one number must divide by 31: 78 9C passes, as 0x78 *
    // 256 + 0x9C = 30,876 = 31 * 996.
    if ((cmf & 0x8F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0)
        return std::nullopt;
    const std::span<const uint8_t> stream = data.subspan(2, data.size() - 6);
    if (stream.empty() || expected <= 0)
        return std::nullopt;
    const int64_t cap = std::min(expected, kittyMaximumDataBytes);
    const uint32_t trailer = bigEndian32(data.data() + data.size() - 4);

    z_stream z{};
    // Negative window bits select raw deflate. The header was checked above and the trailer is
    // compared after the loop, so zlib must be given neither.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};

    // Grown as output arrives, never past the cap: a bomb stops at the size it was allowed.
    std::vector<uint8_t> out;
    // Small input starts with up to 64 KiB of room, larger input with twice its own size. 100,000
    // compressed bytes begin with 200,000 and go to 400,000 when that is full, if the cap permits.
    const int64_t first = static_cast<int64_t>(stream.size()) < 32768
                              ? std::min<int64_t>(cap, 65536)
                              : std::min<int64_t>(static_cast<int64_t>(stream.size()) * 2, cap);
    out.resize(static_cast<size_t>(first));
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (static_cast<int64_t>(out.size()) >= cap)
                return std::nullopt; // more output than allowed
            out.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(out.size()) * 2, cap)));
        }
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT_MAX));
        const uInt before = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with no room left is harmless: the next round grows the buffer. With room
        // left it means that no progress is possible.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0))
            return std::nullopt;
        if (z.avail_in == 0 && z.avail_out != 0)
            return std::nullopt; // the stream ended early
    }
    if (produced == 0)
        return std::nullopt;
    out.resize(produced);
    const uLong sum = adler32(adler32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(out.size()));
    if (sum != trailer)
        return std::nullopt;
    return out;
}

std::optional<KittyDecodedImage> kittyDecodeImage(const KittyGraphicsControl& control, std::span<const uint8_t> data)
{
    if (static_cast<int64_t>(data.size()) > kittyMaximumDataBytes)
        return std::nullopt;
    if (control.format == 100)
        return kittyDecodeEncodedImage(data);
    if (control.format != 0 && control.format != 24 && control.format != 32)
        return std::nullopt;
    const auto expected = kittyExpectedRawByteCount(control);
    // Too few bytes are refused, but surplus bytes after the last pixel are ignored.
    if (!expected || static_cast<int64_t>(data.size()) < *expected)
        return std::nullopt;
    KittyDecodedImage image{{}, control.width, control.height};
    const size_t pixels = static_cast<size_t>(control.width * control.height);
    if (control.format == 24) {
        image.rgba.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            image.rgba[i * 4] = data[i * 3];
            image.rgba[i * 4 + 1] = data[i * 3 + 1];
            image.rgba[i * 4 + 2] = data[i * 3 + 2];
            image.rgba[i * 4 + 3] = 255;
        }
    } else {
        image.rgba.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
    }
    return image;
}

bool kittyPNGHeaderAcceptable(std::span<const uint8_t> data)
{
    // Signature 8, chunk length 4, type 4, IHDR data 13 and CRC 4 make 33 bytes. The signature
    // itself is not compared here, so callers test isPNG first.
    if (data.size() < 33)
        return false;
    static constexpr std::array<uint8_t, 8> ihdr{0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    if (!std::equal(ihdr.begin(), ihdr.end(), data.begin() + 8))
        return false;
    const int64_t width = bigEndian32(data.data() + 16);
    const int64_t height = bigEndian32(data.data() + 20);
    if (!sideInRange(width) || !sideInRange(height))
        return false;
    const int depth = data[24];
    int channels = 0;
    auto depthIn = [depth](std::initializer_list<int> allowed) {
        return std::find(allowed.begin(), allowed.end(), depth) != allowed.end();
    };
    // The pairs of colour type and bit depth that PNG permits; 0 channels marks a refused pair.
    // Type 3 has one channel because its pixels are palette indexes.
    switch (data[25]) {
    case 0: channels = depthIn({1, 2, 4, 8, 16}) ? 1 : 0; break;
    case 2: channels = depthIn({8, 16}) ? 3 : 0; break;
    case 3: channels = depthIn({1, 2, 4, 8}) ? 1 : 0; break;
    case 4: channels = depthIn({8, 16}) ? 2 : 0; break;
    case 6: channels = depthIn({8, 16}) ? 4 : 0; break;
    default: return false;
    }
    if (channels == 0)
        return false;
    const int64_t bits = int64_t{channels} * depth;
    // Budgets at least the 4 bytes of an RGBA result, or more when the file's own pixels are
    // wider. 16-bit RGBA takes 64 bits, so 8 bytes and at most 52,428,800 pixels: 10,000 x 10,000
    // is refused there, yet passes at 8 bits per channel.
    const int64_t bytesPerPixel = bits <= 24 ? 4 : (bits + 7) / 8;
    return width * height <= kittyMaximumDataBytes / bytesPerPixel;
}

std::optional<std::pair<int64_t, int64_t>> kittyEncodedImageSize(std::span<const uint8_t> data)
{
    if (!isPNG(data) || !kittyPNGHeaderAcceptable(data))
        return std::nullopt;
    return std::pair<int64_t, int64_t>{bigEndian32(data.data() + 16), bigEndian32(data.data() + 20)};
}

std::optional<KittyDecodedImage> kittyDecodeEncodedImage(std::span<const uint8_t> data)
{
    if (!isPNG(data) || !kittyPNGHeaderAcceptable(data))
        return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return std::nullopt;
    const int64_t width = image.width;
    const int64_t height = image.height;
    if (!sideInRange(width) || !sideInRange(height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Must come after the begin call, which fills in the file's own format. Changing it here makes
    // libpng convert palette, grey and 16-bit input.
    image.format = PNG_FORMAT_RGBA; // straight alpha, 8 bits per channel
    KittyDecodedImage result{std::vector<uint8_t>(static_cast<size_t>(width * height * 4)), width, height};
    // A row stride of 0 means tightly packed rows, which is how the buffer was sized. On success
    // this call releases libpng's state itself.
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> kittyResolvePath(const std::string& path)
{
    // realpath stops at the first NUL, so a string with one inside would resolve as a different,
    // shorter path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

std::optional<std::vector<uint8_t>> kittyReadFile(const std::string& path, int64_t offset, int64_t size, bool remove)
{
    if (offset < 0 || size < 0)
        return std::nullopt;
    // Non-blocking: a FIFO or device must not hold the parse thread (and the terminal lock).
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    // Created after the open succeeded, so a path that could not be opened stays, while any later
    // failure still unlinks it.
    struct Unlink {
        const std::string& path;
        bool remove;
        ~Unlink()
        {
            if (remove)
                ::unlink(path.c_str());
        }
    } unlinkAfter{path, remove};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int64_t fileSize = st.st_size;
    if (fileSize > kittyMaximumDataBytes || fileSize < offset)
        return std::nullopt;
    const int64_t remaining = fileSize - offset;
    if (size != 0 && size > remaining)
        return std::nullopt;
    if (offset != 0 && ::lseek(file.fd, offset, SEEK_SET) != offset)
        return std::nullopt;
    // With size 0 the rest of the file is wanted. A 10,000-byte file read from offset 1,000 gives
    // 9,000, fetched as 4,096, 4,096 and 808 when no read falls short.
    const int64_t wanted = std::min(remaining, size != 0 ? size : kittyMaximumDataBytes);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(wanted));
    std::array<uint8_t, 4096> piece{};
    while (static_cast<int64_t>(out.size()) < wanted) {
        const size_t ask = static_cast<size_t>(std::min<int64_t>(4096, wanted - static_cast<int64_t>(out.size())));
        const ssize_t n = ::read(file.fd, piece.data(), ask);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        // The file can shrink after fstat; the bytes read so far are then returned, fewer than
        // wanted.
        if (n == 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + n);
    }
    return out;
}

bool kittyIsValidSharedMemoryName(const std::string& name)
{
    return name.size() >= 2 && name.size() <= 31 && name[0] == '/' && name.find('/', 1) == std::string::npos;
}

std::optional<std::vector<uint8_t>> kittyReadSharedMemory(const std::string& name, int64_t expected, bool sizeUnknown,
                                                          int64_t offset, int64_t size)
{
    if (offset < 0 || size < 0)
        return std::nullopt;
    Descriptor object{::shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0)};
    if (object.fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(object.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int64_t objectSize = st.st_size;
    if (objectSize < 1 || objectSize > kittyMaximumDataBytes || (!sizeUnknown && objectSize < expected))
        return std::nullopt;
    // An explicit size is cut to the object's end, whereas an expected length must fit in full.
    // For a 4,096-byte object and 3,000 expected bytes, offset 0 ends at 3,000 and leaves the tail
    // out, but offset 2,000 would end at 5,000 and is refused.
    int64_t end = 0;
    if (size != 0)
        end = std::min(offset + size, objectSize);
    else if (sizeUnknown)
        end = objectSize;
    else
        end = offset + expected;
    if (offset >= end || end > objectSize)
        return std::nullopt;
    // Mapped from 0 because mmap takes page-aligned offsets only; the caller's offset is applied
    // to the pointer instead. The bytes are copied out before the unmapping.
    void* mapped = ::mmap(nullptr, static_cast<size_t>(objectSize), PROT_READ, MAP_SHARED, object.fd, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    std::vector<uint8_t> out(bytes + offset, bytes + end);
    ::munmap(mapped, static_cast<size_t>(objectSize));
    // Only a successful read consumes the object: a failed transfer leaves it for a retry.
    ::shm_unlink(name.c_str());
    return out;
}

} // namespace vorlith
