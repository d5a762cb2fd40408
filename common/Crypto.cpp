/*
 * Provides random bytes, AES-256-GCM boxes, a comparison for secrets, SHA-256 and hex text. Random
 * bytes come from the kernel and feed both the hex ids and the nonce of each sealed box. Sealing
 * writes nonce, ciphertext and tag into one string, and opening splits it at the same offsets, so
 * the two have to change together. Only those two use OpenSSL; the digest is computed here block
 * by block. No state is kept between calls.
 */
#include "common/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cerrno>
#include <sys/random.h>

namespace corvane {

// The kernel's generator (what OpenSSL's own generator is seeded from), so that the ids made
// at every start need no crypto library.
bool secureRandomBytes(void* out, std::size_t count) noexcept
{
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it
        // stopped. A signal that interrupts it is simply retried, and a count of zero succeeds
        // without a call.
        const ssize_t n = ::getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string secureRandomHex(std::size_t byteCount)
{
    std::vector<std::uint8_t> bytes(byteCount);
    // An empty string means failure to the caller, so a partly filled buffer is not turned into
    // text.
    if (!secureRandomBytes(bytes.data(), bytes.size()))
        return {};
    return toHex(bytes.data(), bytes.size());
}

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

} // namespace

// The box is 28 bytes longer than the text: 5 bytes of plaintext give 12 + 5 + 16 = 33. Callers
// must pass the same associated data again to open it.
std::optional<std::string> aesGcmSeal(std::string_view key, std::string_view plaintext, std::string_view associatedData)
{
    // OpenSSL takes lengths as int, so larger inputs are refused before the casts below could cut
    // them short.
    if (key.size() != 32 || plaintext.size() > INT_MAX || associatedData.size() > INT_MAX)
        return std::nullopt;
    std::string out(aesGcmNonceBytes + plaintext.size() + aesGcmTagBytes, '\0');
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    // The nonce is drawn straight into the front of the box and used from there. It must be new
    // for each box, since GCM loses its protection when a nonce repeats under one key.
    if (!secureRandomBytes(data, aesGcmNonceBytes))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The order matters: key and nonce, then the associated data (a null output marks it as such),
    // then the text, and the tag only after the final step. No nonce length is set because GCM's
    // default is the 12 bytes used here. The ciphertext is as long as the plaintext, which fixes
    // where the tag goes.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), data) != 1
        || EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(associatedData),
                             static_cast<int>(associatedData.size()))
               != 1
        || EVP_EncryptUpdate(context.get(), data + aesGcmNonceBytes, &length, bytesOf(plaintext),
                             static_cast<int>(plaintext.size()))
               != 1
        || EVP_EncryptFinal_ex(context.get(), data + aesGcmNonceBytes + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aesGcmTagBytes),
                               data + aesGcmNonceBytes + plaintext.size())
               != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view combined, std::string_view associatedData)
{
    // The lower bound keeps the subtraction below from wrapping. A box of exactly 28 bytes holds
    // an empty text.
    if (key.size() != 32 || combined.size() < aesGcmNonceBytes + aesGcmTagBytes || combined.size() > INT_MAX
        || associatedData.size() > INT_MAX)
        return std::nullopt;
    const std::size_t size = combined.size() - aesGcmNonceBytes - aesGcmTagBytes;
    const auto* data = bytesOf(combined);
    std::string out(size, '\0');
    auto* plain = reinterpret_cast<unsigned char*>(out.data());
    // Copied out because the control call takes a pointer to non-const data, and the box is
    // read-only.
    std::array<unsigned char, aesGcmTagBytes> tag{};
    std::copy(data + aesGcmNonceBytes + size, data + combined.size(), tag.begin());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The tag has to be set before the final step, which is where it is checked. Until that
    // succeeds the decrypted bytes are unverified.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), data) != 1
        || EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(associatedData),
                             static_cast<int>(associatedData.size()))
               != 1
        || EVP_DecryptUpdate(context.get(), plain, &length, data + aesGcmNonceBytes, static_cast<int>(size)) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(aesGcmTagBytes), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), plain + length, &length) != 1) {
        // Decryption has already written text into the buffer by the time the tag is refused, so
        // it is wiped before its memory is released.
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) noexcept
{
    // Compare against ourselves when lengths differ so the time does not reveal the prefix.
    const bool sameLength = a.size() == b.size();
    const std::string_view other = sameLength ? b : a;
    // Every byte is read whatever the earlier ones were; the volatile keeps the compiler from
    // stopping at the first difference (as OpenSSL's CRYPTO_memcmp does, without its library).
    volatile unsigned char difference = 0;
    // Both views have the length of a here, so the index stays in range whatever b holds.
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(
            difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(other[i])));
    // With different lengths a was compared with itself and shows no difference, so the length
    // test has to decide. Two empty views are equal.
    return sameLength && difference == 0;
}

namespace {

// One constant for each of the 64 rounds, taken by index, so their order is part of the result.
constexpr std::array<std::uint32_t, 64> sha256Rounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, as a shift by 32 bits is undefined. The callers here use 2 to 25.
constexpr std::uint32_t rotateRight(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// One 64-byte block into the state (FIPS 180-4, 6.2.2).
void sha256Block(std::array<std::uint32_t, 8>& state, const unsigned char* block) noexcept
{
    std::array<std::uint32_t, 64> w{};
    // Words are read with the highest byte first whatever the machine's own order: 61 62 63 80
    // becomes 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16)
               | (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    // Each further word depends only on earlier ones, so a single forward pass fills the schedule.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: the state must keep its old values until they are added in at the end.
    auto [a, b, c, d, e, f, g, h] = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25))
                                 + ((e & f) ^ (~e & g)) + sha256Rounds[i] + w[i];
        const std::uint32_t t2 = (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22))
                                 + ((a & b) ^ (a & c) ^ (b & c));
        // Moved from h back to a so that each variable takes its neighbour's old value; t1 and t2
        // are computed first for the same reason.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += add[i];
}

} // namespace

// Written here rather than taken from the crypto library: command ids and socket names are
// digested at every start, and the library stays unloaded until a sealed box needs it.
Sha256Digest sha256(std::string_view data)
{
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // The part made of full blocks is hashed in place, without a copy: of 150 bytes, 128 go this
    // way and 22 are left for the tail.
    const std::size_t whole = data.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        sha256Block(state, bytes + at);
    // The rest, the 0x80 byte, zeros and the length in bits: one block or two.
    std::array<unsigned char, 128> tail{};
    const std::size_t rest = data.size() - whole;
    std::copy_n(bytes + whole, rest, tail.begin());
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 more: 55 bytes left over just fill one block (55
    // + 9 = 64), while 56 need a second.
    const std::size_t tailBytes = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    // The length goes at the very end, lowest byte last: 3 bytes are 24 bits, so the last byte is
    // 0x18.
    for (int i = 0; i < 8; ++i)
        tail[tailBytes - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (std::size_t at = 0; at < tailBytes; at += 64)
        sha256Block(state, tail.data() + at);
    Sha256Digest digest{};
    // The words are written highest byte first, like the input, which makes the digest the same on
    // any machine.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    return digest;
}

std::string toHex(const std::uint8_t* bytes, std::size_t count, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The high half comes first: 0xAF gives "af", or "AF" with upper set.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace corvane
