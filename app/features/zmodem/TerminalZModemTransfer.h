#pragma once

#include "app/features/zmodem/AutomaticZModemUploadDetector.h"
#include "app/features/zmodem/PendingZModemProbe.h"
#include "app/model/session/TerminalFileTransferStatus.h"
#include "common/MainQueue.h"
#include "common/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ZModemBridgeProcess;
class ZModemDownloadPlan;
enum class ZModemBridgeEndReason;

// The ZModem transfers of one tab, driven through the tab's own terminal stream: an upload or
// download the user asks for (a check command typed into the remote shell, then the local
// lrzsz tool joined to the remote one), and the upload a remote rz started by hand asks for.
// While a check waits or a transfer runs, the tab's output goes to the transfer instead of the
// screen. Every outcome is published as the tab's file-transfer status. Main thread only.
class TerminalZModemTransfer {
public:
    static constexpr std::string_view uploadReadyMarker = "__CORVANE_ZMODEM_UPLOAD_READY__";
    static constexpr std::string_view uploadMissingMarker = "__CORVANE_ZMODEM_UPLOAD_MISSING__";
    static constexpr std::string_view downloadReadyMarker = "__CORVANE_ZMODEM_DOWNLOAD_READY__";
    static constexpr std::string_view downloadMissingMarker = "__CORVANE_ZMODEM_DOWNLOAD_MISSING__";

    struct Timing {
        double remoteProbeTimeout = 10;
        double idleTimeout = 30; // of every bridge
    };

    // What the transfer asks of its tab; each is optional (absent: false, or nothing done).
    struct Hooks {
        // The tab's published status; does nothing once the tab's session is gone.
        std::function<void(const TerminalFileTransferStatus&)> publishStatus{};
        std::function<bool()> aiLeaseHeld{};
        std::function<bool()> sessionTunnelActive{};
        // The tab's process has started and runs.
        std::function<bool()> processAvailable{};
        // Bytes as if typed: through the tab's input queue and input gate.
        std::function<void(std::string)> type{};
        // Raw protocol bytes straight to the tab's process, in order; `done` runs once they
        // are written or dropped.
        std::function<void(std::string, std::function<void()> done)> sendToBackend{};
        // A notice written into the screen as if the process had printed it.
        std::function<void(const std::string&)> feedNotice{};
        // The files for an upload the remote side asked for (modal); empty when cancelled.
        std::function<std::vector<std::string>()> chooseUploadFiles{};
        // Where a local tool is; absent: ZModemLocalTool::find.
        std::function<std::optional<std::string>(std::string_view name)> findLocalTool{};
        // Output taken while a transfer ended that is the shell's again: read for markers and
        // shown. The offset is that of its first byte in the tab's stream, when known.
        std::function<void(std::string_view, std::optional<std::uint64_t> offset)> releaseOutput{};
    };

    TerminalZModemTransfer(MainQueue& main, Hooks hooks);
    TerminalZModemTransfer(MainQueue& main, Hooks hooks, Timing timing);
    ~TerminalZModemTransfer();
    TerminalZModemTransfer(const TerminalZModemTransfer&) = delete;
    TerminalZModemTransfer& operator=(const TerminalZModemTransfer&) = delete;

    // Local files to the remote shell's current folder.
    void beginZModemUpload(const std::vector<std::string>& files);
    // One remote file (the path as typed) into `destination`, a local file that is replaced.
    void beginZModemDownload(std::string_view remotePath, const std::string& destination);
    // Ends whatever transfer activity the tab has.
    void cancelFileTransfer();
    // A typed Ctrl-C while a check waits: the check is dropped as cancelled.
    void cancelRemoteProbe();
    // The tab's process ended: everything stops; a waiting check or a running transfer fails.
    void processEnded();

    // The ZModem stage of the tab's output: true when the chunk is taken (none of it reaches
    // the screen), false when it goes on to the screen. The offset is the chunk's in the
    // tab's stream, when known.
    bool takeOutput(std::string_view chunk, std::optional<std::uint64_t> offset = std::nullopt);

    // A local tool runs, or the files for a requested upload are being chosen.
    [[nodiscard]] bool isTransferActive() const { return activeZModemTransfer_ || isAwaitingAutomaticUploadSelection_; }
    [[nodiscard]] bool isRemoteProbePending() const { return pendingZModemProbe_.has_value(); }
    [[nodiscard]] bool isAwaitingAutomaticUploadSelection() const { return isAwaitingAutomaticUploadSelection_; }

    // The session-end header (ZFIN) of a hex ZModem frame, and the over-and-out that answers it.
    static constexpr std::string_view sessionEndHeader = "**\x18"
                                                         "B08";
    static constexpr std::string_view overAndOut = "OO";
    static constexpr std::size_t maxReleasedOutput = 65536;

    // The lines typed into the remote shell (line feed included). Each marker is typed in two
    // quoted pieces, so the shell's echo of the line never holds a marker; only printf's
    // output does.
    [[nodiscard]] static std::string uploadProbeCommand();
    [[nodiscard]] static std::string downloadProbeCommand(std::string_view trimmedRemotePath);

private:
    struct StartedTool {
        std::string executable{};
        std::vector<std::string> arguments{};
        std::optional<std::string> workingFolder{};
        std::shared_ptr<ZModemDownloadPlan> plan{};
    };

    [[nodiscard]] bool is(const std::function<bool()>& hook) const { return hook && hook(); }
    void publish(const TerminalFileTransferStatus& status) const;
    void feed(const std::string& text) const;
    void typeText(std::string bytes) const;
    [[nodiscard]] std::optional<std::string> localTool(std::string_view name) const;
    // The checks every request makes first; false when the request ends there.
    [[nodiscard]] bool admits(TerminalFileTransferKind kind) const;

    void reportMissingLocalTool(TerminalFileTransferKind kind, std::string_view toolName);
    // Ends what ran, then types the check; `start` runs when its ready marker comes.
    void startRemoteProbe(TerminalFileTransferKind kind, std::string command,
                          PendingZModemProbe::StartLocalTransfer start,
                          std::shared_ptr<ZModemDownloadPlan> plan = nullptr);
    void resetFileTransferState();
    void dropRemoteProbe();
    void scheduleRemoteProbeTimeout(const Uuid& probeID);
    void remoteProbeTimedOut(const Uuid& probeID);
    void startLocalTransfer(TerminalFileTransferKind kind, std::string initialRemoteBytes, StartedTool tool);
    void startLocalUpload(std::string initialRemoteBytes, const std::string& tool,
                          const std::vector<std::string>& files);
    void beginAutomaticUpload(std::string remoteBytes);
    void presentAutomaticUploadPanel();
    void abortAutomaticUpload(const std::string& reason);
    using BridgeSlot = std::shared_ptr<std::weak_ptr<ZModemBridgeProcess>>;
    void forwardTransferOutput(std::string bytes, const BridgeSlot& source);
    void takeOutputAfterSessionEnd(std::string_view chunk, std::optional<std::uint64_t> offset);
    void applyTransferProgress(const Uuid& token, TerminalFileTransferKind kind,
                               const TerminalFileTransferProgress& progress);
    void finishFileTransfer(TerminalFileTransferKind kind, std::int32_t status, ZModemBridgeEndReason reason,
                            const std::shared_ptr<ZModemDownloadPlan>& plan);

    MainQueue& main_;
    Hooks hooks_;
    Timing timing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<PendingZModemProbe> pendingZModemProbe_;
    // The download plan the waiting check would start with.
    std::shared_ptr<ZModemDownloadPlan> pendingPlan_;
    std::shared_ptr<ZModemBridgeProcess> activeZModemTransfer_;
    std::optional<Uuid> activeZModemTransferToken_;
    TerminalFileTransferKind activeKind_ = TerminalFileTransferKind::upload;
    std::shared_ptr<ZModemDownloadPlan> activePlan_;
    // The end of a download: the local rz has answered the remote sz's session end. The remote
    // sz may flush its terminal as it exits and lose its over-and-out; rz would then repeat its
    // answer into the shell. What follows the over-and-out is the shell's.
    bool localSessionEnded_ = false;
    std::size_t overAndOutReceived_ = 0;
    std::string outputAfterSession_;
    std::optional<std::uint64_t> outputAfterSessionOffset_;
    AutomaticZModemUploadDetector automaticZModemUploadDetector_;
    bool isAwaitingAutomaticUploadSelection_ = false;
    std::string automaticUploadRemoteBytes_;
};

} // namespace corvane
