#pragma once

#include "app/model/session/TerminalCommandBlock.h"
#include "common/Date.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The output summary of a block as the tool files write it: enumerations as wire texts.
struct TerminalToolOutputSummarySnapshot {
    std::vector<std::string> insightKinds{};
    std::optional<std::string> errorLine{};
    std::optional<std::string> warningLine{};
    std::optional<std::string> url{};
    std::optional<std::string> filePath{};
    std::optional<std::string> commitHash{};
    std::optional<std::string> stackTraceLine{};

    bool operator==(const TerminalToolOutputSummarySnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolOutputSummarySnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

// One command block, flat and text-only, with its derived lifecycle, boundary and risk.
struct TerminalToolCommandBlockSnapshot {
    Uuid id{};
    std::string command{};
    std::optional<std::string> workingDirectory{};
    Date startedAt{};
    std::optional<Date> endedAt{};
    std::optional<std::int32_t> exitCode{};
    std::string commandLifecycleState{};
    std::string commandRiskLevel{};
    std::vector<std::string> commandRiskReasons{};
    std::optional<std::string> commandStartSource{};
    std::optional<std::string> completionSource{};
    std::string commandBoundaryConfidence{};
    std::vector<std::string> commandBoundaryReasons{};
    std::optional<std::int64_t> durationMilliseconds{};
    std::string outputTail{};
    std::int64_t outputCharacterCount = 0;
    std::optional<TerminalToolOutputSummarySnapshot> outputSummary{};
    bool isInteractive = false;

    [[nodiscard]] static TerminalToolCommandBlockSnapshot make(const TerminalCommandBlock& block);

    bool operator==(const TerminalToolCommandBlockSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolCommandBlockSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
