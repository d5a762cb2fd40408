#include "common/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace corvane {

bool secureRandomBytes(void* out, std::size_t count) noexcept
{
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(p, chunk) != 1)
            return false;
        p += chunk;
        count -= static_cast<std::size_t>(chunk);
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

bool constantTimeEquals(std::string_view a, std::string_view b) noexcept
{
    // Compare against ourselves when lengths differ so the time does not reveal the prefix.
    const bool sameLength = a.size() == b.size();
    const std::string_view other = sameLength ? b : a;
    const bool same = a.empty() || CRYPTO_memcmp(a.data(), other.data(), a.size()) == 0;
    return sameLength && same;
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
