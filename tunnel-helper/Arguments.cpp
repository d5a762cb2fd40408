/*
 * Turns the three command-line values into an Arguments, or into the message of the first check
 * that fails, in the order count, host, port, token.
 */
#include "tunnel-helper/Arguments.h"

#include <string_view>

namespace corvane::tunnel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Base-10 with an optional sign, as a plain integer parse takes it; 1 to 65535.
bool parsePort(std::string_view text, std::uint16_t& port)
{
    // Only the sign is skipped, with no trimming: "+80" gives 80, while " 80" and "80 " fail.
    // `port` is written only on success.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // The largest value still multiplied is 65535, giving at most 655359, which fits 32 bits.
        // Later characters are still checked, so "99999999x" fails as well.
        if (value <= 65535) // past that it stays out of range without overflowing
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (negative || value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Frame.cpp writes the token into JSON without escaping, so quotes and backslashes must stay
// excluded if this set ever grows.
bool isValidToken(std::string_view token)
{
    if (token.empty() || token.size() > 128)
        return false;
    for (const char c : token) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

} // namespace

std::variant<Arguments, std::string> parseArguments(int argc, const char* const* argv)
{
    // `argv` starts at the host, so the caller passes the arguments without the program's name.
    if (argc != 3)
        return std::string("expected target host, target port, and session token");
    Arguments args;
    args.host = std::string(trimmed(argv[0]));
    if (args.host.empty())
        return std::string("target host is empty");
    if (!parsePort(argv[1], args.port))
        return std::string("target port is invalid");
    if (!isValidToken(argv[2]))
        return std::string("session token is invalid");
    args.token = argv[2];
    return args;
}

} // namespace corvane::tunnel
