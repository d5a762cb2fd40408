#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Counts the real bells (BEL outside OSC, DCS, SOS, PM and APC strings) in a session's raw
// output and collects its plain visible bytes, chunk by chunk: escape state carries over,
// so a sequence split across reads is still recognised. One owner, one thread.
class TerminalBellParser {
public:
    struct Result {
        std::size_t bells = 0;
        std::string visible;
    };

    TerminalBellParser() = default;
    TerminalBellParser(const TerminalBellParser&) = delete;
    TerminalBellParser& operator=(const TerminalBellParser&) = delete;
    TerminalBellParser(TerminalBellParser&&) = default;
    TerminalBellParser& operator=(TerminalBellParser&&) = default;

    [[nodiscard]] Result consume(std::string_view bytes);
    // The same, appending the visible bytes to `visible`; returns the bell count.
    std::size_t consume(std::string_view bytes, std::string& visible);
    // The bell count alone.
    [[nodiscard]] std::size_t accept(std::string_view bytes);

private:
    enum class State : std::uint8_t { ground, escape, csi, osc, oscEscape, string, stringEscape };

    template <bool collect>
    std::size_t run(std::string_view bytes, std::string* visible);

    State state_ = State::ground;
};

} // namespace corvane
