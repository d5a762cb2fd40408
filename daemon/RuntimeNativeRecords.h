/*
 * Holds the plain records of one exchange through the native-tools folder, with no behaviour
 * beyond JSON conversion. The request is parsed in by a static factory; the response is filled in
 * member by member and converted out. Optional members mark what an exchange does not carry, so an
 * unset one differs from one holding zero, false or an empty list.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentGrant.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/waits/TerminalWaitResult.h"
#include "runtime-core/waits/TerminalWaitSpec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One request file of the native-tools folder.
struct RuntimeNativeRequest {
    std::string id;
    // Parsing takes this as free text, so an unknown action has to be handled where the request is
    // performed.
    std::string action;
    std::optional<std::string> tab;
    std::optional<std::string> nativeAgentToken;
    std::optional<TerminalAgentKind> agentKind;
    std::optional<TerminalAgentReport> agentReport;
    std::optional<TerminalEventCursor> eventCursor;
    std::optional<std::int64_t> eventLimit;
    std::optional<TerminalWaitSpec> waitSpec;
    std::optional<std::string> controlID;
    std::optional<std::string> waitID;
    std::optional<bool> noResponse;

    [[nodiscard]] static RuntimeNativeRequest fromJson(const Json& json, const JsonCoding& coding = {});
};

// One response file of the native-tools folder.
struct RuntimeNativeResponse {
    std::string id;
    std::string action;
    // Has no default, unlike the two fields below, so it stays empty until filled in.
    std::string version;
    std::int64_t schemaVersion = 1;
    std::string appName = "Corvane";
    std::uint64_t snapshotSequence = 0;
    // Starts as success, and setting the error text does not change it, so a failure has to set
    // both.
    bool ok = true;
    std::optional<TerminalAgentGrant> agentGrant;
    std::optional<TerminalAgentSnapshot> agent;
    std::optional<std::string> error;
    std::optional<TerminalEventBatch> eventBatch;
    std::optional<TerminalWaitResult> waitResult;
    std::optional<std::vector<TerminalAttentionItem>> attention;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
};

// Compact JSON with every "/" written as "\/"; outside strings compact JSON has none.
[[nodiscard]] std::string encodeNativeFile(const Json& json);

} // namespace corvane
