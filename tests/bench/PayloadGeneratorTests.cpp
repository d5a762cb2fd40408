// bench/make_payloads.py must write the same bytes on every run, so that benchmark figures
// stay comparable across commits. A deliberate change to a payload updates the pins below
// (SHA-256 of the first 64 KiB, which are also the fuzz seeds).
#include "common/Crypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// 65536 bytes, the length of each pinned payload; the larger run below asks for three times that,
// 196608.
constexpr std::size_t seedSize = 64 * 1024;

class PayloadGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-payloads-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // On failure dir_ stays empty and TearDown finds nothing to remove.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the script through the shell and returns the output folder even when the run failed:
    // ASSERT cannot be used in a function that returns a value, so the exit status is only an
    // EXPECT.
    std::filesystem::path generate(const std::string& sub, std::size_t size)
    {
        const auto out = dir_ / sub;
        const std::string command = "python3 '" CORVANE_SOURCE_DIR "/bench/make_payloads.py' --size "
                                    + std::to_string(size) + " '" + out.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // A file that cannot be opened reads as an empty string, so the size checks in the tests also
    // catch a missing payload.
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

} // namespace

TEST_F(PayloadGenerator, writesThePinnedBytesForEveryPayload)
{
    const struct {
        const char* file;
        const char* sha256Prefix;
    } pins[] = {
        {"ascii.bin", "5930a82917d04d41"},         {"sgr.bin", "ce43200d8914b106"},
        {"unicode.bin", "4c4d4eb636e49b6e"},       {"cursor-80x24.bin", "887e0490480082ab"},
        {"cursor-200x50.bin", "a15a4f383e0b6528"}, {"scroll-80x24.bin", "3a3949ddaff2303a"},
        {"scroll-200x50.bin", "00738c1186209f4e"},
    };
    const auto dir = generate("seeds", seedSize);
    for (const auto& pin : pins) {
        const auto bytes = read(dir / pin.file);
        ASSERT_EQ(bytes.size(), seedSize) << pin.file;
        const auto digest = corvane::sha256(bytes);
        // Sixteen hex digits cover the first 8 bytes of the digest. EXPECT lets the loop go on, so
        // one run can show several changed pins.
        EXPECT_EQ(corvane::toHex(digest.data(), digest.size()).substr(0, 16), pin.sha256Prefix) << pin.file;
    }
}

TEST_F(PayloadGenerator, aSmallerSizeIsAPrefixOfTheLargerPayload)
{
    const auto small = generate("small", seedSize);
    const auto large = generate("large", 3 * seedSize);
    for (const auto& entry : std::filesystem::directory_iterator(small)) {
        if (entry.path().extension() != ".bin")
            continue;
        const auto name = entry.path().filename();
        const auto longer = read(large / name);
        // Checked before the comparison, since a short file could still begin with the same bytes.
        ASSERT_EQ(longer.size(), 3 * seedSize) << name;
        EXPECT_EQ(read(entry.path()), longer.substr(0, seedSize)) << name;
    }
}
