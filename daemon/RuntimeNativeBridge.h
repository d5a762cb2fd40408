#pragma once

#include "daemon/RuntimeNativeRecords.h"
#include "daemon/RuntimeSession.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include <deque>
#include <optional>
#include <string>

namespace corvane {

// The native-tools folder: agents drop request files into "requests" and read the answer
// of the same name from "responses"; "runtime.json" names this daemon instance.
class RuntimeNativeBridge final {
public:
    static constexpr std::size_t requestSlotsPerPass = 16;
    static constexpr std::size_t sweepSlotsPerPass = 32;
    static constexpr std::size_t staleScanLimit = 1024;
    static constexpr std::size_t keptResponses = 256;
    static constexpr double responseLifetimeSeconds = 300;

    // Prepares the folders, removes stale files and writes runtime.json; throws on failure.
    RuntimeNativeBridge(const std::string& root, TerminalSessionEventStore& events);
    ~RuntimeNativeBridge();
    RuntimeNativeBridge(const RuntimeNativeBridge&) = delete;
    RuntimeNativeBridge& operator=(const RuntimeNativeBridge&) = delete;

    void setWaits(TerminalWaitCoordinator* waits) { waits_ = waits; }
    void setAttentionStore(TerminalAttentionStore* attention) { attentionStore_ = attention; }
    [[nodiscard]] const std::string& root() const { return root_; }

    // One pass: take request files, publish finished waits, sweep old responses. Never throws.
    void process(RuntimeSessionMap& sessions);

    // The answer to one request, or none when a wait was registered.
    std::optional<RuntimeNativeResponse> perform(const RuntimeNativeRequest& request, RuntimeSessionMap& sessions);

private:
    void takeRequests(RuntimeSessionMap& sessions);
    void handleRequestFile(const std::string& name, RuntimeSessionMap& sessions);
    void publishWaitResults();
    void sweepResponses();
    void watchFolders();
    void takeWatchEvents();
    void stopWatching();
    [[nodiscard]] std::string readPrivate(const std::string& path) const;
    static void writeFile(const std::string& path, const std::string& bytes);
    void writePrivate(const std::string& name, const std::string& bytes);
    [[nodiscard]] RuntimeNativeResponse prepared(const std::string& id, const std::string& action) const;

    std::string root_;
    std::string requests_;
    std::string responses_;
    TerminalSessionEventStore& events_;
    std::deque<std::string> responseOrder_;
    TerminalWaitCoordinator* waits_ = nullptr;
    TerminalAttentionStore* attentionStore_ = nullptr;
    // A pass skips reading a folder that it last read to the end and found empty, as long as
    // the watch reports nothing entering it since. Without a watch every pass reads both.
    int watch_ = -1;
    int requestsWatch_ = -1;
    int responsesWatch_ = -1;
    bool requestsMayHoldEntries_ = true;
    bool responsesMayHoldEntries_ = true;
};

} // namespace corvane
