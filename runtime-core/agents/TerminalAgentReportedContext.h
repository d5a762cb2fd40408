#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <optional>
#include <string>

namespace corvane {

// Identifiers a reporting agent attaches to a report; stored and passed on, never interpreted.
struct TerminalAgentReportedContext {
    Uuid sessionID{};
    std::optional<std::string> taskID{};
    std::optional<std::string> gateID{};

    // Present identifiers must be 1 to 128 bytes of letters, marks, digits and "-_:./".
    [[nodiscard]] bool isValid() const;

    bool operator==(const TerminalAgentReportedContext&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAgentReportedContext fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
