/*
 * Exercises the crypto helpers, identifiers, Base64, dates and private files through their public
 * functions. Expected values are mostly fixed texts and digests; where the input is random or
 * taken from the clock, the tests compare results with each other instead. Refusals are checked
 * beside successes, often as tables of bad input whose row is printed on failure. The first test
 * depends on process-wide state, the others build what they need themselves.
 */
#include "common/Base64.h"
#include "common/Crypto.h"
#include "common/CryptoLibrary.h"
#include "common/Date.h"
#include "common/PrivateFiles.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

// Each test runs in a process of its own: ids, random bytes, digests and comparisons of secrets
// need no crypto library, the first sealed box loads it.
TEST(Crypto, randomBytesDigestsAndComparisonsNeedNoCryptoLibraryWhichTheFirstSealedBoxLoads)
{
    // This has to come before anything else in the test: the same check after the digests and
    // comparisons shows that none of them loaded the library, and the one after sealing shows that
    // the seal did.
    EXPECT_FALSE(cryptoLibraryLoaded());
    std::array<std::uint8_t, 64> a{};
    std::array<std::uint8_t, 64> b{};
    ASSERT_TRUE(secureRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(secureRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_EQ(secureRandomHex(16).size(), 32u);
    (void)Uuid::random();
    EXPECT_TRUE(constantTimeEquals("secret", "secret"));
    EXPECT_FALSE(constantTimeEquals("secret", "secreT"));
    EXPECT_EQ(toHex(sha256("").data(), 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_FALSE(cryptoLibraryLoaded());
    EXPECT_TRUE(aesGcmSeal(std::string(32, 'k'), "x", "r"));
    EXPECT_TRUE(cryptoLibraryLoaded());
}

// The published vectors, and lengths on each side of the padding's one- and two-block edges.
TEST(Crypto, sha256MatchesPublishedVectorsAndEveryPaddingEdge)
{
    // Neighbouring bytes differ and the sequence repeats only after 256 positions, so a byte
    // dropped or taken from the wrong place within a block changes the digest.
    const auto pattern = [](std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7 + 3) % 256);
        return s;
    };
    // Padding adds at least nine bytes, a marker and an eight-byte length. So 55 bytes fill one
    // block exactly and 56 spill into a second; 119 fill two and 120 spill into a third.
    const std::pair<std::string, const char*> cases[] = {
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {pattern(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {pattern(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
    };
    for (const auto& [data, expected] : cases) {
        // Names the failing case by its length, as the data may be a million characters long or
        // unprintable.
        SCOPED_TRACE(data.size());
        const auto d = sha256(data);
        EXPECT_EQ(toHex(d.data(), d.size()), expected);
    }
}

TEST(Crypto, sha256MatchesKnownVectorsAndConstantTimeCompareIsExact)
{
    const auto d = sha256("abc");
    EXPECT_EQ(toHex(d.data(), d.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(constantTimeEquals("secret", "secret"));
    EXPECT_FALSE(constantTimeEquals("secret", "secreT"));
    // Here one text is a prefix of the other, so a comparison that stopped at the shorter length
    // would wrongly accept it.
    EXPECT_FALSE(constantTimeEquals("secret", "secret2"));
    EXPECT_FALSE(constantTimeEquals("", "x"));
    EXPECT_TRUE(constantTimeEquals("", ""));
    const auto a = secureRandomHex(32), b = secureRandomHex(32);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
}

TEST(Crypto, aesGcmOpensOnlyWhatWasSealedUnderTheSameKeyAndData)
{
    const std::string key(32, 'k');
    const auto box = aesGcmSeal(key, "hunter2\r", "terminal-shortcut/A/B");
    ASSERT_TRUE(box);
    // GCM ciphertext is as long as its plaintext, here the eight bytes of "hunter2\r", so the box
    // grows only by nonce and tag.
    EXPECT_EQ(box->size(), aesGcmNonceBytes + 8 + aesGcmTagBytes);
    EXPECT_EQ(aesGcmOpen(key, *box, "terminal-shortcut/A/B"), "hunter2\r");
    EXPECT_NE(aesGcmSeal(key, "hunter2\r", "terminal-shortcut/A/B"), box) << "a fresh nonce every time";
    // An empty plaintext still yields a box, and opening it gives an empty string, which differs
    // from the empty optional of a refusal.
    EXPECT_EQ(aesGcmOpen(key, *aesGcmSeal(key, "", "r"), "r"), "");

    std::string flipped = *box;
    // The nonce comes first in the box, so this index is the first ciphertext byte; one flipped
    // bit must be enough for a refusal.
    flipped[aesGcmNonceBytes] ^= 1;
    // Each row departs from the successful call above in a single argument, so a refusal can be
    // put down to that argument.
    const struct {
        const char* name;
        std::string key;
        std::string box;
        std::string data;
    } refused[] = {
        {"other associated data", key, *box, "terminal-shortcut/A/C"},
        {"other key", std::string(32, 'x'), *box, "terminal-shortcut/A/B"},
        {"altered ciphertext", key, flipped, "terminal-shortcut/A/B"},
        {"shorter than nonce and tag", key, box->substr(0, 27), "terminal-shortcut/A/B"},
        {"short key", std::string(31, 'k'), *box, "terminal-shortcut/A/B"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(aesGcmOpen(c.key, c.box, c.data)) << c.name;
    // Sixteen bytes would be a valid AES-128 key, yet sealing refuses it: a short key must not
    // quietly select a weaker cipher.
    EXPECT_FALSE(aesGcmSeal(std::string(16, 'k'), "x", ""));
}

TEST(Uuid, roundTripsUpperCaseAndRejectsMalformedText)
{
    const auto id = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // The first two fail on length (0 and 35 characters), the third on the missing dash at index
    // 8, and the last on a final character that is no hex digit.
    for (const char* bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e",
                            "0f8fad5b-d9cb-469f-a165-70867728950g"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    const auto r = Uuid::random();
    // Eight digits, a dash, four digits and a dash precede index 14, so this is the high half of
    // byte 6, where random() puts the version.
    EXPECT_EQ(r.toString()[14], '4');
    EXPECT_NE(r, Uuid::random());
}

TEST(Base64, encodesAndDecodesStrictly)
{
    const std::pair<const char*, const char*> table[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\x00\x10", "/wAQ"}};
    for (auto [raw, enc] : table) {
        // The length count stops at the first zero byte, which for the last row is after one byte;
        // adding 2 restores its full three bytes.
        const std::string bytes(raw, std::char_traits<char>::length(raw) + (raw[0] == '\xff' ? 2 : 0));
        EXPECT_EQ(base64Encode(bytes), enc);
        EXPECT_EQ(base64Decode(enc), bytes);
    }
    // Strict decoding refuses incomplete groups, misplaced or excess padding, data after padding,
    // and characters outside the alphabet, a trailing line feed included.
    for (const char* bad : {"Zg=", "Z===", "Zm9v\n", "Zg==Zg==", "Zm=v", "Zm9*", "====", "Zm9=Zm9v", "Zm\x80v"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(Base64, decodingThatSkipsUnknownCharactersStillNeedsWholeGroups)
{
    // Unknown characters drop out before the groups are counted: " Zm 9v!Yg\r\n==" leaves
    // "Zm9vYg==", which is "foob". "***" leaves nothing and so decodes to an empty string, while
    // "Zm9" leaves three characters and fails.
    const std::pair<const char*, std::optional<std::string>> table[] = {
        {"Zm9v\nYmFy", "foobar"},
        {" Zm 9v!Yg\r\n==", "foob"},
        {"Zm8=", "fo"},
        {"", ""},
        {"***", ""},
        {"Zm9", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"Z", std::nullopt},
        {"Zm9v=", std::nullopt},
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(base64DecodeIgnoringUnknown(text), expected) << text;
}

TEST(Base64, appendingMatchesEncodingAndDecodesBack)
{
    // Adding i >> 8 shifts the pattern by one in each further 256 bytes, so a chunk encoded twice
    // or out of order shows up in the comparison.
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.push_back(static_cast<char>(i * 131 + (i >> 8)));
    // The short lengths cover each remainder of a division by three, hence each form of padding.
    // The long ones lie around 64 KiB: 65535 divides evenly by three, 65536 leaves one byte over.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 64u, 65535u, 65536u, 70000u}) {
        // Text already in the string must survive the append; its six characters are cut off again
        // before decoding.
        std::string out = "prefix";
        appendBase64(out, std::string_view(bytes).substr(0, length));
        EXPECT_EQ(out, "prefix" + base64Encode(std::string_view(bytes).substr(0, length))) << length;
        EXPECT_EQ(base64Decode(std::string_view(out).substr(6)), bytes.substr(0, length)) << length;
    }
}

TEST(Date, referenceSecondsAndIso8601)
{
    const auto d = Date::fromReferenceSeconds(0);
    EXPECT_EQ(d.iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_DOUBLE_EQ(Date::fromIso8601("2001-01-01T00:00:10.5Z")->referenceSeconds(), 10.5);
    // The offset is subtracted to reach UTC: 02:00 at +02:00 is midnight, the reference instant
    // itself.
    EXPECT_DOUBLE_EQ(Date::fromIso8601("2001-01-01T02:00:00+02:00")->referenceSeconds(), 0);
    EXPECT_DOUBLE_EQ(Date::fromIso8601("2026-12-17T07:06:46Z")->unixSeconds(), 1797491206);
    // In order: empty text, no time, month 13, no zone, and a character after the zone.
    for (const char* bad : {"", "2001-01-01", "2001-13-01T00:00:00Z", "2001-01-01T00:00:00", "2001-01-01T00:00:00Zx"})
        EXPECT_FALSE(Date::fromIso8601(bad)) << bad;
    // Years before 1000 are written with four digits and read back (found by fuzzing tool requests).
    for (const char* early : {"0772-12-17T07:00:00Z", "0001-01-01T00:00:00Z", "0099-03-01T12:30:59Z"})
        EXPECT_EQ(Date::fromIso8601(early)->iso8601(), early);
}

// The precise text keeps the second's fraction: the date it reads back as is the same date,
// and two dates a few milliseconds apart stay that far apart.
TEST(Date, preciseIso8601ReadsBackAsTheSameDate)
{
    // The first text ends in 000107 because a double of this size moves in steps of about
    // 0.00000024 seconds and cannot hold .163 exactly. For -0.25 the whole second is rounded down,
    // to -1, which leaves a fraction of .75.
    const struct {
        double unix;
        const char* text;
    } cases[] = {
        {1'797'491'206.163, "2026-12-17T07:06:46.163000107Z"},
        {1'797'491'206.0, "2026-12-17T07:06:46.000000000Z"},
        {1'797'491'206.999999762, "2026-12-17T07:06:46.999999762Z"},
        {0.9999999999, "1970-01-01T00:00:01.000000000Z"}, // rounded up, the fraction carries into the second
        {-0.25, "1969-12-31T23:59:59.750000000Z"},
        {978'307'200.5, "2001-01-01T00:00:00.500000000Z"},
    };
    for (const auto& c : cases) {
        const auto date = Date::fromUnixSeconds(c.unix);
        EXPECT_EQ(date.preciseIso8601(), c.text) << c.text;
        // Texts are compared here, not dates: 0.9999999999 is written as a full second, so it
        // reads back as 1 and not as the date it started from.
        EXPECT_EQ(Date::fromIso8601(date.preciseIso8601())->preciseIso8601(), c.text) << c.text;
    }
    // The steps spread the dates over about 7.4 seconds with many different fractions, and each
    // must come back exactly equal, with no tolerance.
    for (int i = 0; i < 200; ++i) {
        const auto now = Date::now().addingSeconds(i * 0.0371);
        EXPECT_EQ(Date::fromIso8601(now.preciseIso8601()), now) << now.preciseIso8601();
    }
    // Adding 0.163 to a fraction of .12345 gives about .28645, so both dates lie in the same
    // second and only the precise text can tell them apart.
    const auto start = Date::fromUnixSeconds(1'797'491'206.12345);
    const auto end = start.addingSeconds(0.163);
    const auto back = [](Date d) { return *Date::fromIso8601(d.preciseIso8601()); };
    EXPECT_EQ(back(end).secondsSince(back(start)), end.secondsSince(start));
    EXPECT_EQ(start.iso8601(), end.iso8601()) << "whole seconds lose the difference";
}

TEST(PrivateFiles, createsPrivateFoldersAndRefusesUnsafeOnes)
{
    // An array and not a pointer to the literal, because mkdtemp writes the chosen name over the X
    // characters.
    char templ[] = "/tmp/corvane-common-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string root = templ;
    const std::string dir = root + "/private";
    EXPECT_EQ(ensurePrivateDirectory(dir), PrivateFileError::none);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An existing folder with wider permissions is reported, not repaired. The mode is put back
    // afterwards because the link and file checks below use this folder.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(ensurePrivateDirectory(dir), PrivateFileError::wrongMode);
    chmod(dir.c_str(), 0700);

    // The link's target is a folder that was accepted on its own, so the refusal is due to the
    // link alone.
    ASSERT_EQ(symlink(dir.c_str(), (root + "/link").c_str()), 0);
    EXPECT_EQ(ensurePrivateDirectory(root + "/link"), PrivateFileError::symlink);

    const std::string file = dir + "/data.json";
    EXPECT_EQ(writePrivateFileAtomically(file, "one"), PrivateFileError::none);
    EXPECT_EQ(writePrivateFileAtomically(file, "two"), PrivateFileError::none);
    std::string content;
    EXPECT_TRUE(readFileBounded(file, 16, content));
    EXPECT_EQ(content, "two");
    // The file holds three bytes: a limit of 16 lets it through above, while a limit of 2 makes
    // the read fail instead of returning a shortened text.
    EXPECT_FALSE(readFileBounded(file, 2, content));
    EXPECT_EQ(checkPrivateFile(file), PrivateFileError::none);
    // Unlike the atomic write, which replaced "one" with "two", exclusive creation leaves an
    // existing file to its owner and reports it.
    EXPECT_EQ(createPrivateFileExclusively(file, "x"), PrivateFileError::exists);
    // Only data.json may remain after the two writes; the link lies in the parent folder and is
    // not counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left behind";
    std::filesystem::remove_all(root);
}
