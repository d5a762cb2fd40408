#pragma once

#include "app/model/layout/TerminalProjectLayout.h"
#include "app/model/profiles/TerminalProfile.h"
#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/session/TerminalHiddenOutput.h"
#include "app/model/session/TerminalOutputGrid.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/runtime/TerminalProjectLayoutError.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class TerminalWorkspaceSnapshotError { emptyWorkspace, missingSnapshot, unsupportedTab };

template <>
struct EnumTable<TerminalWorkspaceSnapshotError> {
    using E = TerminalWorkspaceSnapshotError;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::emptyWorkspace, "emptyWorkspace"},
        {E::missingSnapshot, "missingSnapshot"},
        {E::unsupportedTab, "unsupportedTab"},
    }};
};

// "workspace.error.empty", "workspace.error.missing", "workspace.error.unsupported_tab".
[[nodiscard]] std::string_view localizationKey(TerminalWorkspaceSnapshotError error);
[[nodiscard]] std::string localizedDescription(TerminalWorkspaceSnapshotError error);

enum class TerminalWorkspaceSnapshotTabKind { local, ssh };

template <>
struct EnumTable<TerminalWorkspaceSnapshotTabKind> {
    using E = TerminalWorkspaceSnapshotTabKind;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::local, "local"},
        {E::ssh, "ssh"},
    }};
};

// The saved contents of one main window: its tabs, the selected one and the project layout.
// Also the payload of the window's runtime recovery record, whose tabs carry the runtime members.
struct TerminalWorkspaceSnapshot {
    struct Tab {
        using Kind = TerminalWorkspaceSnapshotTabKind;

        Kind kind = Kind::local;
        std::optional<std::string> localDirectory{};
        std::optional<SSHConnectionProfile> sshProfile{};
        std::optional<TerminalProfile> localProfile{};
        std::optional<Uuid> terminalID{};
        std::optional<Uuid> runtimeGeneration{};
        std::optional<bool> runtimeRequiresExisting{};
        std::optional<Uuid> runtimePendingCreationEpoch{};
        std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor{};
        std::optional<bool> runtimeAttachOnly{};
        // Recovery records only: the stretches of output a replay leaves out.
        std::optional<std::vector<TerminalHiddenOutputSpan>> runtimeHiddenOutput{};
        // Recovery records only: the grids the output was written for, from their offsets on.
        std::optional<std::vector<TerminalOutputGrid>> runtimeOutputGrids{};
        // Recovery records only: where an ended process's output gave way to its successor's.
        std::optional<std::vector<TerminalRuntimeOutputCursor>> runtimeRestarts{};
        // Recovery records only: the tab's command blocks, oldest first, so that a tab that
        // reattaches to its shell keeps its record of what ran (tails shortened, see
        // `recoveryCommandBlocks`).
        std::optional<std::vector<TerminalCommandBlock>> commandBlocks{};

        // The profile is stored normalized; every other member absent.
        [[nodiscard]] static Tab local(std::optional<std::string> directory,
                                       const std::optional<TerminalProfile>& profile);
        [[nodiscard]] static Tab ssh(const SSHConnectionProfile& profile);
        // The newest of `blocks` that fit `budgetBytes` of JSON, each output tail cut to its
        // last `recoveryTailCharacters` characters.
        static constexpr std::size_t recoveryTailCharacters = 2000;
        [[nodiscard]] static std::vector<TerminalCommandBlock>
        recoveryCommandBlocks(const std::vector<TerminalCommandBlock>& blocks, std::size_t budgetBytes,
                              const JsonCoding& coding);
        // How `commandBlocks` is written under the tab's `coding`: ISO-8601 dates keep the
        // fraction of their second, so a block read back has its times and its duration.
        [[nodiscard]] static JsonCoding commandBlockCoding(const JsonCoding& coding);

        bool operator==(const Tab&) const = default;
        [[nodiscard]] Json toJson(const JsonCoding& coding = fileCoding()) const;
        [[nodiscard]] static Tab fromJson(const Json& json, const JsonCoding& coding = fileCoding());
    };

    std::int64_t schemaVersion = 1;
    std::string appVersion{};
    Date savedAt{};
    std::int64_t selectedIndex = 0;
    std::vector<Tab> tabs{};
    std::optional<TerminalProjectLayout> projectLayout{};

    // The stored schema version is 2 when a layout is given, else the given one.
    [[nodiscard]] static TerminalWorkspaceSnapshot make(std::int64_t schemaVersion, std::string appVersion,
                                                        Date savedAt, std::int64_t selectedIndex, std::vector<Tab> tabs,
                                                        std::optional<TerminalProjectLayout> projectLayout);

    // What layout reconciliation reads of it.
    [[nodiscard]] TerminalLayoutSnapshot layoutSnapshot() const;

    // ISO-8601 dates, as in the application's files.
    [[nodiscard]] static JsonCoding fileCoding() { return {.dates = JsonDateForm::iso8601}; }

    bool operator==(const TerminalWorkspaceSnapshot&) const = default;
    // Throws JsonEncodeError for a value JSON cannot hold.
    [[nodiscard]] Json toJson(const JsonCoding& coding = fileCoding()) const;
    // Throws JsonDecodeError: a missing required member, a wrong type, an unknown kind, or a
    // "savedAt" with fractional seconds.
    [[nodiscard]] static TerminalWorkspaceSnapshot fromJson(const Json& json, const JsonCoding& coding = fileCoding());
    // The file form: pretty-printed, keys sorted at every level.
    [[nodiscard]] std::string encoded() const;
    [[nodiscard]] static TerminalWorkspaceSnapshot decode(std::string_view text);
};

// Layout reconciliation over a snapshot in its JSON form, for validating recovery records:
// throws Failure<TerminalProjectLayoutError> when the snapshot's layout does not fit its tabs.
void workspaceLayoutReconciliation(const std::vector<Uuid>& terminalIDs, const std::string& defaultProjectName,
                                   const Json& snapshot);

// The one last-workspace file, "Workspaces/last-workspace.json" in the application-support
// folder. The snapshot holds profile environments, start-up commands and SSH options, so the
// folder is private (0700) and the file 0600, written through a temporary file and a rename.
class TerminalWorkspaceSnapshotStore {
public:
    static constexpr std::size_t maximumFileBytes = 16 * 1024 * 1024;

    // Creates the application-support folder when missing; throws std::system_error.
    [[nodiscard]] static std::string fileURL();
    // Throws std::system_error or JsonEncodeError; the previous file stays whole on failure.
    static void save(const TerminalWorkspaceSnapshot& snapshot);
    // Throws Failure<TerminalWorkspaceSnapshotError> (missingSnapshot), std::system_error or JsonDecodeError.
    [[nodiscard]] static TerminalWorkspaceSnapshot load();
};

} // namespace corvane
