/*
 * Declares the answer sent back for a tool request and the shortcut summary it can carry. The
 * answer has a small head with usable defaults and a set of optional results, of which an action
 * fills those it needs. Both types are plain values that convert to JSON and back.
 */
#pragma once

#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolSnapshots.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/agents/TerminalAgentGrant.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/protocol/AppVersion.h"
#include "runtime-core/waits/TerminalWaitResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One recorded shortcut as listed to tools.
struct TerminalToolShortcutSummary {
    Uuid id{};
    std::string title{};
    std::int64_t eventCount = 0;
    std::int64_t durationMilliseconds = 0;
    bool hasProtectedInput = false;
    bool requiresUserAuthentication = false;
    bool allowsAutomationPlayback = false;
    bool canPlay = false;
    Date createdAt{};
    Date updatedAt{};

    // Compares all members, the two dates included, so a summary differs after a mere change of
    // `updatedAt`.
    bool operator==(const TerminalToolShortcutSummary&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolShortcutSummary fromJson(const Json& json, const JsonCoding& coding = {});
};

// The answer to one tool request: a fixed head and the results of the action.
struct TerminalToolResponse {
    static constexpr std::string_view defaultAppName = "Corvane";

    // For the list-valued results, an unset member means the action gave no such result, while an
    // empty list means it found no entries.
    std::optional<TerminalToolJsonObject> projectResult{};
    std::optional<TerminalWaitResult> waitResult{};
    std::optional<std::vector<TerminalAttentionItem>> attentionItems{};
    std::optional<TerminalAgentGrant> agentGrant{};
    std::optional<std::string> agentReportRoot{};
    std::optional<TerminalAgentSnapshot> agent{};
    std::optional<TerminalEventBatch> eventBatch{};
    std::int64_t schemaVersion = 1;
    std::string app{defaultAppName};
    std::string version{AppVersion::value};
    // `writeResponse` names the file after this id and refuses an empty one, so the default has to
    // be replaced before writing.
    std::string id{};
    // Starts as false, so an answer that nobody completed does not read as a success.
    bool ok = false;
    std::int64_t snapshotSequence = 0;
    // Stays unset when the request file could not be decoded, as the action is then unknown.
    std::optional<std::string> action{};
    std::optional<std::string> tabID{};
    std::optional<std::vector<TerminalToolShortcutSummary>> shortcuts{};
    std::optional<TerminalToolSessionTunnelSnapshot> sessionTunnel{};
    std::optional<std::vector<TerminalToolSessionTunnelSnapshot>> sessionTunnels{};
    std::optional<std::string> message{};
    std::optional<std::string> error{};

    // The head of the answer to `request`: its id and action, and the bridge's snapshot sequence.
    [[nodiscard]] static TerminalToolResponse answering(const TerminalToolRequest& request,
                                                        std::int64_t snapshotSequence, bool ok);

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Throws when a required head member is missing; the defaults above do not stand in for it.
    [[nodiscard]] static TerminalToolResponse fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
