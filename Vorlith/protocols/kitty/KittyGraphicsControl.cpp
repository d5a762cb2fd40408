/*
 * Turns the text of a kitty graphics command into a KittyGraphicsControl. The part before the
 * first semicolon is split at commas into key=value pairs, the values go into a table indexed by
 * key, and the fields are then read from that table with their defaults. Malformed pairs are
 * skipped, while a bad number rejects the whole command. The rest of the body is handed on
 * undecoded as the payload.
 */
#include "Vorlith/protocols/kitty/KittyGraphicsControl.h"

#include <array>
#include <limits>

namespace vorlith {

namespace {

bool isSignedKey(uint8_t key) noexcept { return key == 'H' || key == 'V' || key == 'z'; }

bool isLetter(uint8_t c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An optional sign and decimal digits within 32 bits; none otherwise.
std::optional<uint32_t> parseNumber(std::span<const uint8_t> value, bool isSigned)
{
    // value must not be empty, which parse checks first. Signed results travel as their 32-bit
    // pattern: -1 is returned as 4294967295, and signedKey turns it into -1 again.
    size_t at = 0;
    bool negative = false;
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        at = 1;
    }
    if (at == value.size())
        return std::nullopt;
    int64_t n = 0;
    for (; at < value.size(); ++at) {
        const uint8_t c = value[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0'); // at most 11 bytes: no overflow
    }
    if (negative)
        n = -n;
    if (isSigned) {
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<uint32_t>(static_cast<int32_t>(n));
    }
    // An unsigned key may carry a plus sign, but -5 ends here and rejects the command.
    if (n < 0 || n > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(n);
}

} // namespace

std::optional<KittyGraphicsControl::Parsed> KittyGraphicsControl::parse(std::span<const uint8_t> body)
{
    size_t split = 0;
    while (split < body.size() && body[split] != ';')
        ++split;
    const std::span<const uint8_t> controlPart = body.first(split);
    const std::span<const uint8_t> payload = split < body.size() ? body.subspan(split + 1) : std::span<const uint8_t>{};

    // Indexed by the letter itself, so isLetter must pass before a write. An empty slot means the
    // key was absent, and a repeated key keeps its last value.
    std::array<std::optional<uint32_t>, 128> table{};
    size_t start = 0;
    while (start <= controlPart.size()) {
        size_t end = start;
        while (end < controlPart.size() && controlPart[end] != ',')
            ++end;
        const std::span<const uint8_t> pair = controlPart.subspan(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        size_t eq = 0;
        while (eq < pair.size() && pair[eq] != '=')
            ++eq;
        if (eq == pair.size() || eq != 1 || !isLetter(pair[0]))
            continue;
        const std::span<const uint8_t> value = pair.subspan(2);
        // 11 bytes hold the longest number in range, -2147483648. Longer values are ignored like
        // malformed pairs, before parseNumber sees them.
        if (value.empty() || value.size() > 11)
            continue;
        const uint8_t key = pair[0];
        // A single non-digit is stored as its character code: a=t gives 116, and so does a=116.
        if (value.size() == 1 && (value[0] < '0' || value[0] > '9')) {
            table[key] = value[0];
            continue;
        }
        const auto n = parseNumber(value, isSignedKey(key));
        if (!n)
            return std::nullopt;
        table[key] = *n;
    }

    KittyGraphicsControl c;
    const auto unsignedKey = [&](uint8_t key, int64_t fallback) -> int64_t {
        return table[key] ? static_cast<int64_t>(*table[key]) : fallback;
    };
    const auto signedKey = [&](uint8_t key) -> int64_t {
        return table[key] ? static_cast<int64_t>(static_cast<int32_t>(*table[key])) : 0;
    };
    const auto character = [&](uint8_t key) -> std::optional<uint32_t> {
        if (table[key] && *table[key] < 256)
            return *table[key];
        return std::nullopt;
    };
    // An ID of 0 counts as absent.
    const auto id = [&](uint8_t key) -> std::optional<uint32_t> {
        if (table[key] && *table[key] != 0)
            return *table[key];
        return std::nullopt;
    };

    c.action = character('a').value_or('t');
    const int64_t q = unsignedKey('q', 0);
    // Values above 2 are treated as 2.
    c.suppressResponses = q == 0 || q == 1 ? q : 2;
    c.format = unsignedKey('f', 32);
    c.transmission = character('t').value_or('d');
    c.width = unsignedKey('s', 0);
    c.height = unsignedKey('v', 0);
    c.cropX = unsignedKey('x', 0);
    c.cropY = unsignedKey('y', 0);
    c.cropWidth = unsignedKey('w', 0);
    c.cropHeight = unsignedKey('h', 0);
    c.dataSize = unsignedKey('S', 0);
    c.dataOffset = unsignedKey('O', 0);
    c.imageId = id('i');
    c.imageNumber = id('I');
    c.placementId = id('p');
    c.parentImageId = id('P');
    c.parentPlacementId = id('Q');
    c.offsetH = signedKey('H');
    c.offsetV = signedKey('V');
    c.pixelOffsetX = unsignedKey('X', 0);
    c.pixelOffsetY = unsignedKey('Y', 0);
    c.unicodePlaceholder = unsignedKey('U', 0);
    c.zIndex = signedKey('z');
    c.more = unsignedKey('m', 0) != 0 ? 1 : 0;
    // Chunks apply to direct data alone, so m is cleared for other media.
    if (c.transmission != 'd')
        c.more = 0;
    c.compression = character('o');
    c.columns = unsignedKey('c', 0);
    c.rows = unsignedKey('r', 0);
    c.cursorPolicy = unsignedKey('C', 0);
    c.deleteMode = character('d');
    c.usage = static_cast<uint32_t>(unsignedKey('N', 0));
    // The payload is a view into body, so body must outlive it.
    return Parsed{c, payload};
}

} // namespace vorlith
