#include "app/runtime/TerminalRuntimePresentationIssue.h"

#include "runtime-core/protocol/TerminalRuntimeLimits.h"

namespace corvane::TerminalRuntimePresentationIssues {

TerminalRuntimePresentationIssue forRejectedInput(bool connected, std::int64_t byteCount)
{
    if (!connected)
        return TerminalRuntimePresentationIssue::disconnected;
    if (byteCount > TerminalRuntimeLimits::maximumOutputBytes)
        return TerminalRuntimePresentationIssue::inputTooLarge;
    return TerminalRuntimePresentationIssue::inputRejected;
}

std::string localizationKey(TerminalRuntimePresentationIssue issue)
{
    return "runtime.issue." + std::string(toString(issue));
}

} // namespace corvane::TerminalRuntimePresentationIssues
