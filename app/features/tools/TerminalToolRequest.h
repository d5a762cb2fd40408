#pragma once

#include "app/features/shortcuts/TerminalShortcutDraft.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/waits/TerminalWaitSpec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A nested request whose record belongs to another module (a preview or project request):
// any JSON object, kept as it was read.
struct TerminalToolJsonObject {
    Json value = Json::object();

    bool operator==(const TerminalToolJsonObject&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& = {}) const { return value; }
    [[nodiscard]] static TerminalToolJsonObject fromJson(const Json& json, const JsonCoding& = {});
};

// One request file of a tool client. `id` and `action` are required; every other member is
// absent unless given, and each action reads only the members it needs.
struct TerminalToolRequest {
    std::optional<TerminalToolJsonObject> previewRequest{};
    std::optional<TerminalToolJsonObject> projectRequest{};
    std::optional<std::string> nativeAgentToken{};
    std::optional<bool> noResponse{};
    std::optional<TerminalWaitSpec> waitSpec{};
    std::optional<std::string> waitID{};
    std::optional<Uuid> attentionID{};
    std::optional<std::int64_t> attentionVersion{};
    std::optional<TerminalAgentKind> agentKind{};
    std::optional<TerminalAgentReport> agentReport{};
    std::optional<TerminalEventCursor> eventCursor{};
    std::optional<std::int64_t> eventLimit{};
    std::optional<std::string> controlID{};
    std::string id{};
    std::string action{};
    std::optional<std::string> tab{};
    std::optional<std::string> text{};
    std::optional<std::string> key{};
    std::optional<std::vector<std::uint8_t>> bytes{};
    std::optional<std::string> directory{};
    std::optional<std::string> profile{};
    std::optional<std::string> shortcut{};
    std::optional<std::vector<TerminalShortcutStep>> steps{};
    std::optional<std::string> replace{};
    std::optional<bool> requiresUserAuthentication{};
    std::optional<bool> allowsAutomationPlayback{};
    std::optional<std::string> tunnelName{};
    std::optional<std::string> targetHost{};
    std::optional<std::int64_t> targetPort{};
    std::optional<std::int64_t> localPort{};
    std::optional<std::int64_t> column{};
    std::optional<std::int64_t> row{};
    std::optional<std::string> button{};
    std::optional<std::string> clientID{};
    std::optional<std::string> authToken{};
    // When the client stops waiting for the answer, and the application run it addresses
    // (the `appEpoch` of runtime.json); an acting request past the one or from another run is
    // answered as expired instead of carried out.
    std::optional<Date> deadline{};
    std::optional<Uuid> appEpoch{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Throws JsonDecodeError naming the offending key path.
    [[nodiscard]] static TerminalToolRequest fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
