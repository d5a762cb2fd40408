#pragma once

#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/session/TerminalTypedLine.h"
#include "common/Signal.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/shell/TerminalShellIntegrationEvent.h"
#include "runtime-core/text/GraphemeLineIndex.h"

#include <cstdint>
#include <functional>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace corvane {

// The tab's text as the host controller sees it: scrollback and screen as one text, and the
// number of characters (grapheme clusters) that have left its front since the process
// started. Positions into the output are counted from that first character, so they survive
// a full scrollback.
struct TerminalTranscript {
    std::string text{};
    std::uint64_t droppedCharacters = 0;

    // A terminal's text up to its last written character: the blank rows below the cursor
    // are no output, and the next output takes their place.
    [[nodiscard]] static TerminalTranscript ofTerminal(std::string text)
    {
        const auto end = text.find_last_not_of(" \n");
        text.resize(end == std::string::npos ? 0 : end + 1);
        return {std::move(text)};
    }
};

// The command blocks of one tab: typed lines and shell-integration reports reconciled into a
// list of at most 200 blocks, with the running block's output following the tab's text.
// Main thread only. The session owns it and wires the hooks to its neighbours; each hook is
// optional.
class TerminalCommandTracker {
public:
    using TranscriptSource = std::function<TerminalTranscript()>;
    // The command line in the screen's input region, where the shell marks it; none where it
    // cannot be read there.
    using LineSource = std::function<std::optional<std::string>()>;

    static constexpr std::size_t maxCommandBlocks = 200;
    static constexpr std::size_t maxPendingCommandBytes = 8192;
    static constexpr std::size_t maxTypeAheadLines = 32;
    static constexpr std::size_t maxCommandOutputTailCharacters = 12000;
    static constexpr std::size_t maxOutputSummaryScanCharacters = 65536;
    static constexpr std::size_t maxHistorySearchCharacters = 240000;

    struct Hooks {
        std::function<Date()> now{};
        // The session's current directory and execution context when a block starts.
        std::function<std::optional<std::string>()> currentDirectory{};
        std::function<std::optional<TerminalExecutionContext>()> executionContext{};
        // The shell context changed (ssh, su, a login sudo, a new shell name): the session
        // forgets the shell's last context report where asked and rebuilds its execution context.
        std::function<void(bool forgetReportedContext)> refreshExecutionContext{};
        // Agent detection: a shell-reported command line, and the end of the run tied to a block.
        std::function<void(const std::string& command, const Uuid& runID)> observeShellCommandAgent{};
        std::function<void(const Uuid& runID, Date now)> endObservedRun{};
        std::function<void(const TerminalCommandBlock& finished)> reportCommandFinished{};
        std::function<void(const TerminalCommandBlock& finished)> commandCompletionHandler{};
        // Input as the shortcut recorder wants it, unless a shortcut is playing.
        std::function<bool()> isPlayingShortcut{};
        std::function<void(std::string_view bytes, bool echoEnabled, Date now)> recordShortcutInput{};
        // The shell's context report; handled by the session's context actions.
        std::function<void(const TerminalShellReportedContext& report)> applyReportedContext{};
        // Runs once start-up commands are finished.
        std::function<void()> startupCommandsFinished{};
    };

    TerminalCommandTracker(Uuid tabID, TerminalSessionEventStore* eventStore, Hooks hooks);
    TerminalCommandTracker(const TerminalCommandTracker&) = delete;
    TerminalCommandTracker& operator=(const TerminalCommandTracker&) = delete;

    // The store must outlive the tracker, or be detached with null first.
    void setEventStore(TerminalSessionEventStore* store) { eventStore_ = store; }
    // While off, typed lines answer a program that is no shell (an SSH client's questions while
    // it connects) and start no command; a line begun meanwhile is dropped.
    void setTypedLinesAreCommands(bool on)
    {
        typedLinesAreCommands_ = on;
        if (!on)
            pendingLine_ = {};
    }

    [[nodiscard]] const std::vector<TerminalCommandBlock>& commandBlocks() const { return commandBlocks_; }
    // A block keeps the id it was listed under for its whole life. A typed line's block that the
    // shell's start report confirms later is also known by the id of that report (the one the
    // daemon records the command under): these pairs, reported id first, oldest first.
    [[nodiscard]] const std::deque<std::pair<Uuid, Uuid>>& reportedCommandIDs() const { return reportedIDs_; }
    // The block of `id`: its own id or an id the shell reported it under; none when not listed.
    [[nodiscard]] const TerminalCommandBlock* commandBlock(const Uuid& id) const;
    [[nodiscard]] const std::string& historySearchSnapshot() const { return historySearchSnapshot_; }
    // The line typed so far, and whether the keys still tell it.
    [[nodiscard]] const std::string& pendingCommandBytes() const { return pendingLine_.text; }
    [[nodiscard]] bool pendingCommandKnown() const { return pendingLine_.known; }
    [[nodiscard]] const std::optional<Uuid>& activeCommandBlockID() const { return activeCommandBlockID_; }
    // Absolute character position at which the running (or next) command's output begins.
    [[nodiscard]] std::uint64_t activeCommandOutputStart() const { return activeCommandOutputStart_; }
    [[nodiscard]] bool didFinishStartupCommands() const { return didFinishStartupCommands_; }
    // The shell has reported the end of a command, which it does before each prompt: its line
    // editor takes the terminal next, so typed text is no longer echoed by the terminal too.
    [[nodiscard]] bool hasReachedPrompt() const { return hasReachedPrompt_; }
    [[nodiscard]] const std::optional<std::string>& shellName() const { return shellName_; }

    Signal<> commandBlocksChanged;
    Signal<> historySearchSnapshotChanged;
    Signal<> shellNameChanged;

    // Operations of the host controller.
    void recordShortcutInput(std::string_view bytes, bool echoEnabled);
    // Typed lines become blocks where the keys tell the line (line-editing keys, escape
    // sequences and paste markers never become command text), else where `lineOnScreen` reads it.
    // `at`: when the input was written, when known; else now.
    void trackTypedInput(std::string_view bytes, bool echoEnabled, const TranscriptSource& outputText,
                         std::optional<Date> at = std::nullopt, const LineSource& lineOnScreen = {});
    // `at`: when the shell reported the start or the end, when known; else now.
    void shellIntegrationCommandStarted(std::string_view command, const TerminalTranscript& outputText,
                                        std::optional<Uuid> commandID, std::optional<Date> at = std::nullopt);
    void finishActiveCommand(std::optional<std::int32_t> exitCode, TerminalCommandCompletionSource source,
                             const TerminalTranscript& outputText, std::optional<Date> at = std::nullopt);
    void updateActiveCommandOutput(const TerminalTranscript& outputText);
    void shellDetected(std::optional<std::string_view> shell);
    void resetStartupCommands()
    {
        didFinishStartupCommands_ = false;
        hasReachedPrompt_ = false;
    }
    void markStartupCommandsFinished();

    // The blocks a tab had before the application restarted (its recovery record). A block
    // still running then stays the active one; its output goes on from the first text seen.
    void restoreCommandBlocks(std::vector<TerminalCommandBlock> blocks);

    // One parsed marker, routed to the operation it stands for.
    void applyShellEvent(const TerminalShellIntegrationEvent& event, const TerminalTranscript& outputText,
                         std::optional<Uuid> commandID, std::optional<Date> at = std::nullopt);

    // Text rules.
    [[nodiscard]] static std::string normalizedCommandText(std::string_view text);
    [[nodiscard]] static bool commandSwitchesShellContext(std::string_view command);
    [[nodiscard]] static std::optional<std::string> normalizedShellName(std::optional<std::string_view> shell);

private:
    // `line`: none when it cannot be told.
    void submitPendingCommand(const std::optional<std::string>& line, const TerminalTranscript& text,
                              std::optional<Date> at);
    // The typed line goes to the running command's program or waits for the shell: it makes
    // no block now.
    bool heldForNextCommand(const std::string& line);
    void beginCommand(std::string_view command, TerminalCommandStartSource source, const TerminalTranscript& text,
                      std::optional<Uuid> commandID, std::optional<Date> at = std::nullopt);
    TerminalCommandBlock* activeBlock();
    [[nodiscard]] Date now() const;
    // The transcript's end position; leaves clusters_ indexing its text.
    std::uint64_t endPosition(const TerminalTranscript& transcript);
    void publish(TerminalSessionEventKind kind, const TerminalCommandBlock& block);

    Uuid tabID_;
    TerminalSessionEventStore* eventStore_;
    Hooks hooks_;
    std::vector<TerminalCommandBlock> commandBlocks_;
    std::deque<std::pair<Uuid, Uuid>> reportedIDs_; // of listed blocks, at most maxCommandBlocks
    std::string historySearchSnapshot_;
    TerminalTypedLine pendingLine_;
    bool typedLinesAreCommands_ = true;
    std::optional<Uuid> activeCommandBlockID_;
    std::uint64_t activeCommandOutputStart_ = 0;
    bool outputStartPending_ = false; // a restored running block: its start is the next text's end
    // The shell has integration: it reports its commands' ends (bash), or starts and ends.
    bool shellReports_ = false;
    // Lines typed while a command ran whose start the shell does not report, oldest first (an
    // empty one for a bare Return), and since when the shell has been running the first.
    std::deque<std::string> typeAhead_;
    std::optional<Date> typeAheadStartedAt_;
    bool didFinishStartupCommands_ = false;
    bool hasReachedPrompt_ = false;
    std::optional<std::string> shellName_;
    GraphemeLineIndex clusters_; // of the last transcript read
};

} // namespace corvane
