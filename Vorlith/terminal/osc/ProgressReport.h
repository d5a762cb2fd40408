#pragma once

#include <cstdint>
#include <optional>

namespace vorlith {

enum class ProgressReportState : uint8_t { remove, set, error, indeterminate, pause };

// A progress report of a program (OSC 9;4).
struct ProgressReport {
    ProgressReportState state = ProgressReportState::remove;
    std::optional<uint8_t> progress;

    friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

} // namespace vorlith
