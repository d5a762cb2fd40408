#pragma once

#include "app/features/tunnel/SessionTunnelBundledHelper.h"
#include "app/features/tunnel/SessionTunnelChannelNumbers.h"
#include "app/features/tunnel/SessionTunnelEventLoop.h"
#include "app/features/tunnel/SessionTunnelFrameCodec.h"
#include "app/features/tunnel/SessionTunnelHelperPlatform.h"
#include "app/model/session/TerminalSessionServices.h"
#include "common/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A tunnel refused before it starts because its local port cannot be opened; what() is the
// text the user sees.
struct SessionTunnelLocalPortError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One running tunnel of one tab. It bootstraps the remote side by typing into the tab's shell
// (platform probe, then the helper loader and upload or the python3 bootstrap), reads the tab's
// output for frames, and once the remote relay is ready listens on 127.0.0.1 and relays each
// accepted connection as a numbered channel. Everything after `start` runs on the bridge's own
// queue; statuses and the one end report reach the owner on the main queue. Always held by
// shared_ptr; work on the queue holds it weakly.
class SessionTunnelBridge final : public std::enable_shared_from_this<SessionTunnelBridge> {
public:
    using ArtifactProvider =
        std::function<std::optional<SessionTunnelBundledHelper::Artifact>(SessionTunnelHelperPlatform)>;
    using SendToRemote = std::function<void(std::string bytes)>;
    using OnStatus = std::function<void(const SessionTunnelStatus& status)>;
    using OnFinished = std::function<void(const std::optional<std::string>& errorMessage)>;

    static constexpr double probeDelay = 0.2;
    static constexpr double startTimeout = 180;
    static constexpr double stopTimeout = 3;
    static constexpr std::size_t readSize = 12288;
    static constexpr std::size_t missingMarkerWindow = 512;
    // Bytes a local connection may have waiting to be written; past it the channel is closed.
    static constexpr std::size_t pendingLocalLimit = 4u << 20;

    struct RemoteHelperMode {
        enum class Kind { staticBinary, python };
        Kind kind = Kind::python;
        std::optional<SessionTunnelHelperPlatform> platform{};
        bool operator==(const RemoteHelperMode&) const = default;
    };

    struct Parameters {
        SessionTunnelConfiguration configuration;
        // 1 to 128 ASCII letters and digits; makeToken when empty.
        std::string token{};
        bool shouldSendBootstrapCommand = true;
        ArtifactProvider bundledHelperArtifact{}; // defaultHelperArtifact when unset
        SendToRemote sendToRemote{};              // called on the bridge's queue
        OnStatus onStatus{};                      // called on the main queue
        OnFinished onFinished{};                  // called once, on the main queue
        // Bytes handed to sendToRemote and not yet reported delivered past which local reads
        // wait (0: no limit); the owner reports deliveries through remoteBytesDelivered.
        std::size_t remoteWindow = 0;
    };

    // Sends nothing. Throws std::invalid_argument for a token that is not 1 to 128 letters and
    // digits: it is typed into commands and file names unquoted.
    [[nodiscard]] static std::shared_ptr<SessionTunnelBridge> make(MainQueue& main, Parameters parameters);
    ~SessionTunnelBridge();
    SessionTunnelBridge(const SessionTunnelBridge&) = delete;
    SessionTunnelBridge& operator=(const SessionTunnelBridge&) = delete;

    // A fresh UUID's hexadecimal digits, lower-case.
    [[nodiscard]] static std::string makeToken();
    [[nodiscard]] static bool isValidToken(std::string_view token);
    // The build for a platform among the application's resources.
    [[nodiscard]] static ArtifactProvider defaultHelperArtifact();
    // The label of every bridge's queue: the bundle identifier and ".session-tunnel".
    [[nodiscard]] static std::string queueLabel();
    // Why a listener on 127.0.0.1 at `port` could not be opened now (a port in use, say), as
    // the listener's failure text; none when it could. Opens and closes a socket.
    [[nodiscard]] static std::optional<std::string> localPortProblem(std::int64_t port);

    [[nodiscard]] const SessionTunnelConfiguration& configuration() const { return configuration_; }
    [[nodiscard]] const std::string& token() const { return token_; }

    // Publishes the starting status and begins the bootstrap.
    void start();
    // One chunk of the tab's output, handled on the queue in order.
    void receiveRemoteOutput(std::string bytes);
    void stop();
    void finish(std::optional<std::string> errorMessage);
    // For an owner that lets the tab go: stops as `stop` does unless a stop is under way (so the
    // "shutdown" frame goes once), then finishes without an error; returns once every byte the
    // bridge will ever send has been handed to sendToRemote, or after `timeout` seconds.
    void stopAndFinishNow(double timeout);
    // `count` bytes given to sendToRemote have reached the tab's process; from any thread.
    void remoteBytesDelivered(std::size_t count);

private:
    struct Client;

    SessionTunnelBridge(MainQueue& main, Parameters parameters);

    template <class F>
    void onQueue(F work);
    template <class F>
    void onQueueAfter(double seconds, F work);

    // Lifecycle and handshake.
    void handleRemoteOutput(const std::string& bytes);
    void handleFrame(const SessionTunnelProtocolMessage& frame);
    void selectRemoteHelper(const std::string& platformData);
    void stopOnQueue();
    void finishOnQueue(std::optional<std::string> errorMessage);
    void publishStatus();
    void send(std::string bytes);
    void sendFrame(std::string_view type, std::optional<std::uint32_t> channel = std::nullopt,
                   std::optional<std::string> message = std::nullopt);

    // Listener and channels.
    void startListener();
    void handleListenerReady();
    void handleListenerFailed(int error);
    void handleListenerReadable();
    void acceptConnection(int fd, std::string endpoint);
    void handleConnectionReady(std::uint32_t channel);
    void handleClientEvents(std::uint32_t channel, short events);
    void receiveNextLocalChunk(std::uint32_t channel);
    void handleLocalReceive(std::uint32_t channel, std::string_view bytes, bool endOfStream, bool failed);
    void forwardRemoteData(std::uint32_t channel, const std::string& data);
    void writePendingLocal(Client& client);
    void handleLocalSendCompletion(std::uint32_t channel, bool failed);
    void handleRemoteClose(std::uint32_t channel);
    void closeClient(std::uint32_t channel, bool notify, std::optional<std::string> message = std::nullopt);
    void closeAllClients(bool notify);
    void cancelListener();
    void refreshClientSnapshots();
    void resumeWaitingReaders();

    MainQueue& main_;
    const SessionTunnelConfiguration configuration_;
    const std::string token_;
    const bool shouldSendBootstrapCommand_;
    ArtifactProvider bundledHelperArtifact_;
    SendToRemote sendToRemote_;
    OnStatus onStatus_;
    OnFinished onFinished_;
    const std::size_t remoteWindow_;
    std::unique_ptr<SessionTunnelEventLoop> queue_;

    // State of the queue.
    SessionTunnelFrameCodec::Decoder decoder_;
    std::string missingMarkerBuffer_;
    int listener_ = -1;
    int listenerGeneration_ = 0;
    std::map<std::uint32_t, std::unique_ptr<Client>> clients_;
    SessionTunnelChannelNumbers channelNumbers_;
    SessionTunnelStatus status_;
    bool didFinish_ = false;
    bool didSendHelperPayload_ = false;
    bool didSelectRemoteHelper_ = false;
    std::optional<RemoteHelperMode> remoteHelperMode_;
    std::optional<std::string> pendingHelperPayload_;
    std::size_t remoteOutstanding_ = 0;
    std::set<std::uint32_t> waitingReaders_;

    // The newest published status, waiting for the main queue: one hand-over at a time.
    struct Published {
        std::mutex lock;
        std::optional<SessionTunnelStatus> status;
    };
    const std::shared_ptr<Published> published_ = std::make_shared<Published>();
};

} // namespace corvane
