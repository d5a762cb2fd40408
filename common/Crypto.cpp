#include "common/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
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
    if (!secureRandomBytes(bytes.data(), bytes.size()))
        return {};
    return toHex(bytes.data(), bytes.size());
}

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

} // namespace

std::optional<std::string> aesGcmSeal(std::string_view key, std::string_view plaintext, std::string_view associatedData)
{
    if (key.size() != 32 || plaintext.size() > INT_MAX || associatedData.size() > INT_MAX)
        return std::nullopt;
    std::string out(aesGcmNonceBytes + plaintext.size() + aesGcmTagBytes, '\0');
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    if (!secureRandomBytes(data, aesGcmNonceBytes))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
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
    if (key.size() != 32 || combined.size() < aesGcmNonceBytes + aesGcmTagBytes || combined.size() > INT_MAX
        || associatedData.size() > INT_MAX)
        return std::nullopt;
    const std::size_t size = combined.size() - aesGcmNonceBytes - aesGcmTagBytes;
    const auto* data = bytesOf(combined);
    std::string out(size, '\0');
    auto* plain = reinterpret_cast<unsigned char*>(out.data());
    std::array<unsigned char, aesGcmTagBytes> tag{};
    std::copy(data + aesGcmNonceBytes + size, data + combined.size(), tag.begin());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), data) != 1
        || EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(associatedData),
                             static_cast<int>(associatedData.size()))
               != 1
        || EVP_DecryptUpdate(context.get(), plain, &length, data + aesGcmNonceBytes, static_cast<int>(size)) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(aesGcmTagBytes), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), plain + length, &length) != 1) {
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
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(
            difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(other[i])));
    return sameLength && difference == 0;
}

Sha256Digest sha256(std::string_view data)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1
        || length != digest.size())
        throw std::runtime_error("SHA-256 unavailable");
    return digest;
}

std::string toHex(const std::uint8_t* bytes, std::size_t count, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace corvane
