#pragma once

#include "app/runtime/TerminalRuntimeClientError.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "common/SerialQueue.h"
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"
#include "runtime-core/protocol/TerminalRuntimeRequest.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The socket worker behind one session handle. The commands queue runs the start-up, every
// request, input and the final close one at a time in posting order; the output queue runs
// the subscription. It reports through its callbacks, called on its own queues.
//
// Connections: the subscription keeps one; the commands queue keeps at most one request
// connection, reused by the jobs that follow each other and closed after a short idle time,
// so a tab holds at most two connections to the daemon at any moment.
class TerminalRuntimeSessionIO final : public std::enable_shared_from_this<TerminalRuntimeSessionIO> {
public:
    using Acknowledge = std::function<void()>;
    using Completion = std::function<void(TerminalRuntimeResult<TerminalRuntimeResponse>)>;

    // A request connection idle this long is closed, well before the daemon's own idle limit.
    static constexpr double requestConnectionIdleSeconds = 1.0;
    // Input up to this size goes before its list, which follows only a refusal (typed keys,
    // small pastes).
    static constexpr std::size_t inputAheadBytes = 4096;
    static constexpr double pollSlice = 0.1;
    static constexpr double pushTimeout = 60.0;

    struct StartJob {
        TerminalRuntimeLaunch launch;
        std::optional<Uuid> generation{};
        bool requiresExisting = false;
        std::optional<TerminalRuntimeOutputCursor> renderedCursor{};
        std::optional<TerminalRuntimeSessionInfo> restartExpected{};
        bool restoresLocalShell = false;
        std::optional<Uuid> pendingCreationEpoch{};
    };

    struct InputRequest {
        std::string data;
        TerminalRuntimeInputSource source = TerminalRuntimeInputSource::human;
        std::optional<std::string> owner{};
        std::optional<bool> expectedEchoEnabled{};
        std::optional<std::int32_t> expectedForegroundPID{};
    };

    // The fields a generic request may carry beside the session's identity.
    struct GenericRequest {
        TerminalRuntimeAction action = TerminalRuntimeAction::resize;
        std::optional<std::string> owner{};
        std::optional<std::int64_t> columns{};
        std::optional<std::int64_t> rows{};
        std::optional<Uuid> attentionID{};
        std::optional<std::int64_t> attentionVersion{};
        std::optional<TerminalAgentKind> agentKind{};
        std::optional<TerminalAgentReport> agentReport{};
        std::optional<Uuid> commandID{};
        std::optional<TerminalReminderPolicy> reminderPolicy{};
    };

    [[nodiscard]] static std::shared_ptr<TerminalRuntimeSessionIO> make(Uuid id, std::string root,
                                                                        std::string executable);
    ~TerminalRuntimeSessionIO();

    // Set before the first job is posted; never changed afterwards.
    // Returns the failure that aborts the creation, or none.
    std::function<std::optional<TerminalRuntimeClientError>(std::optional<Uuid> epoch)> onCreationRequested;
    std::function<void(const TerminalRuntimeSessionInfo&)> onState;
    // `continued`: for a restart whose new stream goes on at the exited one's offsets, where the
    // screen stands in it.
    std::function<void(const TerminalRuntimeSessionInfo&, bool createdNewPTY, const std::vector<std::string>& features,
                       const std::optional<TerminalRuntimeOutputCursor>& continued)>
        onStarted;
    std::function<void(TerminalRuntimeResponse, std::int64_t historicalByteCount, Acknowledge)> onOutput;
    std::function<void(const TerminalRuntimeClientError&, const std::string& stage)> onFailure;
    std::function<void(const TerminalRuntimeClientError&)> onRecovering;
    // The output subscription's connection broke (the daemon may be gone); it is tried again.
    // Without it, onRecovering is told.
    std::function<void(const TerminalRuntimeClientError&)> onConnectionLost;

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] const std::string& root() const { return root_; }
    [[nodiscard]] const std::string& executable() const { return executable_; }

    // The start-up job (retries included) on the commands queue.
    void postStart(StartJob job);
    // Posts the subscription loop when the start-up found the session; `restart` first
    // supersedes the running loop.
    void startReader(bool restart);
    // Stops for good; with `close` the daemon session is closed as well.
    void stop(bool close);

    // Reserves an input's bytes in the budget: not stopped, 1 to 65,536 bytes, at most
    // 131,072 outstanding. The input job gives them back.
    [[nodiscard]] bool reserveInput(std::size_t bytes);
    void postInput(InputRequest input, TerminalRuntimeSessionInfo state, Completion completion);
    void postPerform(GenericRequest request, TerminalRuntimeSessionInfo state, Completion completion);

    [[nodiscard]] bool isStopped() const;
    [[nodiscard]] std::int64_t pendingInputBytes() const;
    // Requests written ahead whose guess the daemon refused and that went again after the list.
    [[nodiscard]] std::int64_t requestsSentAgain() const { return requestsSentAgain_; }

private:
    TerminalRuntimeSessionIO(Uuid id, std::string root, std::string executable);

    // Start-up.
    void runStartJob(const StartJob& job);
    void attempt(const StartJob& job);
    [[nodiscard]] bool sleepUnlessStopped(double seconds);

    // Subscription.
    void subscribe(std::int64_t generation, const TerminalRuntimeSessionInfo& info, const Uuid& epoch);
    void finishReader(std::int64_t generation);
    [[nodiscard]] bool readerSuperseded(std::int64_t generation);

    // Requests.
    std::shared_ptr<TerminalRuntimeConnection> requestConnection(bool& reused);
    TerminalRuntimeResponse sendOnRequestConnection(std::shared_ptr<TerminalRuntimeConnection>& connection,
                                                    bool& reused, const TerminalRuntimeRequest& request);
    TerminalRuntimeSessionInfo verifySession(std::shared_ptr<TerminalRuntimeConnection>& connection, bool& reused,
                                             const TerminalRuntimeSessionInfo& state,
                                             std::optional<std::string_view> feature);
    // Lists and checks the session, then sends the request `build` makes from the listed state.
    // A failure closes the connection, reaches the completion and, unless refused, onFailure.
    // With `ahead`, the request, built from the caller's state, goes first: an acceptance
    // counts, and only a refusal lists, which stands when the listed state would have built the
    // same request (see TerminalRuntimeSessionIORequests.cpp).
    void exchange(const TerminalRuntimeSessionInfo& state, std::optional<std::string_view> feature, bool checkEpoch,
                  const Completion& completion, const std::string& stage,
                  const std::function<TerminalRuntimeRequest(const TerminalRuntimeSessionInfo&)>& build,
                  bool ahead = false);
    // The listed session of `state`'s generation under the service epoch `expected`; throws otherwise.
    TerminalRuntimeSessionInfo checkListed(const TerminalRuntimeResponse& list, const TerminalRuntimeSessionInfo& state,
                                           std::optional<std::string_view> feature,
                                           const std::optional<Uuid>& expected) const;
    [[nodiscard]] std::optional<Uuid> expectedEpoch() const;
    void runInput(const InputRequest& input, const TerminalRuntimeSessionInfo& state, const Completion& completion);
    void runPerform(const GenericRequest& request, const TerminalRuntimeSessionInfo& state,
                    const Completion& completion);
    void runClose(const TerminalRuntimeSessionInfo& state);
    void jobEnded();
    void closeIdleRequestConnection();
    void dropRequestConnection();

    const Uuid id_;
    const std::string root_;
    const std::string executable_;

    mutable std::mutex lock_;
    bool stopped_ = false;                                            // L
    bool closeRequested_ = false;                                     // L
    bool readerActive_ = false;                                       // L
    std::int64_t readerGeneration_ = 0;                               // L
    std::optional<std::int64_t> runningReaderGeneration_{};           // L
    std::int64_t pendingInputBytes_ = 0;                              // L
    std::shared_ptr<TerminalRuntimeConnection> readerConnection_{};   // L
    std::optional<Uuid> expectedEpoch_{};                             // L
    std::optional<TerminalRuntimeSessionInfo> initialInfo_{};         // L
    std::optional<TerminalRuntimeOutputCursor> historicalBoundary_{}; // written under L
    // Where the first subscription begins; taken by the reader.
    std::optional<TerminalRuntimeOutputCursor> readerStart_{}; // L

    // Output queue only.
    std::optional<TerminalRuntimeOutputCursor> outputCursor_{};

    // Commands queue only.
    bool creationWasRequested_ = false;
    std::optional<Uuid> pendingCreationEpoch_{};
    std::shared_ptr<TerminalRuntimeConnection> requestConnection_{};
    double requestConnectionUsedAt_ = 0;

    std::atomic<std::int64_t> requestsSentAgain_{0};

    // Last, so they stop before anything they use goes away.
    SerialQueue commands_;
    SerialQueue reader_;
};

} // namespace corvane
