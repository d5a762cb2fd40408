#pragma once

#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/agents/TerminalAgentGrant.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/AppVersion.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"
#include "runtime-core/protocol/TerminalRuntimeDisconnectDiagnostic.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One frame the daemon writes: the answer to a request, or a subscription update.
struct TerminalRuntimeResponse {
    TerminalRuntimeResponse(Uuid serviceEpoch, Uuid id, TerminalRuntimeAction action)
        : serviceEpoch(serviceEpoch), id(id), action(action)
    {}

    std::int64_t protocolVersion = TerminalRuntimeLimits::protocolVersion;
    std::string version{AppVersion::value};
    Uuid serviceEpoch{};
    Uuid id{};
    TerminalRuntimeAction action{};
    bool ok = true;
    std::optional<std::string> error{};
    std::optional<TerminalRuntimeSessionInfo> session{};
    std::optional<std::vector<TerminalRuntimeSessionInfo>> sessions{};
    std::optional<std::string> data{}; // bytes; base64 on the wire
    std::optional<TerminalRuntimeOutputCursor> cursor{};
    std::optional<std::uint64_t> latestOffset{};
    std::optional<bool> hasGap{};
    std::optional<bool> echoEnabled{};
    std::optional<std::int32_t> foregroundPID{};
    std::optional<std::vector<TerminalAttentionItem>> attention{};
    std::optional<TerminalEventBatch> events{};
    std::optional<TerminalEventCursor> eventHead{};
    std::optional<std::vector<TerminalRuntimeDisconnectDiagnostic>> disconnects{};
    std::optional<std::vector<std::string>> features{};
    std::optional<TerminalAgentGrant> agentGrant{};
    std::optional<std::int64_t> pendingWaits{};

    // The five feature names, in order, as every dispatcher answer carries them.
    [[nodiscard]] static std::vector<std::string> allFeatures();

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeResponse fromJson(const Json& json, const JsonCoding& coding = {});

    // One line of compact JSON and a line feed. JSON longer than maximumResponseBytes is
    // replaced by the "response_too_large" answer with only the identifying members.
    // Throws JsonEncodeError when the response (or its replacement) cannot be written.
    [[nodiscard]] std::string encodedTransportFrame() const;
    // The same frame appended to `out`; on failure `out` is left as it was.
    void appendTransportFrame(std::string& out) const;
    // Decodes one received line (line feed removed); throws JsonDecodeError.
    [[nodiscard]] static TerminalRuntimeResponse decodeLine(std::string_view line);

private:
    [[nodiscard]] Json toJson(const JsonCoding& coding, bool includeData) const;
};

} // namespace corvane
