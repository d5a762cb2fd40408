/*
 * Tests how Kitty image payloads become stored RGBA pixels: inflating, raw and PNG decoding, and
 * reading from files, temporary files and shared memory. Some checks call the decoding functions
 * directly; others send whole transmit commands through a KittyFixture and compare the exact reply
 * and the stored bytes. The media tests enable one medium at a time through LocalMediaPolicy and
 * also check the source afterwards: a plain file stays, while a temporary file or shared memory
 * object is gone after a successful read.
 */
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace vorlith {
namespace {

using testing::apcReply;
using testing::b64;
using testing::deflateBytes;
using testing::feed;
using testing::KittyFixture;
using testing::makePNG;
using testing::solid;

namespace fs = std::filesystem;

// Lets a braced list be passed where a span is wanted. The temporary vector dies at the end of the
// full expression, so the span may be used within that call but not kept.
std::span<const uint8_t> bytesOf(const std::vector<uint8_t>& v) { return v; }

// A private scratch folder, removed afterwards.
struct ScratchDirectory {
    fs::path path;
    ScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "kitty-graphics-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and returns a pointer into pattern, so the string
        // must be writable and path copies the result before pattern goes away.
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path / name;
    }
};

// Shared memory names are system-wide and outlive the process until unlinked. The process id
// separates parallel runs and the counter separates calls within one run.
std::string uniqueShmName()
{
    static std::atomic<int> counter{0};
    return "/kitty-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper but not the
// calling test. O_EXCL makes a name already in use fail instead of reusing the object.
void writeShm(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

bool shmExists(const std::string& name)
{
    // Without O_CREAT, so that the probe cannot create what it looks for.
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

TEST(KittyImageDecoding, inflateChecksAndCaps)
{
    const std::vector<uint8_t> raw = solid(10, 10, {1, 2, 3, 4});
    const std::vector<uint8_t> z = deflateBytes(raw);
    // 10 × 10 pixels of 4 bytes are exactly 400, so a cap equal to the size passes and 399 is one
    // byte short.
    EXPECT_EQ(kittyInflate(z, 400), raw);
    // The cap cuts a bigger result, which then fails.
    EXPECT_EQ(kittyInflate(z, 399), std::nullopt);
    std::vector<uint8_t> badSum = z;
    // The last byte belongs to the checksum that ends a zlib stream: the data still inflates, but
    // the sum no longer matches.
    badSum.back() ^= 1;
    EXPECT_EQ(kittyInflate(badSum, 400), std::nullopt);
    EXPECT_EQ(kittyInflate(bytesOf({0x78, 0x9C, 1, 2}), 400), std::nullopt);
    // A bomb: 50 MB of zeros inflates only as far as the cap.
    const std::vector<uint8_t> bomb = deflateBytes(std::vector<uint8_t>(50'000'000, 0));
    EXPECT_EQ(kittyInflate(bomb, 1'000'000), std::nullopt);
}

TEST(KittyImageDecoding, rawAndPNGDecoding)
{
    KittyGraphicsControl c;
    // Three bytes per pixel, so 2 × 1 pixels take 6 bytes, and decoding adds an alpha of 255 to
    // each pixel.
    c.format = 24;
    c.width = 2;
    c.height = 1;
    const auto rgb = kittyDecodeImage(c, bytesOf({1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    c.format = 32;
    // The data has the right length for this width, so the refusal comes from the limit of 10,000
    // on a side. Below, 10,000 passes, and one byte too few fails.
    c.width = 10001;
    EXPECT_FALSE(kittyDecodeImage(c, std::vector<uint8_t>(10001 * 4, 0)));
    c.width = 10000;
    EXPECT_TRUE(kittyDecodeImage(c, std::vector<uint8_t>(10000 * 4, 0)));
    EXPECT_FALSE(kittyDecodeImage(c, std::vector<uint8_t>(10000 * 4 - 1, 0)));

    // A half-transparent pixel comes back straight, not premultiplied.
    const std::vector<uint8_t> pixels{128, 0, 0, 128, 0, 255, 0, 255};
    const auto png = kittyDecodeEncodedImage(makePNG(pixels, 2, 1));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 2);
    EXPECT_EQ(png->rgba, pixels);

    // Header pre-check: 10,000 × 10,000 at 16-bit RGBA is refused, at 8-bit accepted.
    std::vector<uint8_t> header = makePNG(pixels, 2, 1);
    // Overwrites the PNG header in place: bytes 16 to 23 hold width and height, most significant
    // byte first (0x2710 is 10,000), then come bit depth and colour type 6, which is RGBA. The
    // chunk's checksum is left stale, so the pre-check must judge the fields alone.
    const auto setHeader = [&](uint8_t depth) {
        header[16] = 0, header[17] = 0, header[18] = 0x27, header[19] = 0x10;
        header[20] = 0, header[21] = 0, header[22] = 0x27, header[23] = 0x10;
        header[24] = depth;
        header[25] = 6;
    };
    // At 16 bits a pixel takes 8 bytes, 800 MB in all; at 8 bits it is 400 MB.
    setHeader(16);
    EXPECT_FALSE(kittyPNGHeaderAcceptable(header));
    setHeader(8);
    EXPECT_TRUE(kittyPNGHeaderAcceptable(header));
}

TEST(KittyImageDecoding, transmitsPNGAndCompressedData)
{
    KittyFixture f;
    const std::vector<uint8_t> pixels = solid(3, 2, {10, 20, 30, 255});
    EXPECT_EQ(f.apc("a=t,i=1,f=100;" + b64(makePNG(pixels, 3, 2))), apcReply("Gi=1;OK"));
    EXPECT_EQ(*f.store().imagesById.at(1).payload.bytes, pixels);
    EXPECT_EQ(f.apc("a=t,i=2,o=z,s=3,v=2;" + b64(deflateBytes(pixels))), apcReply("Gi=2;OK"));
    EXPECT_EQ(f.store().imagesById.at(2).payload.width, 3);

    // Raw data whose inflated size would pass the storage limit stops at it.
    KittyFixture small(80, 24, 1000);
    EXPECT_EQ(small.apc("a=t,i=3,o=z,f=100;" + b64(deflateBytes(std::vector<uint8_t>(5000, 7)))),
              apcReply("Gi=3;EINVAL: decompression failed"));
    // A declared size beyond the store is refused before anything is decoded.
    EXPECT_EQ(small.apc("a=t,i=4,s=100,v=100;AAAA"), apcReply("Gi=4;ENOMEM: out of memory"));
    // A PNG sent without s and v has its size in the file: 20 × 20 × 4 is 1,600 bytes, again over
    // the limit.
    EXPECT_EQ(small.apc("a=t,i=5,f=100;" + b64(makePNG(solid(20, 20, {1, 1, 1, 1}), 20, 20))),
              apcReply("Gi=5;ENOMEM: out of memory"));
}

TEST(KittyGraphicsMedia, filesAreReadOnlyWhenRegular)
{
    ScratchDirectory dir;
    const std::vector<uint8_t> pixels = solid(2, 2, {5, 6, 7, 8});
    const fs::path file = dir.write("image.rgba", pixels);
    KittyFixture f(80, 24, 10'000'000, LocalMediaPolicy{LocalMediaPolicy::file});
    EXPECT_EQ(f.apc("a=t,t=f,i=1,s=2,v=2;" + b64(file.string())), apcReply("Gi=1;OK"));
    EXPECT_TRUE(fs::exists(file)); // a plain file is not removed
    // O skips 4 bytes and S reads 4, which is the second pixel of the file.
    EXPECT_EQ(f.apc("a=t,t=f,i=2,s=1,v=1,O=4,S=4;" + b64(file.string())), apcReply("Gi=2;OK"));
    EXPECT_EQ(*f.store().imagesById.at(2).payload.bytes, (std::vector<uint8_t>{5, 6, 7, 8}));

    // Every failure has the same reply, whether the file is missing, a FIFO, a device, under
    // /proc or holds bad data.
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir.path / "link";
    fs::create_symlink("/proc/self/status", link);
    const fs::path bad = dir.write("bad.rgba", {1, 2, 3});
    for (const fs::path& path : {dir.path / "missing", fifo, fs::path("/dev/zero"), link, bad, dir.path}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(f.apc("a=t,t=f,i=3,s=2,v=2;" + b64(path.string())), apcReply("Gi=3;EINVAL: bad payload"));
    }
    EXPECT_FALSE(kittyReadFile(link.string(), 0, 0, false)); // a final link is never followed
    EXPECT_FALSE(kittyReadFile(fifo.string(), 0, 0, false)); // and a FIFO never waited for
    // A length of 0 reads to the end: from offset 10 of 16 bytes, 6 remain. Asking for 7 is
    // refused below, not cut short.
    EXPECT_EQ(kittyReadFile(file.string(), 10, 0, false),
              std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(pixels.begin() + 10, pixels.end())));
    EXPECT_FALSE(kittyReadFile(file.string(), 10, 7, false));
}

TEST(KittyGraphicsMedia, temporaryFilesInTheTrustedFolderOnly)
{
    ScratchDirectory trusted;
    ScratchDirectory other;
    const std::vector<uint8_t> pixels = solid(1, 1, {1, 2, 3, 4});
    KittyFixture f(80, 24, 10'000'000, LocalMediaPolicy{LocalMediaPolicy::temporaryFile}, trusted.path);
    // Both the folder and the name must fit before the file is read and removed. The two cases
    // below break one condition each, and the file must survive.
    const fs::path inside = trusted.write("tty-graphics-protocol-1.rgba", pixels);
    EXPECT_EQ(f.apc("a=t,t=t,i=1,s=1,v=1;" + b64(inside.string())), apcReply("Gi=1;OK"));
    EXPECT_FALSE(fs::exists(inside));
    const fs::path outside = other.write("tty-graphics-protocol-1.rgba", pixels);
    EXPECT_EQ(f.apc("a=t,t=t,i=2,s=1,v=1;" + b64(outside.string())), apcReply("Gi=2;EINVAL: bad payload"));
    EXPECT_TRUE(fs::exists(outside));
    const fs::path misnamed = trusted.write("image.rgba", pixels);
    EXPECT_EQ(f.apc("a=t,t=t,i=3,s=1,v=1;" + b64(misnamed.string())), apcReply("Gi=3;EINVAL: bad payload"));
    EXPECT_TRUE(fs::exists(misnamed));

    // With no trusted folder the medium itself is turned down, hence a different reply from the
    // one for a bad path.
    KittyFixture untrusted(80, 24, 10'000'000, LocalMediaPolicy{LocalMediaPolicy::temporaryFile});
    EXPECT_EQ(untrusted.apc("a=t,t=t,i=1,s=1,v=1;" + b64(inside.string())),
              apcReply("Gi=1;EINVAL: unsupported medium"));
}

TEST(KittyGraphicsMedia, sharedMemoryIsUnlinkedOnlyAfterASuccessfulRead)
{
    KittyFixture f(80, 24, 10'000'000, LocalMediaPolicy{LocalMediaPolicy::sharedMemory});
    const std::vector<uint8_t> pixels = solid(2, 1, {1, 2, 3, 4});
    const std::string good = uniqueShmName();
    writeShm(good, pixels);
    EXPECT_EQ(f.apc("a=t,t=s,i=1,s=2,v=1;" + b64(good)), apcReply("Gi=1;OK"));
    EXPECT_FALSE(shmExists(good));

    // Too small for the declared size: the transfer fails and the object stays.
    const std::string shortObject = uniqueShmName();
    // 2 × 1 RGBA pixels need 8 bytes and the object has 3.
    writeShm(shortObject, {1, 2, 3});
    EXPECT_EQ(f.apc("a=t,t=s,i=2,s=2,v=1;" + b64(shortObject)), apcReply("Gi=2;EINVAL: bad payload"));
    EXPECT_TRUE(shmExists(shortObject));
    ::shm_unlink(shortObject.c_str());

    // A name needs a leading slash, no second one, and at most 31 characters with the slash: 1 +
    // 31 is refused, 1 + 30 passes.
    for (const std::string& name : {std::string("no-slash"), std::string("/a/b"), "/" + std::string(31, 'x')}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kittyIsValidSharedMemoryName(name));
    }
    EXPECT_TRUE(kittyIsValidSharedMemoryName("/" + std::string(30, 'x')));
}

} // namespace
} // namespace vorlith
