/*
 * Decides from polled screen text when a new shell's first prompt has settled and when to ask for
 * a redraw. Starting the watch sets a deadline; a poll then checks, in order, the reasons to stop,
 * a blank screen, recent output, a doubled prompt and the settle time. A step without a next poll
 * time means the watch has ended. Every time passed in must come from the same clock, because they
 * are subtracted from one another.
 */
#include "app/features/host/TerminalStartupWatch.h"

#include <array>
#include <string>
#include <vector>

namespace corvane {

namespace {

// White space and line breaks: ASCII, NEL, and the line and paragraph separators.
constexpr std::array<std::string_view, 3> wideSpaces{"\u0085", "\u2028", "\u2029"};

std::size_t spaceLengthAt(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    for (const auto space : wideSpaces)
        if (text.substr(at).starts_with(space))
            return space.size();
    return 0;
}

// The caller keeps end above zero, since the byte before it is read without a check.
std::size_t spaceLengthBefore(std::string_view text, std::size_t end)
{
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    for (const auto space : wideSpaces)
        if (text.substr(0, end).ends_with(space))
            return space.size();
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const auto n = spaceLengthAt(text, begin);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        const auto n = spaceLengthBefore(text, end);
        if (n == 0)
            break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a three-byte character adds
// one.
std::size_t characterCount(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

} // namespace

void TerminalStartupWatch::begin(double now)
{
    ended_ = false;
    redrawCount_ = 0;
    lastActivity_ = now;
    // Zero means no content seen yet; poll replaces it with the time of the first poll that finds
    // text.
    firstContent_ = 0;
    deadline_ = now + hardDeadline;
}

void TerminalStartupWatch::noteActivity(double now)
{
    if (!ended_)
        lastActivity_ = now;
}

TerminalStartupWatch::Step TerminalStartupWatch::poll(double now, bool inputWasSent, bool processRunning,
                                                      std::string_view screenText)
{
    if (ended_)
        return {};
    if (inputWasSent || !processRunning) {
        ended_ = true;
        return {};
    }
    if (now >= deadline_) {
        ended_ = true;
        // The deadline holds even while output still flows. One last form feed may go out, but no
        // further poll looks at its effect.
        return {.sendFormFeed = redrawCount_ < maximumRedraws && screenShowsDuplicatedPrompt(screenText)};
    }
    if (trimmed(screenText).empty())
        return {.pollAfter = pollInterval};
    if (firstContent_ == 0)
        firstContent_ = now;
    // Begun at 10 with text and the last output at 10.12, this check passes from 10.32 and the
    // settle check below from 10.57. Later output moves only the first of the two.
    if (now - lastActivity_ < quietPeriod)
        return {.pollAfter = pollInterval};
    if (screenShowsDuplicatedPrompt(screenText)) {
        if (redrawCount_ >= maximumRedraws) {
            ended_ = true;
            return {};
        }
        ++redrawCount_;
        return {.sendFormFeed = true, .pollAfter = pollInterval};
    }
    if (now - firstContent_ < settleTime)
        return {.pollAfter = pollInterval};
    ended_ = true;
    return {};
}

bool TerminalStartupWatch::screenShowsDuplicatedPrompt(std::string_view screenText)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= screenText.size()) {
        const auto end = screenText.find('\n', start);
        const auto line = trimmed(screenText.substr(start, end == std::string_view::npos ? end : end - start));
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Only the last non-blank line is compared with the earlier ones, and it needs three
    // characters, so a lone "$" on two rows does not count as a repeat.
    if (!lines.empty() && characterCount(lines.back()) >= 3)
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == lines.back())
                return true;
    int promptLike = 0;
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
        const auto line = lines[i];
        if (line.find(" at ") != std::string_view::npos
            || (line.find("\uE0B0") != std::string_view::npos && line.find("\uE0B2") != std::string_view::npos))
            ++promptLike;
    }
    return promptLike >= 2;
}

} // namespace corvane
