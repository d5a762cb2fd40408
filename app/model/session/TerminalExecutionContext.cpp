#include "app/model/session/TerminalExecutionContext.h"

namespace corvane {

Json TerminalExecutionContext::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "targetKind", targetKind, coding);
    put(j, "targetID", targetID, coding);
    put(j, "targetName", targetName, coding);
    put(j, "targetFingerprint", targetFingerprint, coding);
    put(j, "workingDirectory", workingDirectory, coding);
    put(j, "user", user, coding);
    put(j, "uid", uid, coding);
    put(j, "host", host, coding);
    put(j, "port", port, coding);
    put(j, "shell", shell, coding);
    put(j, "confidence", confidence, coding);
    put(j, "capturedAt", capturedAt, coding);
    return j;
}

TerminalExecutionContext TerminalExecutionContext::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.targetKind = required<TerminalExecutionTargetKind>(j, "targetKind", coding),
            .targetID = optional<Uuid>(j, "targetID", coding),
            .targetName = required<std::string>(j, "targetName", coding),
            .targetFingerprint = required<std::string>(j, "targetFingerprint", coding),
            .workingDirectory = optional<std::string>(j, "workingDirectory", coding),
            .user = optional<std::string>(j, "user", coding),
            .uid = optional<std::int64_t>(j, "uid", coding),
            .host = optional<std::string>(j, "host", coding),
            .port = optional<std::int64_t>(j, "port", coding),
            .shell = optional<std::string>(j, "shell", coding),
            .confidence = required<TerminalExecutionContextConfidence>(j, "confidence", coding),
            .capturedAt = required<Date>(j, "capturedAt", coding)};
}

} // namespace corvane
