#pragma once

#include "app/model/session/TerminalFileTransferStatus.h"
#include "common/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

// Waits, in a tab's output, for the answer to a typed check command: its ready marker (the
// remote ZModem tool starts right after it) or its missing marker. Main thread only.
class PendingZModemProbe {
public:
    // The ready marker arrived; every byte after it is already the remote tool's.
    struct Ready {
        std::string initialRemoteBytes;
        bool operator==(const Ready&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    using Result = std::variant<Ready, Missing>;
    using StartLocalTransfer = std::function<void(std::string initialRemoteBytes)>;

    static constexpr std::size_t maxProbeBufferSize = 16384;

    PendingZModemProbe(TerminalFileTransferKind kind, std::string_view readyMarker, std::string_view missingMarker,
                       StartLocalTransfer startLocalTransfer);

    // None while neither marker has arrived in the last 16384 bytes. The missing marker is
    // looked for first, so a buffer holding both answers missing.
    [[nodiscard]] std::optional<Result> consume(std::string_view bytes);

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] TerminalFileTransferKind kind() const { return kind_; }
    [[nodiscard]] const StartLocalTransfer& startLocalTransfer() const { return startLocalTransfer_; }

private:
    Uuid id_ = Uuid::random();
    TerminalFileTransferKind kind_;
    StartLocalTransfer startLocalTransfer_;
    std::string readyMarker_;
    std::string missingMarker_;
    std::string buffer_;
};

} // namespace corvane
