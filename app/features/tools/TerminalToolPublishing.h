#pragma once

#include "app/features/tools/TerminalToolState.h"
#include "app/runtime/TerminalToolBackendRuntime.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/protocol/AppVersion.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

class TerminalSessionRegistry;
class TerminalWorkspace;

// runtime.json: which application process serves the tool folder, and where the daemon's
// own tool folder is when every daemon-backed tab agrees on it.
struct TerminalToolRuntime {
    Uuid appEpoch{};
    std::int32_t pid = 0;
    std::string version{AppVersion::value};
    TerminalEventCursor cursor{};
    std::optional<TerminalToolBackendRuntime> backend{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolRuntime fromJson(const Json& json, const JsonCoding& coding = {});
};

// What the tool bridge publishes, built on the main thread.
namespace TerminalToolPublishing {

// The whole state of the workspace with the given sequence number, dated now.
[[nodiscard]] TerminalToolState state(TerminalWorkspace& workspace, std::int64_t snapshotSequence);

// The backend of the registry's daemon-backed tabs: the first record when every record has
// the same root and daemon epoch, none otherwise or when no tab has one.
[[nodiscard]] std::optional<TerminalToolBackendRuntime> backendRuntime(TerminalSessionRegistry& registry);

// This process's runtime record for the registry.
[[nodiscard]] TerminalToolRuntime runtime(TerminalSessionRegistry& registry);

} // namespace TerminalToolPublishing
} // namespace corvane
