#pragma once

#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"
#include "runtime-core/protocol/TerminalRuntimeInputSource.h"
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One message from a client to the daemon: three common members and the few optional
// ones its action uses.
struct TerminalRuntimeRequest {
    explicit TerminalRuntimeRequest(TerminalRuntimeAction action) : action(action) {}
    // For decoding: the id comes from the line, so no random one is drawn first.
    TerminalRuntimeRequest(TerminalRuntimeAction action, const Uuid& id) : id(id), action(action) {}

    std::int64_t protocolVersion = TerminalRuntimeLimits::protocolVersion;
    Uuid id = Uuid::random();
    TerminalRuntimeAction action{};
    std::optional<std::string> capability{};
    std::optional<Uuid> sessionID{};
    std::optional<Uuid> generation{};
    std::optional<Uuid> controlEpoch{};
    std::optional<TerminalRuntimeLaunch> launch{};
    std::optional<TerminalRuntimeOutputCursor> after{};
    std::optional<std::string> data{}; // bytes; base64 on the wire
    std::optional<std::int64_t> columns{};
    std::optional<std::int64_t> rows{};
    std::optional<std::string> owner{};
    std::optional<TerminalRuntimeInputSource> source{};
    std::optional<std::uint64_t> inputSequence{};
    std::optional<bool> expectedEchoEnabled{};
    std::optional<std::int32_t> expectedForegroundPID{};
    std::optional<Uuid> attentionID{};
    std::optional<std::int64_t> attentionVersion{};
    std::optional<TerminalReminderPolicy> reminderPolicy{};
    std::optional<TerminalEventCursor> eventAfter{};
    std::optional<std::int64_t> eventLimit{};
    std::optional<TerminalAgentKind> agentKind{};
    std::optional<TerminalAgentReport> agentReport{};
    std::optional<Uuid> commandID{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeRequest fromJson(const Json& json, const JsonCoding& coding = {});

    // The frame a client sends: compact JSON and one line feed. Throws JsonEncodeError.
    [[nodiscard]] std::string encodedFrame() const;
    // Decodes one received line (line feed removed). Lines longer than a frame, nested too
    // deep, malformed or not a request throw JsonDecodeError; nothing is built from them.
    [[nodiscard]] static TerminalRuntimeRequest decodeLine(std::string_view line);
};

} // namespace corvane
