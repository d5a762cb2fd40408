#pragma once

#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <cstdint>
#include <string>

namespace corvane {

// What a runtime-backed tab must show the user. The raw value is the case name.
enum class TerminalRuntimePresentationIssue {
    connecting,
    disconnected,
    sessionEnded,
    sessionReopened,
    outputGap,
    inputRejected,
    inputTooLarge,
};

template <>
struct EnumTable<TerminalRuntimePresentationIssue> {
    using I = TerminalRuntimePresentationIssue;
    static constexpr std::array<std::pair<I, std::string_view>, 7> entries{{
        {I::connecting, "connecting"},
        {I::disconnected, "disconnected"},
        {I::sessionEnded, "sessionEnded"},
        {I::sessionReopened, "sessionReopened"},
        {I::outputGap, "outputGap"},
        {I::inputRejected, "inputRejected"},
        {I::inputTooLarge, "inputTooLarge"},
    }};
};

namespace TerminalRuntimePresentationIssues {

// The issue for input the queue refused: disconnected, too large, or rejected.
[[nodiscard]] TerminalRuntimePresentationIssue forRejectedInput(bool connected, std::int64_t byteCount);
// "runtime.issue." and the raw value.
[[nodiscard]] std::string localizationKey(TerminalRuntimePresentationIssue issue);

} // namespace TerminalRuntimePresentationIssues

// The daemon's answer to an input inspection, which the input is approved and sent against.
struct TerminalRuntimeInputPreparation {
    TerminalRuntimeSessionInfo session;
    bool echoEnabled = false;
    std::int32_t foregroundPID = 0; // at least 1
};

} // namespace corvane
