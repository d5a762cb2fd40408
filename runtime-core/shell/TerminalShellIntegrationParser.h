#pragma once

#include "runtime-core/shell/TerminalShellIntegrationEvent.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Finds shell-integration markers (OSC 777 tagged "Corvane") in one output stream, also when
// a marker is cut across chunks. It only reads: callers pass every byte on unchanged.
// One owner, one thread.
class TerminalShellIntegrationParser {
public:
    // Bound on the bytes held between calls and on a marker's payload.
    static constexpr std::size_t maximumRetainedBytes = 32768;

    TerminalShellIntegrationParser() = default;
    TerminalShellIntegrationParser(const TerminalShellIntegrationParser&) = delete;
    TerminalShellIntegrationParser& operator=(const TerminalShellIntegrationParser&) = delete;
    TerminalShellIntegrationParser(TerminalShellIntegrationParser&&) = default;
    TerminalShellIntegrationParser& operator=(TerminalShellIntegrationParser&&) = default;

    // Events of every marker this chunk completes, in stream order. `at` is the absolute
    // offset of the chunk's first byte; a chunk that does not continue the held stream
    // first drops whatever is held.
    [[nodiscard]] std::vector<TerminalLocatedShellEvent> acceptLocated(std::string_view bytes, std::uint64_t at);
    // For callers that see one continuous stream: offsets count from the first chunk.
    [[nodiscard]] std::vector<TerminalShellIntegrationEvent> accept(std::string_view bytes);

    [[nodiscard]] std::size_t retainedByteCount() const { return buffer_.size(); }
    // The offset `accept` gives the next chunk.
    [[nodiscard]] std::uint64_t nextOffset() const { return nextOffset_.value_or(0); }

    // Decodes one marker payload ("start=…", "end=…", "shell=…", "context=…").
    [[nodiscard]] static std::optional<TerminalShellIntegrationEvent> event(std::string_view payload);

private:
    // Hex-encoded UTF-8 (white space around it allowed) to text.
    [[nodiscard]] static std::optional<std::string> text(std::string_view hex);

    void reset();

    std::string buffer_;
    std::uint64_t bufferOffset_ = 0;
    std::optional<std::uint64_t> nextOffset_;
    // While the buffer holds an unfinished marker: bytes from its start already known to hold
    // no terminator, so the next chunk resumes the search there.
    std::size_t terminatorSearchedTo_ = 0;
};

} // namespace corvane
