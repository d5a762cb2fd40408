#pragma once

#include "app/runtime/TerminalRuntimeConnectionError.h"
#include "runtime-core/protocol/TerminalRuntimeRequest.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"
#include "runtime-core/protocol/TerminalRuntimeResponseReader.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane {

// One socket connection to the daemon. Opening checks the root and the capability file,
// connects, checks the peer's user and says hello; then it carries one request at a time.
// One thread uses it at a time; cancel and close may come from any thread.
// Every failure is a TerminalRuntimeConnectionError.
class TerminalRuntimeConnection final {
public:
    static constexpr std::size_t capabilityBytes = 72;
    static constexpr double maximumReceiveTimeout = 60;

    explicit TerminalRuntimeConnection(const std::string& root);
    ~TerminalRuntimeConnection();
    TerminalRuntimeConnection(const TerminalRuntimeConnection&) = delete;
    TerminalRuntimeConnection& operator=(const TerminalRuntimeConnection&) = delete;

    // Sends the request (capability filled in, except for hello) and returns its reply.
    TerminalRuntimeResponse send(TerminalRuntimeRequest request);
    // The daemon's answer, or its refusal.
    using Answer = std::variant<TerminalRuntimeResponse, TerminalRuntimeConnectionError>;
    // As send, but the daemon's refusal is handed back and the connection stays open; a
    // failure of the transport throws and closes the connection as send does.
    Answer sendRefusable(TerminalRuntimeRequest request);
    // The next frame, which must answer (id, action); waits at most min(timeout, 60) seconds.
    TerminalRuntimeResponse receive(const Uuid& id, TerminalRuntimeAction action, double timeout = 5);

    // Ends every current and later wait with `cancelled`.
    void cancel();
    void close();

    [[nodiscard]] std::optional<Uuid> epoch() const { return reader_.serviceEpoch(); }

    // The 72 characters of "ui-capability" in `root`; throws invalidCapability.
    [[nodiscard]] static std::string readCapability(const std::string& root);
    // lstat: an existing directory of this user without group or other bits.
    [[nodiscard]] static bool isPrivateDirectory(const std::string& path);

private:
    int waitReady(short events, double deadline);
    TerminalRuntimeResponse roundTrip(const Uuid& id, TerminalRuntimeAction action, double deadline);
    void writeAll(const std::string& frame, double deadline);
    [[nodiscard]] std::string frameOf(TerminalRuntimeRequest& request);
    [[nodiscard]] bool cancelled();

    std::mutex stateLock_;
    int descriptor_ = -1;
    bool wasCancelled_ = false;
    std::string capability_;
    TerminalRuntimeResponseReader reader_; // `incoming` and the pinned epoch
};

} // namespace corvane
