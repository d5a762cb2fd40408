#pragma once

#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/session/TerminalExecutionContext.h"
#include "common/Date.h"

#include <optional>
#include <string>

namespace corvane::learnedtest {

inline TerminalExecutionContext
localContext(std::optional<std::string> directory = std::string("/srv/app"),
             TerminalExecutionContextConfidence confidence = TerminalExecutionContextConfidence::observed)
{
    TerminalExecutionContext c;
    c.targetKind = TerminalExecutionTargetKind::local;
    c.targetFingerprint = "local";
    c.workingDirectory = std::move(directory);
    c.user = "alice";
    c.shell = "/bin/zsh";
    c.confidence = confidence;
    c.capturedAt = Date::fromUnixSeconds(1'700'000'000);
    return c;
}

// A finished block that ran through shell integration (high boundary confidence).
inline TerminalCommandBlock finishedBlock(std::string command, std::optional<std::int32_t> exitCode = 0)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = std::move(command);
    b.startedAt = Date::fromUnixSeconds(1'700'000'000);
    b.endedAt = Date::fromUnixSeconds(1'700'000'001);
    b.exitCode = exitCode;
    b.commandStartSource = TerminalCommandStartSource::shellIntegration;
    b.completionSource = TerminalCommandCompletionSource::shellIntegration;
    return b;
}

} // namespace corvane::learnedtest
