#pragma once

#include "runtime-core/agents/TerminalAgentActivity.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/waits/TerminalWaitCondition.h"

#include <cstdint>
#include <optional>

namespace corvane {

// One wait request. Decoding checks forms only; the coordinator checks the rest.
struct TerminalWaitSpec {
    static constexpr double defaultTimeoutSeconds = 30;

    TerminalWaitSpec(TerminalWaitCondition condition, TerminalEventCursor after) : condition(condition), after(after) {}

    TerminalWaitCondition condition;
    TerminalEventCursor after;
    std::optional<Uuid> tabID{};
    std::optional<Uuid> commandID{};
    std::optional<Uuid> instanceID{};
    std::optional<Uuid> runID{};
    std::optional<TerminalAgentActivity> activity{};
    std::optional<std::int64_t> revision{};
    double timeoutSeconds = defaultTimeoutSeconds;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // A missing or null "timeoutSeconds" reads as 30.
    [[nodiscard]] static TerminalWaitSpec fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
