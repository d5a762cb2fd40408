#pragma once

#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Why the daemon closed a client connection.
namespace TerminalRuntimeDisconnectReason {
inline constexpr std::string_view peerClosed = "peer_closed";
inline constexpr std::string_view idleDeadline = "idle_deadline";
inline constexpr std::string_view writeDeadline = "write_deadline";
inline constexpr std::string_view pollError = "poll_error";
inline constexpr std::string_view readFailed = "read_failed";
inline constexpr std::string_view writeFailed = "write_failed";
inline constexpr std::string_view requestTooLarge = "request_too_large";
inline constexpr std::string_view invalidFrame = "invalid_frame";
inline constexpr std::string_view encodeFailed = "encode_failed";
inline constexpr std::string_view outputBackpressure = "output_backpressure";
inline constexpr std::string_view subscriptionFailed = "subscription_failed";
} // namespace TerminalRuntimeDisconnectReason

// Why and in what state one client connection was closed abnormally.
struct TerminalRuntimeDisconnectDiagnostic {
    std::string reason{};
    std::optional<TerminalRuntimeAction> lastAction{};
    bool subscribed = false;
    std::int64_t queuedBytes = 0;
    double idleSeconds = 0;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeDisconnectDiagnostic fromJson(const Json& json, const JsonCoding& coding = {});
};

// The daemon's memory of the most recent 32 abnormal disconnects, oldest first.
class TerminalRuntimeDisconnectHistory {
public:
    static constexpr std::size_t maximumRecords = 32;

    // Records a closing; plain ends of conversation ("peer_closed", "idle_deadline") leave no
    // record, and a negative idle time counts as 0.
    void record(TerminalRuntimeDisconnectDiagnostic diagnostic);
    [[nodiscard]] const std::deque<TerminalRuntimeDisconnectDiagnostic>& records() const { return records_; }

private:
    std::deque<TerminalRuntimeDisconnectDiagnostic> records_{};
};

} // namespace corvane
