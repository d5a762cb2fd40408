/*
 * Turns buffered bytes into checked answers, one line per call. next() finds a line feed, decodes
 * the line before it, matches it to the awaited request and drops it from the buffer; only then
 * does it compare protocol version and service epoch and turn a refusal into an error. buffer_,
 * scanned_ and serviceEpoch_ carry over between calls, so append() may deliver a frame in pieces.
 */
#include "runtime-core/protocol/TerminalRuntimeResponseReader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane {

namespace {
using Failure = TerminalRuntimeResponseFailure;
constexpr auto maximumLine = static_cast<std::size_t>(TerminalRuntimeLimits::maximumResponseBytes);
} // namespace

bool TerminalRuntimeResponseReader::isWellFormedErrorCode(std::string_view code)
{
    if (code.size() > 64)
        return false;
    // Letters, marks and digits of any script (general categories L, M, N) and "_".
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(code.data());
    const auto length = static_cast<std::int32_t>(code.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past a whole character, and ill-formed UTF-8 gives a negative c.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
        if (c != '_' && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0)
            return false;
    }
    return true;
}

std::optional<TerminalRuntimeResponse> TerminalRuntimeResponseReader::next(const Uuid& id, TerminalRuntimeAction action)
{
    // A frame arrives in many reads: each looks for the line feed only in what is new.
    const auto end = buffer_.find('\n', scanned_);
    if (end == std::string::npos) {
        scanned_ = buffer_.size();
        // The line feed is not counted: exactly maximumLine bytes may be a full line still waiting
        // for it, one more cannot.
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
    // Thrown before the erase, so an unmatched line stays buffered and another call meets it
    // again.
    if (response.id != id || response.action != action)
        throw TerminalRuntimeResponseError(Failure::invalidResponse);
    buffer_.erase(0, end + 1);
    // The bytes left over may already hold another line feed, which a search from the old position
    // could miss.
    scanned_ = 0;

    if (response.protocolVersion != TerminalRuntimeLimits::protocolVersion)
        throw TerminalRuntimeResponseError(Failure::incompatibleProtocol);
    // The first answer of the right version fixes the epoch, even when it is a refusal.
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
