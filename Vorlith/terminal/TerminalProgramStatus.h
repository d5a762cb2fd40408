#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

// Records of the program status reports (OSC 7501) that a terminal keeps and hands to its host.

enum class TerminalProgramStatusState : uint8_t { idle, working, done, blocked, error };
enum class TerminalProgramStatusKind : uint8_t { permission, question, auth };

struct TerminalProgramStatus {
    std::string id;
    TerminalProgramStatusState state = TerminalProgramStatusState::idle;
    std::optional<TerminalProgramStatusKind> kind;
    std::optional<int64_t> progress;
    std::optional<std::string> app;
    std::optional<std::string> effectiveApp;
    std::optional<std::string> title;
    std::optional<std::string> message;

    friend bool operator==(const TerminalProgramStatus&, const TerminalProgramStatus&) = default;
};

// Statuses by id, and their ids least recently updated first.
struct TerminalProgramStatusStore {
    std::map<std::string, TerminalProgramStatus> records;
    std::vector<std::string> updateOrder;

    [[nodiscard]] bool isEmpty() const noexcept { return records.empty(); }
};

} // namespace vorlith
