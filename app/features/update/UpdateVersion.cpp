#include "app/features/update/UpdateVersion.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace corvane {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Splits "rc10.beta" into runs of digits and runs of other characters ("." and "-" separate).
std::vector<std::string> pieces(std::string_view label)
{
    std::vector<std::string> out;
    std::string current;
    for (const char c : label) {
        if (c == '.' || c == '-') {
            if (!current.empty())
                out.push_back(std::exchange(current, {}));
            continue;
        }
        if (!current.empty() && isDigit(current.back()) != isDigit(c))
            out.push_back(std::exchange(current, {}));
        current += c;
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

std::strong_ordering comparePiece(const std::string& a, const std::string& b)
{
    const bool an = isDigit(a.front());
    const bool bn = isDigit(b.front());
    if (an && bn) {
        const auto as = a.substr(std::min(a.find_first_not_of('0'), a.size() - 1));
        const auto bs = b.substr(std::min(b.find_first_not_of('0'), b.size() - 1));
        if (as.size() != bs.size())
            return as.size() <=> bs.size();
        return as.compare(bs) <=> 0;
    }
    if (an != bn)
        return an ? std::strong_ordering::less : std::strong_ordering::greater; // numbers before words
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<UpdateVersion> UpdateVersion::parse(std::string_view text)
{
    if (text.starts_with('v') || text.starts_with('V'))
        text.remove_prefix(1);
    if (text.empty() || !isDigit(text.front()))
        return std::nullopt;
    UpdateVersion v;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i]))
            return std::nullopt;
        unsigned long long n = 0;
        while (i < text.size() && isDigit(text[i])) {
            if (n > (~0ULL - 9) / 10)
                return std::nullopt;
            n = n * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        v.numbers.push_back(n);
        if (i == text.size())
            break;
        if (text[i] == '.') {
            ++i;
            if (i == text.size())
                return std::nullopt;
            continue;
        }
        if (text[i] == '-' || text[i] == '+') {
            // Build metadata after "+" does not order versions.
            const auto label = text.substr(i + 1, text[i] == '-' ? text.find('+', i) - i - 1 : 0);
            if (text[i] == '-' && label.empty())
                return std::nullopt;
            v.preRelease = std::string(label);
            break;
        }
        return std::nullopt;
    }
    while (v.numbers.size() > 1 && v.numbers.back() == 0)
        v.numbers.pop_back();
    return v;
}

std::strong_ordering UpdateVersion::operator<=>(const UpdateVersion& other) const
{
    const auto count = std::max(numbers.size(), other.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = i < numbers.size() ? numbers[i] : 0;
        const auto b = i < other.numbers.size() ? other.numbers[i] : 0;
        if (a != b)
            return a <=> b;
    }
    if (preRelease.empty() || other.preRelease.empty())
        return preRelease.empty() <=> other.preRelease.empty();
    const auto ap = pieces(preRelease);
    const auto bp = pieces(other.preRelease);
    for (std::size_t i = 0; i < ap.size() && i < bp.size(); ++i)
        if (const auto c = comparePiece(ap[i], bp[i]); c != 0)
            return c;
    return ap.size() <=> bp.size();
}

std::optional<UpdateVersion> itemVersion(const AppcastItem& item)
{
    if (auto v = UpdateVersion::parse(item.shortVersionString))
        return v;
    return UpdateVersion::parse(item.version);
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view current)
{
    const auto installed = UpdateVersion::parse(current);
    if (!installed)
        return std::nullopt;
    std::optional<AppcastItem> best;
    std::optional<UpdateVersion> bestVersion;
    for (const auto& item : items) {
        if (!item.channel.empty())
            continue;
        const auto v = itemVersion(item);
        if (!v || *v <= *installed)
            continue;
        if (!bestVersion || *v > *bestVersion) {
            best = item;
            bestVersion = v;
        }
    }
    return best;
}

} // namespace corvane
