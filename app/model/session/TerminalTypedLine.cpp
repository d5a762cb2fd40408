/*
 * Keeps a copy of a prompt's line from the bytes sent to the shell, and finds where an input
 * submits it. Both functions walk the bytes with the same paste markers, so they must agree on
 * which line ends count; change one and the other has to follow.
 */
#include "app/model/session/TerminalTypedLine.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// Both markers are six bytes long, which lets the loops below skip either one by
// pasteStart.size().
constexpr std::string_view pasteStart = "\x1b[200~";
constexpr std::string_view pasteEnd = "\x1b[201~";

// The length of the escape sequence at the start of `input` (CSI, SS3 or an Alt+key), at
// least one.
std::size_t escapeLength(std::string_view input)
{
    if (input.size() < 2)
        return input.size();
    if (input[1] == '[') {
        std::size_t i = 2;
        // Runs to the final byte: for ESC [ 1 ; 5 C it stops at index 5, giving length 6.
        while (i < input.size() && (static_cast<unsigned char>(input[i]) < 0x40 || input[i] > 0x7E))
            ++i;
        // An unfinished sequence leaves i at the input's size, so i + 1 has to be capped.
        return std::min(i + 1, input.size());
    }
    if (input[1] == 'O')
        return std::min<std::size_t>(3, input.size());
    return 2;
}

void dropLastCharacter(std::string& text)
{
    // UTF-8 continuation bytes go first, then the byte that leads them: for C3 A9 the loop drops
    // A9 and the last step C3.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

} // namespace

void TerminalTypedLine::follow(std::string_view input, std::size_t limit, const EventHandler& onEvent)
{
    const auto append = [&](char ch) {
        if (!known)
            return;
        text.push_back(ch);
        // Cuts from the front: with a limit of 4, "abcde" becomes "bcde".
        if (text.size() > limit)
            text.erase(0, text.size() - limit);
    };
    const auto end = [&](Event event) {
        // The reset comes before the callback, so the handler already finds this line empty and
        // known and gets the old one as a separate value.
        const TerminalTypedLine before = std::exchange(*this, {});
        if (onEvent)
            onEvent(event, before);
    };
    bool pasting = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        const auto rest = input.substr(i);
        if (c == 0x1B) {
            // Tested before other escapes because the markers are CSI sequences too and would
            // otherwise make the line unknown.
            if (rest.starts_with(pasteStart) || rest.starts_with(pasteEnd)) {
                pasting = rest.starts_with(pasteStart);
                // One less than the length, since the loop's own ++i steps over the last byte.
                i += pasteStart.size() - 1;
            } else {
                known = false;
                i += escapeLength(rest) - 1;
            }
        } else if (pasting) {
            append(input[i]);
        } else if (c == 0x03) {
            end(Event::interrupt);
        } else if (c == 0x0A || c == 0x0D) {
            end(Event::submit);
        } else if (c == 0x08 || c == 0x7F) {
            if (known)
                dropLastCharacter(text);
        } else if (c >= 0x20) {
            append(input[i]);
        } else if (c != 0x04 && c != 0x0C) {
            known = false;
        }
    }
}

std::size_t TerminalTypedLine::submissionEnd(std::string_view input)
{
    bool pasting = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto rest = input.substr(i);
        if (rest.starts_with(pasteStart) || rest.starts_with(pasteEnd)) {
            pasting = rest.starts_with(pasteStart);
            i += pasteStart.size() - 1;
        } else if (!pasting && (input[i] == '\r' || input[i] == '\n')) {
            // The index of the line end itself: 2 for "ls\r".
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace corvane
