#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The line being typed at a prompt, as the bytes sent to the shell tell it. Line-editing keys
// (cursor movement, killing and yanking, history recall and search, completion) change the
// shell's line in ways the bytes do not show: after one the line is unknown until the next line
// end. A bracketed paste is text for the line, its line ends included (the shell holds them);
// its markers are not.
struct TerminalTypedLine {
    enum class Event {
        interrupt, // Ctrl+C
        submit,    // a CR or LF outside a bracketed paste
    };
    // Called with the line as it was just before the byte; the line is empty and known after it.
    using EventHandler = std::function<void(Event, const TerminalTypedLine& line)>;

    std::string text;
    bool known = true;

    // Follows `input`: BS and DEL drop the last character, bytes from 0x20 and a bracketed
    // paste's text are appended, Ctrl+D and Ctrl+L change nothing, any other control byte or
    // escape sequence makes the line unknown. Only the newest `limit` bytes are kept.
    void follow(std::string_view input, std::size_t limit, const EventHandler& onEvent = {});

    // Where `input` submits the line: its first CR or LF outside a bracketed paste; npos when it
    // submits none.
    [[nodiscard]] static std::size_t submissionEnd(std::string_view input);
};

} // namespace corvane
