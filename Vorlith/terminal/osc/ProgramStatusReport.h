#pragma once

#include "Vorlith/terminal/TerminalProgramStatus.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

// One OSC 7501 report: a clear of an id and its descendants, or a status to store.
struct ProgramStatusReport {
    std::string id;
    bool clear = false;
    std::optional<TerminalProgramStatus> record; // absent for a clear

    static constexpr std::size_t payloadLimit = 4087;
    static constexpr std::size_t titleByteLimit = 192;
    static constexpr std::size_t messageByteLimit = 2048;

    // Fields "key=value" separated by ":". No report for a malformed, over-long or invalid
    // payload; fields that only break the field rules are skipped.
    [[nodiscard]] static std::optional<ProgramStatusReport> parse(std::string_view payload);
};

// The text of a title or msg value: base64 (padding optional) of at most byteLimit bytes of
// UTF-8 without C0 or C1 controls. None on anything else.
[[nodiscard]] std::optional<std::string> decodeProgramStatusText(std::string_view value, std::size_t byteLimit);

// 1 to 8 segments of 1 to 32 of A-Z a-z 0-9 + - . _ joined by "/", at most 128 bytes.
[[nodiscard]] bool isValidProgramStatusID(std::string_view id) noexcept;

} // namespace vorlith
