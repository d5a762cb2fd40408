/*
 * Converts identifiers between sixteen raw bytes and their dashed text, and makes random ones.
 * Malformed text gives an empty optional, while a failing random source throws.
 */
#include "common/Uuid.h"

#include "common/Crypto.h"
#include "common/Hex.h"

#include <stdexcept>

namespace corvane {

Uuid Uuid::random()
{
    Bytes bytes{};
    if (!secureRandomBytes(bytes.data(), bytes.size()))
        throw std::runtime_error("secure random source failed");
    // Byte 6 keeps its low four bits and byte 8 its low six: 0xFF becomes 0x4F here and 0xBF
    // below.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    Bytes bytes{};
    std::size_t out = 0;
    // The fixed length makes this loop sound: four dashes leave 32 digits, so i + 1 stays within
    // the text and out ends at 16.
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    const std::string hex = toHex(bytes_.data(), bytes_.size(), true);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-'
           + hex.substr(20);
}

bool Uuid::isNil() const
{
    for (auto b : bytes_)
        if (b != 0)
            return false;
    return true;
}

} // namespace corvane
