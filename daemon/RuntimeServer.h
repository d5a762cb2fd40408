#pragma once

#include "common/Uuid.h"
#include "daemon/RuntimeClient.h"
#include "daemon/RuntimeNativeBridge.h"
#include "daemon/RuntimeSession.h"
#include "daemon/RuntimeSocket.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/protocol/TerminalRuntimeDisconnectDiagnostic.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include <deque>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// The daemon: one thread around poll serving the runtime socket, the sessions' terminals
// and the native-tools folder.
class RuntimeServer final {
public:
    // Each tab keeps a subscription connection and opens short-lived ones for requests, so the
    // protocol's 32 clients would starve tabs long before the 64-session limit. Room for a
    // subscription and a request per session, plus the protocol's own allowance.
    static constexpr std::size_t clientLimit = 2 * TerminalRuntimeLimits::maximumSessions
                                               + TerminalRuntimeLimits::maximumClients;
    static constexpr int acceptsPerPass = 8;
    static constexpr int pollTimeoutMilliseconds = 50;
    static constexpr double retiredGraceSeconds = 3.0;
    static constexpr std::size_t keptReplies = 1024;
    static constexpr std::size_t clientReadBytes = 16384;
    static constexpr int framesPerCall = 8;
    // Terminal output taken per pass over all sessions (each at most one readOutput): busy
    // sessions take turns and a pass stays short, so requests and echoes wait little.
    static constexpr std::size_t terminalBytesPerPass = 4 * RuntimeSession::maximumReadBytes;
    // A session typed into this recently is read before the others take their turns: its
    // echo is what someone is waiting for.
    static constexpr double typingSeconds = 1.0;
    // Long work of a pass (reading terminals, encoding pushes) looks for requests between its
    // steps, not more often than this (a step takes tens of microseconds on an idle machine,
    // milliseconds on a loaded one).
    static constexpr double callerCheckSeconds = 0.0002;
    // A subscriber is pushed more output only while less than this waits in its queue;
    // beyond, its session's terminal is held back instead (see RuntimeSession::holdOutputFrom).
    static constexpr std::size_t subscriberQueueBytes = 262144;
    // Out of descriptors with no reserve to refuse through: the listener rests this long.
    static constexpr double acceptBackoffSeconds = 0.25;

    explicit RuntimeServer(const std::string& root);
    ~RuntimeServer();
    RuntimeServer(const RuntimeServer&) = delete;
    RuntimeServer& operator=(const RuntimeServer&) = delete;

    // Runs until an accepted shutdown has drained; throws unavailable when poll fails.
    void run();

    [[nodiscard]] TerminalWaitCoordinator& waits() { return *waits_; }

private:
    struct Retired {
        pid_t pid;
        double deadline;
    };
    // A `create` or `restartExited` whose child has forked but not yet reported its exec;
    // its reply waits while the loop serves everyone else.
    struct Launching {
        std::uint64_t client;
        TerminalRuntimeRequest request;
        std::unique_ptr<RuntimeSession> session;
        const RuntimeSession* replaces = nullptr; // the exited session a restart takes over from
        bool ready = false;
    };

    // The loop.
    void reapRetired();
    void acceptClients();
    void serviceClient(RuntimeClient& client, short revents);
    void writeInput(RuntimeSession& session);
    void drainTerminals(std::vector<std::pair<Uuid, short>>& ready);
    void serveCallers(const std::vector<pollfd>& callers);
    // Reads one terminal within `limit`; closes the session when its output cannot be kept.
    std::size_t readTerminal(RuntimeSession& session, short revents, std::size_t limit);
    void readEchoes();
    void holdUnsentOutput();
    [[nodiscard]] bool readyToExit() const;

    // Client connections and framing.
    void processFrames(RuntimeClient& client);
    void enqueue(const TerminalRuntimeResponse& response, RuntimeClient& client);
    void expireClients();
    void writeQueued(RuntimeClient& client);
    void flushFreshReplies();

    // Request dispatch.
    // None while a launch waits for its child (the reply follows from finishLaunches).
    std::optional<TerminalRuntimeResponse> perform(const TerminalRuntimeRequest& request);
    void beginLaunch(const TerminalRuntimeRequest& request, const Uuid& id, const RuntimeSession* replaces);
    void finishLaunches();
    void enterLaunched(Launching& launch, bool timedOut, TerminalRuntimeResponse& response);
    [[nodiscard]] bool launchPending(const Uuid& id) const;
    [[nodiscard]] TerminalRuntimeResponse baseResponse(const TerminalRuntimeRequest& request) const;
    void performAction(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void performSessionAction(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void handleCreate(const TerminalRuntimeRequest& request);
    void handleList(TerminalRuntimeResponse& response);
    void handleListAttention(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void handleAcknowledgeAttention(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void handleReadEvents(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void handleShutdownIfEmpty();
    void handleDiagnostics(TerminalRuntimeResponse& response);
    void handleInspectInput(RuntimeSession& session, TerminalRuntimeResponse& response);
    void handleClose(RuntimeSession& session, const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response);
    void handleRestartExited(RuntimeSession& session, const TerminalRuntimeRequest& request);
    void retire(RuntimeSession& session);
    void handleBindAgent(RuntimeSession& session, const TerminalRuntimeRequest& request,
                         TerminalRuntimeResponse& response);
    void handleReportAgent(RuntimeSession& session, const TerminalRuntimeRequest& request);
    void fillOutput(TerminalRuntimeResponse& response, RuntimeSession& session,
                    const std::optional<TerminalRuntimeOutputCursor>& after);
    [[nodiscard]] std::vector<TerminalAttentionItem> tabAttention(const Uuid& tabID) const;
    void remember(const TerminalRuntimeRequest& request, const TerminalRuntimeResponse& response);

    // Output subscriptions.
    void publishSubscriptions();
    void publishTo(RuntimeClient& client);
    // Between pushes: requests of unsubscribed connections, then pushTypedOutput.
    void serveDuringPublish(std::vector<pollfd>& callers, std::vector<Uuid>& echoed);
    // New output of a session typed into lately, read (once per pass for each, noted in
    // `echoed`) in the middle of other work and pushed to its subscribers at once.
    void pushTypedOutput(std::vector<Uuid>& echoed);
    void writeFresh(const std::vector<int>& fds);

    std::unique_ptr<RuntimeSocket> socket_;
    Uuid epoch_;
    std::shared_ptr<TerminalSessionEventStore> events_;
    std::unique_ptr<TerminalAttentionStore> attention_;
    std::unique_ptr<RuntimeNativeBridge> nativeBridge_;
    RuntimeSessionMap sessions_;
    std::unordered_map<int, std::unique_ptr<RuntimeClient>> clients_;
    std::vector<Retired> retired_;
    bool shutdownRequested_ = false;
    TerminalRuntimeDisconnectHistory disconnects_;
    std::unordered_map<Uuid, TerminalRuntimeResponse> replies_;
    std::deque<Uuid> replyOrder_;
    std::unique_ptr<TerminalWaitCoordinator> waits_;
    std::vector<Launching> launching_;
    std::vector<Uuid> typedInto_; // sessions given input in this pass
    std::vector<int> readThisPass_;
    std::vector<Uuid> typedReadsThisPass_;                 // sessions pushTypedOutput read in this pass
    std::unordered_map<Uuid, std::uint64_t> lastReadTurn_; // round-robin order of the terminals
    std::unordered_map<Uuid, double> lastInput_;           // uptime of each session's latest input
    std::uint64_t readTurn_ = 0;
    double listenerRestsUntil_ = 0;
    bool outOfDescriptors_ = false; // logged once until a connection is accepted again
    RuntimeClient* performingFor_ = nullptr;
    bool deferred_ = false;
    std::uint64_t nextClientSerial_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
