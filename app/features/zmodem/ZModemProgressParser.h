#pragma once

#include "app/model/session/TerminalFileTransferStatus.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Turns what a local lrzsz tool writes to its standard error (file names, counts and
// percentages redrawn with carriage returns, sometimes with control sequences) into progress
// reports. Used by one thread at a time.
class ZModemProgressParser {
public:
    static constexpr std::size_t maxBufferedTextLength = 8192; // characters

    // The report of the last non-empty line of everything received so far (within the kept
    // text); none for an empty chunk or while no line has content.
    [[nodiscard]] std::optional<TerminalFileTransferProgress> consume(std::string_view bytes);
    // The last path component named after a "Sending:" or "Receiving:" prefix (any case).
    [[nodiscard]] static std::optional<std::string> fileName(std::string_view line);

private:
    std::string bufferedText_;
    std::optional<std::string> lastFileName_;
};

} // namespace corvane
