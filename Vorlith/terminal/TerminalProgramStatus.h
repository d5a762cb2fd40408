#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlith {

// Records of the program status reports (OSC 7501) that a terminal keeps and hands to its host.

enum class TerminalProgramStatusState : uint8_t { idle, working, done, blocked, error };
enum class TerminalProgramStatusKind : uint8_t { permission, question, auth };

// Wire texts; conversion from text is exact and case-sensitive.
[[nodiscard]] std::string_view toString(TerminalProgramStatusState state) noexcept;
[[nodiscard]] std::string_view toString(TerminalProgramStatusKind kind) noexcept;
[[nodiscard]] std::optional<TerminalProgramStatusState> programStatusStateFromString(std::string_view text) noexcept;
[[nodiscard]] std::optional<TerminalProgramStatusKind> programStatusKindFromString(std::string_view text) noexcept;

struct TerminalProgramStatus {
    std::string id;
    TerminalProgramStatusState state = TerminalProgramStatusState::idle;
    std::optional<TerminalProgramStatusKind> kind; // blocked only
    std::optional<int64_t> progress;               // 0...100; working and blocked only
    std::optional<std::string> app;                // as reported
    std::optional<std::string> effectiveApp;       // resolved through the id hierarchy
    std::optional<std::string> title;
    std::optional<std::string> message;

    friend bool operator==(const TerminalProgramStatus&, const TerminalProgramStatus&) = default;
};

// Statuses by id, and their ids least recently updated first. Bounded: the least recently
// updated status makes room for a new id.
struct TerminalProgramStatusStore {
    static constexpr std::size_t capacity = 256;

    std::map<std::string, TerminalProgramStatus> records;
    std::vector<std::string> updateOrder;

    [[nodiscard]] bool isEmpty() const noexcept { return records.empty(); }

    // Inserts or replaces the status under its id; it moves to the end of the order.
    void update(const TerminalProgramStatus& status);
    // Removes the status with that id and every status below it ("a" takes "a/b", not "ab");
    // the empty id removes all. True when anything was removed.
    bool clear(std::string_view id);
    // Removes the working and blocked statuses. True when anything was removed.
    bool processExited();
    // All statuses, least recently updated first, each with its effectiveApp resolved.
    [[nodiscard]] std::vector<TerminalProgramStatus> orderedStatuses() const;
    [[nodiscard]] std::optional<TerminalProgramStatus> status(std::string_view id) const;

private:
    template <typename Selects>
    bool removeWhere(Selects selects);
    [[nodiscard]] std::optional<std::string> resolvedApp(const TerminalProgramStatus& status) const;
};

} // namespace vorlith
