/*
 * Holds the document that outside tools read: one state for the application, with a tab snapshot
 * for each terminal tab inside it. The tab snapshots are built from live sessions by
 * TerminalToolTabSnapshots, and both types turn themselves into JSON and back. Optional members
 * mark the keys a document may lack, so a reader can tell an absent value from an empty or zero
 * one.
 */
#pragma once

#include "app/features/tools/TerminalToolCommandBlockSnapshot.h"
#include "app/features/tools/TerminalToolDiagnosticsSnapshots.h"
#include "app/features/tools/TerminalToolSnapshots.h"
#include "app/model/layout/TerminalProjectLayout.h"
#include "app/model/session/TerminalSessionServices.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/protocol/AppVersion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One terminal tab as the state file describes it.
struct TerminalToolTabSnapshot {
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<TerminalToolRuntimeSnapshot> runtime{};
    // Present with true or false in a snapshot built from a live session; absent only when the
    // source left it out.
    std::optional<bool> aiControlled{};
    // Set only while a lease is held, so it goes with a true aiControlled.
    std::optional<Date> aiLeaseExpiresAt{};
    std::optional<bool> aiRequiresTakeover{};
    Uuid id{};
    // Counts from 1 in the snapshots of a workspace, so the 0 here marks a tab that was not yet
    // placed.
    std::int64_t index = 0;
    std::string title{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> currentDirectory{};
    std::optional<std::string> shellName{};
    std::optional<TerminalToolSessionTunnelSnapshot> sessionTunnelStatus{};
    bool isSelected = false;
    std::string state{};
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::string screen{};
    std::string history{};
    // Starts from none() because this member is not optional: a tab without diagnostics still
    // writes a value.
    TerminalToolCommandDiagnosticsSnapshot commandDiagnostics = TerminalToolCommandDiagnosticsSnapshot::none();
    std::vector<TerminalToolCommandBlockSnapshot> commandBlocks{};
    Date updatedAt{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolTabSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

// The application's published picture of itself: state.json.
struct TerminalToolState {
    // The size is spelled out: a fifth name without a larger size fails to compile, while a larger
    // size without a name adds an empty one.
    static constexpr std::array<std::string_view, 4> capabilityNames{"agent-state-v1", "session-events-v1",
                                                                     "attention-v1", "wait-v1"};

    std::optional<TerminalProjectLayout> projectLayout{};
    std::optional<std::vector<TerminalAttentionItem>> attentionItems{};
    // Not filled from capabilityNames by itself; whoever builds the state has to copy the names
    // in.
    std::optional<std::vector<std::string>> capabilities{};
    std::optional<TerminalEventCursor> eventCursor{};
    std::optional<std::vector<TerminalRegisteredSessionSnapshot>> sessions{};
    std::int64_t schemaVersion = 1;
    std::string app{"Corvane"};
    std::string version{AppVersion::value};
    std::int64_t snapshotSequence = 0;
    Date updatedAt{};
    std::optional<Uuid> selectedTabID{};
    std::vector<SessionTunnelPreset> sessionTunnelPresets{};
    std::vector<TerminalToolTabSnapshot> tabs{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolState fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
