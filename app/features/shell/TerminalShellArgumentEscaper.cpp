/*
 * Builds one shell word out of arbitrary text, working on bytes. The function escape drives the
 * rest: it trims, refuses blank or multi-line text, keeps what isAlreadyOneWord accepts and hands
 * everything else to singleQuoted. Nothing here keeps state between calls.
 */
#include "app/features/shell/TerminalShellArgumentEscaper.h"

#include "common/Utf8.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane::TerminalShellArgumentEscaper {

namespace {

// Bytes from 0x80 up are not listed, so an unescaped é outside quotes sends the whole text to
// singleQuoted.
bool isSafe(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '_':
    case '~':
    case '@': return true;
    default: return false;
    }
}

// Whether the text, scanned as the user's own shell quoting, is already one word: every
// quoted section closed, every backslash escaping something, and nothing unsafe outside.
bool isAlreadyOneWord(std::string_view t)
{
    // Stays false for a bare word such as needle, so escape wraps even that as 'needle'.
    bool quoted = false;
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\'') {
            // Not even a backslash is special between single quotes, so the next quote closes the
            // section: for 'a b' the scan jumps from index 0 to 5.
            const auto close = t.find('\'', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close + 1;
            quoted = true;
        } else if (c == '$' && i + 1 < t.size() && t[i + 1] == '\'') {
            // ANSI-C quoting: a backslash skips the character after it.
            std::size_t j = i + 2;
            bool closed = false;
            while (j < t.size()) {
                if (t[j] == '\\') {
                    if (j + 1 >= t.size())
                        return false;
                    // Skipping both characters keeps the escaped quote in $'it\'s' from closing
                    // the section early.
                    j += 2;
                } else if (t[j] == '\'') {
                    closed = true;
                    break;
                } else {
                    ++j;
                }
            }
            if (!closed)
                return false;
            i = j + 1;
            quoted = true;
        } else if (c == '\\') {
            if (i + 1 >= t.size())
                return false;
            // The escaped character may be the first byte of a multi-byte one: keep its tail too.
            std::size_t j = i + 2;
            while (j < t.size() && (static_cast<unsigned char>(t[j]) & 0xC0) == 0x80)
                ++j;
            i = j;
            quoted = true;
        } else if (isSafe(c)) {
            ++i;
        } else {
            // A double quote ends up here too, so "a b" is wrapped with its double quotes kept as
            // '"a b"'.
            return false;
        }
    }
    return quoted;
}

bool isAsciiSpaceOrBreak(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

} // namespace

std::string_view trimmedText(std::string_view text)
{
    if (isValidUtf8(text))
        return text::trimmed(text);
    // Text that cannot be decoded is judged byte by byte, so only ASCII blanks are cut and wider
    // Unicode spaces stay.
    while (!text.empty() && isAsciiSpaceOrBreak(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpaceOrBreak(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool containsLineBreak(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D)
            return true;
        // The length is tested first so that text cut off after a lead byte is not read past its
        // end.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true; // U+0085
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true; // U+2028, U+2029
    }
    return false;
}

std::string singleQuoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (const char c : text) {
        // Single quotes offer no escape, so the section is closed, \' added and a new section
        // opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::optional<std::string> escape(const std::optional<std::string_view>& text)
{
    if (!text)
        return std::nullopt;
    const auto t = trimmedText(*text);
    // Trimming has already dropped a trailing newline, so only a break inside the text gives none
    // here.
    if (t.empty() || containsLineBreak(t))
        return std::nullopt;
    if (isAlreadyOneWord(t))
        return std::string(t);
    // A quoted word beginning with "-" would still be taken for an option.
    std::string word = singleQuoted(t);
    // Tests t, not word, because word already starts with a quote: -n becomes ./'-n'.
    if (t.front() == '-')
        word.insert(0, "./");
    return word;
}

std::optional<std::string> spacePrefixedArguments(const std::optional<std::string_view>& text)
{
    auto word = escape(text);
    if (!word)
        return std::nullopt;
    return " " + *word;
}

} // namespace corvane::TerminalShellArgumentEscaper
