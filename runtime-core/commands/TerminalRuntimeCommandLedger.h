#pragma once

#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/commands/TerminalBellParser.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"
#include "runtime-core/waits/TerminalWaitTargetSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// A daemon session's record of the commands its shell runs, read from the shell-integration
// markers in the raw output, with the evidence the reminder policy weighs for each: whether
// the command line is trivial and whether its visible output showed an error. Bounded: 200
// records and a 16 KiB output window. One owner, the daemon's loop thread.
class TerminalRuntimeCommandLedger {
public:
    static constexpr std::size_t maximumCommands = 200;
    static constexpr std::size_t maximumProjectedCommands = 8; // newest records in the session information
    static constexpr std::size_t maximumOutputBytes = 16384;   // visible output kept for the open command

    struct Evidence {
        bool isLowInformation = false; // fixed when the record is made
        bool hasErrorSignal = false;   // set when the record is closed
        bool operator==(const Evidence&) const = default;
    };

    TerminalRuntimeCommandLedger() = default;
    TerminalRuntimeCommandLedger(const TerminalRuntimeCommandLedger&) = delete;
    TerminalRuntimeCommandLedger& operator=(const TerminalRuntimeCommandLedger&) = delete;
    TerminalRuntimeCommandLedger(TerminalRuntimeCommandLedger&&) = default;
    TerminalRuntimeCommandLedger& operator=(TerminalRuntimeCommandLedger&&) = default;

    // Reads one chunk of output that begins at absolute offset `at`; returns the records this
    // chunk started or closed, in marker order (a superseded record before its successor).
    std::vector<TerminalRuntimeCommandInfo> accept(std::string_view bytes, std::uint64_t at, const Uuid& generation,
                                                   Date now = Date::now());
    // Reads input the user typed with echo on, written at output offset `at`. A shell whose
    // integration marks where commands end but never where they start (bash) has its records
    // made from here: the Return that submits a typed line while no record is open is noted,
    // and the next end marker makes the record, started then, and closes it with its status. A
    // start marker in between makes the record as usual instead.
    void acceptInput(std::string_view bytes, std::uint64_t at, Date now = Date::now());
    // Closes the open record, if any, and returns it.
    std::optional<TerminalRuntimeCommandInfo>
    finish(TerminalCommandLifecycleState state = TerminalCommandLifecycleState::completedUnknownStatus,
           std::optional<std::int32_t> exitCode = std::nullopt, Date now = Date::now());

    // Kept records, oldest first.
    [[nodiscard]] const std::vector<TerminalRuntimeCommandInfo>& commands() const { return commands_; }
    // One entry per kept record.
    [[nodiscard]] const std::unordered_map<Uuid, Evidence>& evidence() const { return evidence_; }
    // Each kept record as the waits see it, by id.
    [[nodiscard]] std::map<Uuid, TerminalWaitCommandSnapshot> snapshots() const;

private:
    [[nodiscard]] bool hasOpenCommand() const { return !commands_.empty() && !commands_.back().endedAt; }
    void appendOutput(std::string_view chunk, std::size_t from, std::size_t to);
    [[nodiscard]] std::string_view window() const;
    void resetWindow();
    TerminalRuntimeCommandInfo& open(const Uuid& generation, std::uint64_t offset, bool isLowInformation, Date now);

    std::vector<TerminalRuntimeCommandInfo> commands_;
    TerminalShellIntegrationParser parser_;
    std::unordered_map<Uuid, Evidence> evidence_;
    // Visible output of the open command; may grow to twice the bound before its front is
    // dropped, and only its last maximumOutputBytes count.
    std::string activeOutput_;
    TerminalBellParser activeOutputParser_;
    // Which markers the shell sends, and the line typed since the last Return (none once a
    // line-editing key leaves it unknown).
    bool sawStartMarker_ = false;
    bool sawEndMarker_ = false;
    std::optional<std::string> typedLine_ = std::string();
    struct SubmittedLine {
        std::uint64_t offset = 0;
        Date at;
        bool isLowInformation = false;
    };
    std::optional<SubmittedLine> submitted_;
};

} // namespace corvane
