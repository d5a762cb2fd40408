#pragma once

#include "runtime-core/protocol/TerminalRuntimeResponse.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// How reading the answer to a request failed, as the client's connection reports it.
enum class TerminalRuntimeResponseFailure {
    frameTooLarge,
    invalidResponse,
    incompatibleProtocol,
    serviceChanged,
    rejected
};

template <>
struct EnumTable<TerminalRuntimeResponseFailure> {
    using F = TerminalRuntimeResponseFailure;
    static constexpr std::array<std::pair<F, std::string_view>, 5> entries{{
        {F::frameTooLarge, "frameTooLarge"},
        {F::invalidResponse, "invalidResponse"},
        {F::incompatibleProtocol, "incompatibleProtocol"},
        {F::serviceChanged, "serviceChanged"},
        {F::rejected, "rejected"},
    }};
};

class TerminalRuntimeResponseError : public std::exception {
public:
    TerminalRuntimeResponseError(TerminalRuntimeResponseFailure failure, std::string code = {})
        : failure(failure), code(std::move(code))
    {}
    [[nodiscard]] const char* what() const noexcept override { return toString(failure).data(); }

    TerminalRuntimeResponseFailure failure{};
    std::string code{}; // the daemon's error code, for `rejected`
};

// The client side of one connection: buffers received bytes, splits them into lines and
// checks each answer against the request it waits for. Frames are never skipped.
class TerminalRuntimeResponseReader {
public:
    void append(std::string_view bytes) { buffer_.append(bytes); }

    // The answer to (id, action) once a whole line is buffered, nullopt while more bytes are
    // needed. Throws TerminalRuntimeResponseError; a successful answer is consumed.
    [[nodiscard]] std::optional<TerminalRuntimeResponse> next(const Uuid& id, TerminalRuntimeAction action);

    [[nodiscard]] const std::optional<Uuid>& serviceEpoch() const { return serviceEpoch_; }
    [[nodiscard]] std::size_t bufferedBytes() const { return buffer_.size(); }

    // Letters, marks and digits of any script and underscores, at most 64 bytes of UTF-8.
    [[nodiscard]] static bool isWellFormedErrorCode(std::string_view code);

private:
    std::string buffer_{};
    std::size_t scanned_ = 0; // bytes of buffer_ known to hold no line feed
    std::optional<Uuid> serviceEpoch_{};
};

} // namespace corvane
