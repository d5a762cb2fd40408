/*
 * Maps the client's error kinds to wire codes and those codes to localization keys. A refusal
 * stores the daemon's text as given, and code() checks it when it is read. The key is then chosen
 * from that code and not from the kind, so a refusal and a local error with the same code share
 * one key.
 */
#include "app/runtime/TerminalRuntimeConnectionError.h"

#include "runtime-core/protocol/TerminalRuntimeResponseReader.h"

#include <array>
#include <utility>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

// Codes of the plain cases, in declaration order after `rejected`.
constexpr std::array<std::pair<Kind, std::string_view>, 10> codes{{
    {Kind::rejected, "rejected"},
    {Kind::unavailable, "unavailable"},
    {Kind::timedOut, "timed_out"},
    {Kind::cancelled, "cancelled"},
    {Kind::invalidCapability, "invalid_capability"},
    {Kind::invalidResponse, "invalid_response"},
    {Kind::incompatibleProtocol, "incompatible_protocol"},
    {Kind::serviceChanged, "service_changed"},
    {Kind::sessionMissing, "session_missing"},
    {Kind::frameTooLarge, "frame_too_large"},
}};

} // namespace

std::string_view toString(Kind kind)
{
    for (const auto& [k, code] : codes)
        if (k == kind)
            return code;
    return "rejected";
}

TerminalRuntimeConnectionError TerminalRuntimeConnectionError::rejected(std::string code)
{
    TerminalRuntimeConnectionError error(Kind::rejected);
    error.carried_ = std::move(code);
    return error;
}

std::string TerminalRuntimeConnectionError::code() const
{
    if (kind_ != Kind::rejected)
        return std::string(toString(kind_));
    return TerminalRuntimeResponseReader::isWellFormedErrorCode(carried_) && !carried_.empty() ? carried_ : "rejected";
}

bool TerminalRuntimeConnectionError::needsCodeArgument() const { return localizationKey() == "runtime.error.rejected"; }

std::string TerminalRuntimeConnectionError::localizationKey() const
{
    // When well formed, a carried "timed_out" gives "runtime.error.timed_out"; a carried
    // "resource_limit", which is not in the table, gives "runtime.error.rejected" and needs the
    // code as its argument.
    const std::string c = code();
    if (c == "session_missing")
        return "runtime.issue.sessionEnded";
    if (c == "control_changed" || c == "control_owned")
        return "runtime.error." + c;
    for (const auto& [kind, text] : codes)
        if (kind != Kind::rejected && text == c)
            return "runtime.error." + c;
    return "runtime.error.rejected";
}

// data() is zero-terminated here because toString returns views of whole string literals.
const char* TerminalRuntimeConnectionError::what() const noexcept { return toString(kind_).data(); }

} // namespace corvane
