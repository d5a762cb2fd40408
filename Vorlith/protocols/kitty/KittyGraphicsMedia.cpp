/*
 * Loads the bytes of a kitty transmission and decodes them to pixels. loadPayload picks a loader
 * by medium, subject to the terminal's media policy; the loader decodes the base64 payload, as the
 * data itself or as a name to read from, then inflates and decodes the image. Sizes are compared
 * with the storage limit as soon as they are known: from the command, from the encoded image and
 * on the final pixels. The result holds either the image or the error text for the reply.
 */
#include "Vorlith/protocols/kitty/KittyGraphics.h"

#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"
#include "common/Utf8.h"

#include <algorithm>
#include <filesystem>

// Where a transmission's bytes come from: the payload itself, a file, a temporary file or a
// shared-memory object, with the media policy, the size limits and optional zlib compression.

namespace vorlith {

namespace {

// Every failure of a file medium gets this one reply, so that a program cannot tell a missing
// file from one it may not read or one whose data is bad.
constexpr const char* fileFailure = "EINVAL: bad payload";

// Whitespace, line breaks and an empty payload fail here. Where = may stand is not checked at this
// step.
bool isBase64Text(std::span<const uint8_t> text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
               || c == '=';
    });
}

std::optional<std::string> decodeBase64(std::span<const uint8_t> text)
{
    if (!isBase64Text(text))
        return std::nullopt;
    return corvane::base64Decode(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// A name or path in base64: non-empty, no NUL, valid UTF-8.
std::optional<std::string> decodeName(std::span<const uint8_t> payload)
{
    auto text = decodeBase64(payload);
    if (!text || text->empty() || text->find('\0') != std::string::npos || !corvane::isValidUtf8(*text))
        return std::nullopt;
    return text;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Pixels the store could never hold are refused before any memory is taken for them: a frame
// is never larger than its image, and a query answers whether the image would be taken.
std::string tooLarge(const KittyGraphicsControl& control)
{
    return control.action == 'f' ? "EINVAL: frame dimensions exceed image" : "ENOMEM: out of memory";
}

// Tests an encoded image by the size it reports, before its pixels are decoded. If no size can be
// read it passes, and the decoder has to judge it.
bool encodedBeyond(const KittyGraphicsControl& control, std::span<const uint8_t> data, int64_t limit)
{
    const auto size = control.format == 100 ? kittyEncodedImageSize(data) : std::nullopt;
    return size && size->first * size->second * 4 > limit;
}

bool declaredBeyond(const KittyGraphicsControl& control, int64_t limit)
{
    return kittyExpectedRawByteCount(control) && control.width * control.height * 4 > limit;
}

} // namespace

int64_t KittyGraphics::decompressionCap(const KittyGraphicsControl& control) const
{
    // Raw data of a known size needs no more than that size, so the cap shrinks to it. For a frame
    // the cap is instead raised to at least that size, in step with decodeDirect, which accepts
    // surplus bytes for frames.
    int64_t cap = std::min<int64_t>(storageLimit(), kittyMaximumDataBytes);
    if (const auto expected = kittyExpectedRawByteCount(control); expected && control.format != 100)
        cap = control.action == 'f' ? std::max(cap, *expected) : std::min(cap, *expected);
    return cap;
}

KittyGraphics::LoadResult KittyGraphics::loadPayload(const KittyGraphicsControl& control,
                                                     std::span<const uint8_t> payload)
{
    const LocalMediaPolicy policy = terminal_.options().kittyGraphics.localMediaPolicy;
    // Starting from this error gives a medium that is unknown and one that the policy forbids the
    // same reply.
    LoadResult result = std::string("EINVAL: unsupported medium");
    switch (control.transmission) {
    case 'd': result = decodeDirect(control, payload); break;
    case 'f':
        if (policy.contains(LocalMediaPolicy::file))
            result = loadFile(control, payload, false);
        break;
    case 't':
        // Besides the policy, a temporary file needs a configured directory, because loadFile
        // tests the path against it.
        if (policy.contains(LocalMediaPolicy::temporaryFile)
            && terminal_.options().kittyGraphics.trustedTemporaryDirectory)
            result = loadFile(control, payload, true);
        break;
    case 's':
        if (policy.contains(LocalMediaPolicy::sharedMemory))
            result = loadSharedMemory(control, payload);
        break;
    default: break;
    }
    // Pixels the store could never hold are refused here; a frame's pixels are the image's.
    if (auto* image = std::get_if<KittyDecodedImage>(&result);
        image && static_cast<int64_t>(image->rgba.size()) > storageLimit())
        return tooLarge(control);
    return result;
}

KittyGraphics::LoadResult KittyGraphics::decodeDirect(const KittyGraphicsControl& control,
                                                      std::span<const uint8_t> payload)
{
    const auto decoded = decodeBase64(payload);
    if (!decoded || static_cast<int64_t>(decoded->size()) > kittyMaximumDataBytes)
        return std::string("EINVAL: invalid data");
    const int64_t format = control.format;
    if (format != 0 && format != 24 && format != 32 && format != 100)
        return std::string("EINVAL: unsupported format");
    if (format != 100) {
        if (control.width < 1 || control.height < 1)
            return std::string("EINVAL: dimensions required");
        // This comes before the multiplication: sides can be as large as 4294967295, and their
        // product times 4 would overflow 64 bits.
        if (control.width > kittyMaximumImageSide || control.height > kittyMaximumImageSide)
            return std::string("EINVAL: dimensions too large");
        // The declared size against the store before any pixel memory is taken.
        const int64_t rgbaBytes = control.width * control.height * 4;
        if (rgbaBytes > storageLimit())
            return tooLarge(control);
    }
    // bytes is a view of decoded and later of inflated, so both must outlive its use.
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(decoded->data()), decoded->size());
    std::optional<std::vector<uint8_t>> inflated;
    if (control.compression) {
        if (*control.compression != 'z')
            return std::string("EINVAL: unsupported format");
        inflated = kittyInflate(bytes, decompressionCap(control));
        if (!inflated || static_cast<int64_t>(inflated->size()) > kittyMaximumDataBytes)
            return std::string("EINVAL: decompression failed");
        bytes = *inflated;
    }
    if (format == 100) {
        // Format 100 skips the declared-size tests above, so its own size is tested here before
        // decoding.
        if (const auto size = kittyEncodedImageSize(bytes); size && size->first * size->second * 4 > storageLimit())
            return tooLarge(control);
        auto image = kittyDecodeEncodedImage(bytes);
        if (!image)
            return std::string("EINVAL: invalid data");
        return std::move(*image);
    }
    const int64_t expected = *kittyExpectedRawByteCount(control);
    const int64_t have = static_cast<int64_t>(bytes.size());
    // Too few bytes fail for every action, too many only when the data is not for a frame.
    if (have < expected)
        return std::string("ENODATA: insufficient data");
    if (have > expected && control.action != 'f')
        return std::string("EINVAL: invalid data");
    if (inflated && format != 24 && have == expected) // already RGBA: no second copy
        return KittyDecodedImage{std::move(*inflated), control.width, control.height};
    auto image = kittyDecodeImage(control, bytes);
    if (!image)
        return std::string("EINVAL: invalid data");
    return std::move(*image);
}

bool KittyGraphics::isInTrustedTemporaryDirectory(const std::string& canonicalPath) const
{
    const auto& directory = terminal_.options().kittyGraphics.trustedTemporaryDirectory;
    if (!directory)
        return false;
    // The root is resolved too, because canonicalPath has its links resolved: if /tmp links to
    // /private/tmp, an unresolved root would match nothing. If resolving fails, the normalised
    // path is used.
    std::string root = directory->lexically_normal().string();
    if (const auto resolved = kittyResolvePath(root))
        root = *resolved;
    // The closing slash keeps siblings out: without it, /tmp would also match /tmpfiles/a.
    if (root.empty() || root.back() != '/')
        root += '/';
    return startsWith(canonicalPath, root);
}

KittyGraphics::LoadResult KittyGraphics::loadFile(const KittyGraphicsControl& control, std::span<const uint8_t> payload,
                                                  bool temporary)
{
    const auto path = decodeName(payload);
    if (!path)
        return std::string("EINVAL: bad payload");
    // This reply may differ from fileFailure, as it depends on the command alone and comes before
    // the file system is touched.
    if (declaredBeyond(control, storageLimit()))
        return tooLarge(control);
    const auto canonical = kittyResolvePath(*path);
    if (!canonical)
        return std::string(fileFailure);
    // Tested on the resolved path, so a link that leads into these trees is refused too. Under
    // /dev, only /dev/shm is let through.
    if (startsWith(*canonical, "/proc/") || startsWith(*canonical, "/sys/")
        || (startsWith(*canonical, "/dev/") && !startsWith(*canonical, "/dev/shm/")))
        return std::string(fileFailure);
    // A temporary file must lie in the configured directory and its name must start with the fixed
    // prefix. Failing either test gives the common reply.
    if (temporary
        && (!isInTrustedTemporaryDirectory(*canonical)
            || !startsWith(std::filesystem::path(*canonical).filename().string(), "tty-graphics-protocol")))
        return std::string(fileFailure);
    auto bytes = kittyReadFile(*canonical, control.dataOffset, control.dataSize, temporary);
    if (!bytes)
        return std::string(fileFailure);
    auto inflated = inflateIfNeeded(control, std::move(*bytes));
    if (!inflated || static_cast<int64_t>(inflated->size()) > kittyMaximumDataBytes)
        return std::string(fileFailure);
    // Here the size comes from the file's contents, so the answer is the common failure and not
    // tooLarge.
    if (encodedBeyond(control, *inflated, storageLimit()))
        return std::string(fileFailure);
    auto image = kittyDecodeImage(control, *inflated);
    if (!image)
        return std::string(fileFailure);
    return std::move(*image);
}

KittyGraphics::LoadResult KittyGraphics::loadSharedMemory(const KittyGraphicsControl& control,
                                                          std::span<const uint8_t> payload)
{
    const std::string failure = "EINVAL: bad payload";
    const auto name = decodeName(payload);
    if (!name || !kittyIsValidSharedMemoryName(*name))
        return failure;
    if (declaredBeyond(control, storageLimit()))
        return tooLarge(control);
    const auto expected = kittyExpectedRawByteCount(control);
    if (control.format != 100 && !expected)
        return failure;
    // Pixel dimensions cannot give the length of compressed or encoded data, so 0 is passed along
    // with the flag. Otherwise the format is raw, and the test above has made sure that expected
    // holds a value.
    const bool sizeUnknown = control.compression.has_value() || control.format == 100;
    auto bytes = kittyReadSharedMemory(*name, sizeUnknown ? 0 : *expected, sizeUnknown, control.dataOffset,
                                       control.dataSize);
    if (!bytes)
        return failure;
    auto inflated = inflateIfNeeded(control, std::move(*bytes));
    if (!inflated || static_cast<int64_t>(inflated->size()) > kittyMaximumDataBytes)
        return failure;
    if (encodedBeyond(control, *inflated, storageLimit()))
        return failure;
    auto image = kittyDecodeImage(control, *inflated);
    if (!image)
        return failure;
    return std::move(*image);
}

// Hands the bytes back untouched without compression, and gives none for an unknown method or
// failed inflation. Both callers turn none into their one failure text.
std::optional<std::vector<uint8_t>> KittyGraphics::inflateIfNeeded(const KittyGraphicsControl& control,
                                                                   std::vector<uint8_t> bytes)
{
    if (!control.compression)
        return bytes;
    if (*control.compression != 'z')
        return std::nullopt;
    return kittyInflate(bytes, decompressionCap(control));
}

} // namespace vorlith
