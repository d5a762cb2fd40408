/*
 * Decides whether a byte string is exactly one well-formed gallery frame that belongs to a given
 * short text. The outer envelope is checked first, then the header, then the fields of the
 * operation; whatever matches no known operation is refused.
 */
#include "app/runtime/TerminalGalleryProtocol.h"

#include <algorithm>

namespace corvane::TerminalGalleryProtocol {

namespace {

constexpr std::string_view introducer = "\x1b]7771;";
constexpr std::string_view version = "v=1;";

// The fields are views into `text`. Empty ones are kept: "a;" gives "a" and "".
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const auto at = text.find(';');
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return fields;
        text.remove_prefix(at + 1);
    }
}

// Three digits at most, so std::stoi can neither throw nor overflow.
bool isDecimal(std::string_view text)
{
    return !text.empty() && text.size() <= 3
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isBase64(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
               || c == '=';
    });
}

} // namespace

bool frameMatchesValidation(std::string_view bytes, std::string_view validation)
{
    if (bytes.size() > maxFrameBytes || !bytes.starts_with(introducer) || !bytes.ends_with('\a'))
        return false;
    // The introducer ends in ";", so a string that also ends in the bell is longer and the length
    // cannot wrap.
    std::string_view body = bytes.substr(introducer.size(), bytes.size() - introducer.size() - 1);
    // A bell or escape inside the body would end the sequence early.
    if (!body.starts_with(version) || body.find_first_of(" \a\x1b") != std::string_view::npos)
        return false;
    body.remove_prefix(version.size());
    const auto fields = split(body);
    if (fields.size() < 2)
        return false;
    const std::string_view operation = fields[0];
    // The validation text leaves out the version: "v=1;drop;x;0;2;QUJD" is compared as the
    // introducer plus "drop;x".
    const std::string header = std::string(introducer) + std::string(operation) + ";" + std::string(fields[1]);
    if (header != validation || fields[1].empty())
        return false;
    if (operation == "drop") {
        if (fields.size() != 5 || !isDecimal(fields[2]) || !isDecimal(fields[3]) || !isBase64(fields[4]))
            return false;
        const int index = std::stoi(std::string(fields[2]));
        const int total = std::stoi(std::string(fields[3]));
        // The index counts from zero, so with a total of 3 the last frame is 2.
        return total >= 1 && total <= 999 && index < total;
    }
    if (operation == "delete")
        return (fields.size() == 4 || (fields.size() == 5 && fields[4].empty())) && fields[2] == "0"
               && fields[3] == "1";
    return false;
}

} // namespace corvane::TerminalGalleryProtocol
