#pragma once

#include "app/features/ports/LocalServiceScanner.h"
#include "app/features/stats/PersistentCommandStatsStore.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the task and port panel shows and does, apart from its widgets: the running commands,
// the filtered ports, the status message and the staging of commands into the current tab.
// Main thread only.
class TaskPortPanelModel {
public:
    enum class PIDAction { details, terminate, kill };

    static constexpr std::string_view portScanCommand =
        "if command -v lsof >/dev/null 2>&1; then lsof -nP -iTCP -sTCP:LISTEN; elif command -v ss >/dev/null 2>&1; "
        "then ss -ltnp; elif command -v netstat >/dev/null 2>&1; then netstat -ltnp 2>/dev/null || netstat -anv | "
        "grep LISTEN; else echo 'No lsof, ss, or netstat found.'; fi";
    static constexpr std::string_view processListCommand = "ps -eo pid,ppid,stat,%cpu,%mem,command | head -40";

    struct Hooks {
        // Types the bytes into the tab as input, with no line end.
        std::function<void(TerminalSession&, const std::string&)> sendInput{};
        // Opens a web address; false when nothing could open it.
        std::function<bool(const std::string&)> openURL{};
        std::function<void(const std::string&)> copyText{};
    };

    struct RunningEntry {
        std::shared_ptr<TerminalSession> tab;
        TerminalCommandBlock block;
    };

    TaskPortPanelModel(std::shared_ptr<TerminalWorkspace> workspace, std::shared_ptr<LocalServiceScanner> scanner,
                       std::shared_ptr<PersistentCommandStatsStore> dailyStats, Hooks hooks);

    [[nodiscard]] TerminalWorkspace& workspace() const { return *workspace_; }
    [[nodiscard]] LocalServiceScanner& scanner() const { return *scanner_; }
    [[nodiscard]] PersistentCommandStatsStore& dailyStats() const { return *dailyStats_; }

    std::string message;
    std::string processPIDText;
    std::string portSearchText;

    [[nodiscard]] std::vector<TerminalCommandBlock> allCommandBlocks() const;
    [[nodiscard]] std::vector<RunningEntry> runningCommandEntries() const;
    [[nodiscard]] std::vector<LocalListeningPort> filteredPorts() const;

    // The panel came on screen: a scan, then today's counts.
    void appear();
    // The two-second tick: today's counts only.
    void tick();

    // The key of why staging into the tab is refused now, none when it may be typed into.
    [[nodiscard]] static std::optional<std::string> stagingRefusal(const TerminalSession& tab);
    // A positive 64-bit process id from the field's text (trimmed, an optional sign).
    [[nodiscard]] static std::optional<std::int64_t> parsePID(std::string_view text);
    [[nodiscard]] static std::string pidCommand(PIDAction action, std::int64_t pid);

    // True when the text was typed into the current tab.
    bool stageCommand(const std::string& command);
    void stagePortScan() { stageCommand(std::string(portScanCommand)); }
    void stageProcessList() { stageCommand(std::string(processListCommand)); }
    void stagePIDCommand(PIDAction action);

    void openLocalURL(const LocalListeningPort& port);
    void copyEndpoint(const LocalListeningPort& port);
    void stageKill(const LocalListeningPort& port);

private:
    bool stageInto(TerminalSession& tab, const std::string& command);

    std::shared_ptr<TerminalWorkspace> workspace_;
    std::shared_ptr<LocalServiceScanner> scanner_;
    std::shared_ptr<PersistentCommandStatsStore> dailyStats_;
    Hooks hooks_;
};

} // namespace corvane::ui
