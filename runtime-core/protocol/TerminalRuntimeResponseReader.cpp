#include "runtime-core/protocol/TerminalRuntimeResponseReader.h"

namespace corvane {

namespace {
using Failure = TerminalRuntimeResponseFailure;
constexpr auto maximumLine = static_cast<std::size_t>(TerminalRuntimeLimits::maximumResponseBytes);
} // namespace

bool TerminalRuntimeResponseReader::isWellFormedErrorCode(std::string_view code)
{
    if (code.size() > 64)
        return false;
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<TerminalRuntimeResponse> TerminalRuntimeResponseReader::next(const Uuid& id, TerminalRuntimeAction action)
{
    const auto end = buffer_.find('\n');
    if (end == std::string::npos) {
        if (buffer_.size() > maximumLine)
            throw TerminalRuntimeResponseError(Failure::frameTooLarge);
        return std::nullopt;
    }
    if (end > maximumLine)
        throw TerminalRuntimeResponseError(Failure::frameTooLarge);

    std::optional<TerminalRuntimeResponse> decoded;
    try {
        decoded = TerminalRuntimeResponse::decodeLine(std::string_view(buffer_).substr(0, end));
    } catch (const JsonDecodeError&) {
        throw TerminalRuntimeResponseError(Failure::invalidResponse);
    }
    TerminalRuntimeResponse& response = *decoded;
    if (response.id != id || response.action != action)
        throw TerminalRuntimeResponseError(Failure::invalidResponse);
    buffer_.erase(0, end + 1);

    if (response.protocolVersion != TerminalRuntimeLimits::protocolVersion)
        throw TerminalRuntimeResponseError(Failure::incompatibleProtocol);
    if (!serviceEpoch_)
        serviceEpoch_ = response.serviceEpoch;
    else if (*serviceEpoch_ != response.serviceEpoch)
        throw TerminalRuntimeResponseError(Failure::serviceChanged);
    if (response.ok)
        return decoded;
    std::string code = response.error.value_or("runtime_error");
    if (!isWellFormedErrorCode(code))
        throw TerminalRuntimeResponseError(Failure::invalidResponse);
    throw TerminalRuntimeResponseError(Failure::rejected, std::move(code));
}

} // namespace corvane
