/*
 * Gathers the protocol's version, feature names, size limits and time limits as compile-time
 * constants. Request decoding and launch checking both derive their bounds from the frame size
 * here, so changing it moves both.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::TerminalRuntimeLimits {

// Durations are seconds on the monotonic clock unless a wall-clock date is named.
inline constexpr std::int64_t protocolVersion = 3;
inline constexpr std::int64_t defaultColumns = 80;
inline constexpr std::int64_t defaultRows = 24;

// A new feature name is listed in answers only once it is also in the array below, whose size must
// grow with it.
inline constexpr std::string_view restartExitedFeature = "restart_exited_v1";
inline constexpr std::string_view agentToolsFeature = "agent_tools_v1";
inline constexpr std::string_view eventWaitFeature = "event_wait_v1";
inline constexpr std::string_view commandLifecycleFeature = "command_lifecycle_v1";
inline constexpr std::string_view terminalAttentionFeature = "terminal_attention_v1";
// Every dispatcher answer lists these, in this order.
inline constexpr std::array<std::string_view, 5> features{restartExitedFeature, agentToolsFeature, eventWaitFeature,
                                                          commandLifecycleFeature, terminalAttentionFeature};

// 128 KiB, including the newline that ends a request.
inline constexpr std::int64_t maximumFrameBytes = 131072;
inline constexpr std::int64_t maximumResponseBytes = 1048576;
inline constexpr std::int64_t maximumOutputBytes = 65536;
inline constexpr std::int64_t maximumSessions = 64;
inline constexpr std::int64_t maximumClients = 32;
// 2 MiB, room for two responses of the maximum size.
inline constexpr std::int64_t maximumClientQueueBytes = 2097152;

inline constexpr double requestDeadline = 5;
inline constexpr double leaseSeconds = 120;
// Half the write deadline below, so two heartbeats fall due within one such period.
inline constexpr double subscriptionHeartbeat = 15;
inline constexpr double subscriptionWriteDeadline = 30;
inline constexpr double defaultConsumerAcknowledgementDeadline = 30;
// An alias, so that changing the default changes this deadline too.
inline constexpr double consumerAcknowledgementDeadline = defaultConsumerAcknowledgementDeadline;

} // namespace corvane::TerminalRuntimeLimits
