#include "app/model/session/TerminalCommandTracker.h"

#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvane {

namespace {

std::string firstCharacters(std::string_view text, std::size_t count)
{
    return std::string(text::graphemePrefix(text, count));
}

// A command after which typed lines go to another shell: one that reports its commands only
// when it has integration of its own.
bool startsNestedShell(std::string_view command)
{
    if (TerminalCommandTracker::commandSwitchesShellContext(command))
        return true;
    if (!text::isValidUtf8(command))
        return false;
    const auto words = text::tokens(command);
    if (words.empty())
        return false;
    const auto program = text::lowercased(text::lastPathComponent(words[0]));
    static constexpr std::string_view shells[] = {"bash", "zsh", "fish", "sh", "dash", "ksh", "tcsh", "csh"};
    if (std::find(std::begin(shells), std::end(shells), program) == std::end(shells))
        return false;
    // An interactive one: options only, no command string or script to run.
    return std::all_of(words.begin() + 1, words.end(),
                       [](std::string_view w) { return w.starts_with('-') && w != "-c"; });
}

} // namespace

TerminalCommandTracker::TerminalCommandTracker(Uuid tabID, TerminalSessionEventStore* eventStore, Hooks hooks)
    : tabID_(tabID), eventStore_(eventStore), hooks_(std::move(hooks))
{}

std::uint64_t TerminalCommandTracker::endPosition(const TerminalTranscript& transcript)
{
    clusters_.index(transcript.text);
    return transcript.droppedCharacters + clusters_.count();
}

Date TerminalCommandTracker::now() const { return hooks_.now ? hooks_.now() : Date::now(); }

const TerminalCommandBlock* TerminalCommandTracker::commandBlock(const Uuid& id) const
{
    const auto own = [&](const Uuid& wanted) -> const TerminalCommandBlock* {
        for (const auto& block : commandBlocks_)
            if (block.id == wanted)
                return &block;
        return nullptr;
    };
    if (const auto* block = own(id))
        return block;
    for (const auto& [reported, blockID] : reportedIDs_)
        if (reported == id)
            return own(blockID);
    return nullptr;
}

TerminalCommandBlock* TerminalCommandTracker::activeBlock()
{
    if (!activeCommandBlockID_)
        return nullptr;
    for (auto& block : commandBlocks_)
        if (block.id == *activeCommandBlockID_)
            return &block;
    return nullptr;
}

void TerminalCommandTracker::publish(TerminalSessionEventKind kind, const TerminalCommandBlock& block)
{
    if (eventStore_)
        eventStore_->publish(tabID_, kind, now(),
                             {.commandID = block.id, .commandState = block.commandLifecycleState()});
}

void TerminalCommandTracker::recordShortcutInput(std::string_view bytes, bool echoEnabled)
{
    if (hooks_.isPlayingShortcut && hooks_.isPlayingShortcut())
        return;
    if (hooks_.recordShortcutInput)
        hooks_.recordShortcutInput(bytes, echoEnabled, now());
}

void TerminalCommandTracker::trackTypedInput(std::string_view bytes, bool echoEnabled,
                                             const TranscriptSource& outputText, std::optional<Date> at,
                                             const LineSource& lineOnScreen)
{
    if (!echoEnabled || !typedLinesAreCommands_)
        return;
    std::optional<TerminalTranscript> text;
    const auto transcript = [&]() -> const TerminalTranscript& {
        if (!text)
            text = outputText ? outputText() : TerminalTranscript{};
        return *text;
    };
    pendingLine_.follow(bytes, maxPendingCommandBytes, [&](TerminalTypedLine::Event event, const auto& line) {
        if (event == TerminalTypedLine::Event::interrupt) {
            finishActiveCommand(130, TerminalCommandCompletionSource::userInterrupt, transcript());
            return;
        }
        // Edited with keys whose effect the bytes do not show: the screen may have the line where
        // the shell marks its input; else the line stays unknown and only the shell can tell it.
        std::optional<std::string> submitted;
        if (line.known)
            submitted = line.text;
        else if (lineOnScreen)
            submitted = lineOnScreen();
        submitPendingCommand(submitted, transcript(), at);
    });
}

void TerminalCommandTracker::submitPendingCommand(const std::optional<std::string>& line,
                                                  const TerminalTranscript& text, std::optional<Date> at)
{
    // A line that cannot be told holds its place among the lines typed ahead, as a bare Return
    // does: it makes no block.
    const bool usable = line && text::isValidUtf8(*line);
    const auto trimmed = usable ? std::string(text::trimmed(*line)) : std::string();
    if (!usable && !activeBlock())
        return;
    if (heldForNextCommand(trimmed))
        return;
    // Typed at the prompt: lines held earlier were read by the program they ran into.
    typeAhead_.clear();
    if (!trimmed.empty())
        beginCommand(trimmed, TerminalCommandStartSource::userInput, text, std::nullopt, at);
}

bool TerminalCommandTracker::heldForNextCommand(const std::string& line)
{
    // A line typed while a command runs goes to whatever reads the terminal next: the running
    // program, or the shell once the command ends. The running command keeps its block. A
    // nested shell (ssh, su) reports nothing, so lines typed in it still make blocks.
    const auto* running = activeBlock();
    if (!running || running->endedAt || startsNestedShell(running->command))
        return false;
    // A shell that reports its commands' starts reports the next one itself.
    if (running->commandStartSource == TerminalCommandStartSource::shellIntegration)
        return true;
    // One that reports only their ends (bash), or whose report of this start is still on its
    // way: the line waits for the shell, which takes it after the running command; the end
    // marker after that one (or the shell's own start report) confirms it was a command.
    if (!shellReports_)
        return false;
    if (typeAhead_.size() < maxTypeAheadLines)
        typeAhead_.push_back(line);
    return true;
}

void TerminalCommandTracker::shellIntegrationCommandStarted(std::string_view command,
                                                            const TerminalTranscript& outputText,
                                                            std::optional<Uuid> commandID, std::optional<Date> at)
{
    beginCommand(command, TerminalCommandStartSource::shellIntegration, outputText, commandID, at);
}

void TerminalCommandTracker::beginCommand(std::string_view command, TerminalCommandStartSource source,
                                          const TerminalTranscript& text, std::optional<Uuid> commandID,
                                          std::optional<Date> at)
{
    if (!text::isValidUtf8(command))
        return;
    const std::string trimmed(text::trimmed(command));
    if (trimmed.empty())
        return;

    if (source == TerminalCommandStartSource::shellIntegration)
        typeAhead_.clear(); // the shell reports what it runs
    if (activeCommandBlockID_ && source == TerminalCommandStartSource::shellIntegration) {
        auto* block = activeBlock();
        if (block && !block->endedAt && normalizedCommandText(block->command) == normalizedCommandText(trimmed)) {
            // Adopt: the shell confirms the running block.
            block->command = firstCharacters(trimmed, TerminalCommandBlock::maximumCommandCharacters);
            commandBlocksChanged.notify();
            block = activeBlock();
            block->commandStartSource = TerminalCommandStartSource::shellIntegration;
            // A typed line is tracked when its input is acknowledged, which can come after
            // the shell already reported it: the earlier of the two is when it started.
            if (at && *at < block->startedAt)
                block->startedAt = *at;
            commandBlocksChanged.notify();
            block = activeBlock();
            // The block keeps its id: readers may hold it already (a tool's wait on it, a read
            // of the tab's commands). The report's id is remembered beside it.
            if (block && commandID && *commandID != block->id && !commandBlock(*commandID)) {
                if (reportedIDs_.size() >= maxCommandBlocks)
                    reportedIDs_.pop_front();
                reportedIDs_.emplace_back(*commandID, block->id);
            }
            activeCommandOutputStart_ = endPosition(text);
            outputStartPending_ = false;
            pendingLine_ = {};
            if (block && hooks_.observeShellCommandAgent)
                hooks_.observeShellCommandAgent(trimmed, block->id);
            return;
        }
    }
    if (activeCommandBlockID_)
        finishActiveCommand(std::nullopt, TerminalCommandCompletionSource::superseded, text, at);

    TerminalCommandBlock block{
        .id = commandID.value_or(Uuid::random()),
        .command = firstCharacters(trimmed, TerminalCommandBlock::maximumCommandCharacters),
        .workingDirectory = hooks_.currentDirectory ? hooks_.currentDirectory() : std::nullopt,
        .startedAt = at.value_or(now()),
        .commandStartSource = source,
        .executionContext = hooks_.executionContext ? hooks_.executionContext() : std::nullopt,
    };
    const Uuid id = block.id;
    commandBlocks_.push_back(std::move(block));
    if (commandBlocks_.size() > maxCommandBlocks) {
        const auto dropped = commandBlocks_.begin()
                             + static_cast<std::ptrdiff_t>(commandBlocks_.size() - maxCommandBlocks);
        std::erase_if(reportedIDs_, [&](const auto& pair) {
            return std::any_of(commandBlocks_.begin(), dropped,
                               [&](const auto& gone) { return gone.id == pair.second; });
        });
        commandBlocks_.erase(commandBlocks_.begin(), dropped);
    }
    commandBlocksChanged.notify();
    activeCommandBlockID_ = id;
    activeCommandOutputStart_ = endPosition(text);
    outputStartPending_ = false;
    if (auto* started = activeBlock())
        publish(TerminalSessionEventKind::commandStarted, *started);
    if (source == TerminalCommandStartSource::shellIntegration && hooks_.observeShellCommandAgent)
        hooks_.observeShellCommandAgent(trimmed, id);
    if (commandSwitchesShellContext(trimmed) && hooks_.refreshExecutionContext)
        hooks_.refreshExecutionContext(true);
}

void TerminalCommandTracker::finishActiveCommand(std::optional<std::int32_t> exitCode,
                                                 TerminalCommandCompletionSource source,
                                                 const TerminalTranscript& outputText, std::optional<Date> reportedAt)
{
    const Date at = reportedAt.value_or(now());
    if (source == TerminalCommandCompletionSource::shellIntegration) {
        shellReports_ = true;
        // The shell ended a command of a line typed ahead: it ran from the end before it.
        if (!activeBlock() && typeAheadStartedAt_ && !typeAhead_.empty()) {
            const auto line = std::move(typeAhead_.front());
            typeAhead_.pop_front();
            if (!line.empty()) {
                auto waiting = std::exchange(typeAhead_, {});
                const auto outputStart = activeCommandOutputStart_;
                beginCommand(line, TerminalCommandStartSource::userInput, outputText, std::nullopt,
                             typeAheadStartedAt_);
                activeCommandOutputStart_ = outputStart;
                typeAhead_ = std::move(waiting);
            } else {
                activeCommandOutputStart_ = endPosition(outputText); // the next one starts here
            }
        }
        // The shell turns to the next line typed ahead.
        typeAheadStartedAt_ = typeAhead_.empty() ? std::nullopt : std::optional(at);
        // Keys typed since the last line end went to the program that ran (a pager's arrows and
        // its q) or wait for the shell's editor: which, the bytes do not tell.
        if (!pendingLine_.text.empty() || !pendingLine_.known)
            pendingLine_ = {.text = {}, .known = false};
    } else if (source == TerminalCommandCompletionSource::userInterrupt) {
        typeAhead_.clear(); // the interrupt flushes the terminal's unread input
        typeAheadStartedAt_.reset();
    }
    updateActiveCommandOutput(outputText);
    if (!activeBlock())
        return;
    activeBlock()->endedAt = at;
    commandBlocksChanged.notify();
    activeBlock()->exitCode = exitCode;
    commandBlocksChanged.notify();
    activeBlock()->completionSource = source;
    commandBlocksChanged.notify();
    // Observers ran in between: work on a copy from here on.
    const auto* current = activeBlock();
    if (!current)
        return;
    const TerminalCommandBlock finished = *current;
    if (hooks_.endObservedRun)
        hooks_.endObservedRun(finished.id, at);
    publish(TerminalSessionEventKind::commandFinished, finished);
    activeCommandBlockID_.reset();
    activeCommandOutputStart_ = endPosition(outputText);
    if (hooks_.reportCommandFinished)
        hooks_.reportCommandFinished(finished);
    if (hooks_.commandCompletionHandler)
        hooks_.commandCompletionHandler(finished);
}

void TerminalCommandTracker::restoreCommandBlocks(std::vector<TerminalCommandBlock> blocks)
{
    if (blocks.size() > maxCommandBlocks)
        blocks.erase(blocks.begin(), blocks.end() - static_cast<std::ptrdiff_t>(maxCommandBlocks));
    commandBlocks_ = std::move(blocks);
    reportedIDs_.clear();
    shellReports_ = std::any_of(commandBlocks_.begin(), commandBlocks_.end(), [](const auto& block) {
        return block.completionSource == TerminalCommandCompletionSource::shellIntegration
               || block.commandStartSource == TerminalCommandStartSource::shellIntegration;
    });
    typeAhead_.clear();
    typeAheadStartedAt_.reset();
    activeCommandBlockID_.reset();
    outputStartPending_ = false;
    if (!commandBlocks_.empty() && !commandBlocks_.back().endedAt) {
        activeCommandBlockID_ = commandBlocks_.back().id;
        outputStartPending_ = true;
    }
    commandBlocksChanged.notify();
}

void TerminalCommandTracker::updateActiveCommandOutput(const TerminalTranscript& outputText)
{
    // What a restored block printed before the restart is in its tail; its output counts on
    // from the first text seen after it.
    const bool keepRestoredOutput = std::exchange(outputStartPending_, false);
    if (keepRestoredOutput)
        activeCommandOutputStart_ = endPosition(outputText);
    // The output runs from the recorded start to the end of the text. When the front of the
    // output has already dropped out of the scrollback, what remains is all of it that is
    // still visible; the count stays the true length.
    const std::uint64_t end = endPosition(outputText);
    const std::size_t clusters = clusters_.count();
    std::size_t outputStart = clusters; // the cluster of the text at which the output begins
    std::uint64_t count = 0;
    if (activeCommandOutputStart_ < end) {
        count = end - activeCommandOutputStart_;
        const std::uint64_t skip = activeCommandOutputStart_ > outputText.droppedCharacters
                                       ? activeCommandOutputStart_ - outputText.droppedCharacters
                                       : 0;
        outputStart = static_cast<std::size_t>(std::min<std::uint64_t>(skip, clusters));
    }
    // The output's last `n` characters: its start is a boundary, so they are the text's. All
    // taken before any observer runs (one may have the index read another transcript).
    const auto outputSuffix = [&](std::size_t n) {
        return std::string_view(outputText.text)
            .substr(clusters_.offsetOfCluster(std::max(outputStart, clusters > n ? clusters - n : 0)));
    };
    const std::string_view tail = outputSuffix(maxCommandOutputTailCharacters);
    const std::string_view scanned = outputSuffix(maxOutputSummaryScanCharacters);
    const std::string_view snapshot = clusters_.suffix(maxHistorySearchCharacters);

    if (snapshot != historySearchSnapshot_) {
        historySearchSnapshot_.assign(snapshot);
        historySearchSnapshotChanged.notify();
    }
    if (!activeBlock() || keepRestoredOutput)
        return;
    activeBlock()->outputCharacterCount = static_cast<std::int64_t>(count);
    commandBlocksChanged.notify();
    if (auto* block = activeBlock()) {
        block->outputTail = std::string(tail);
        commandBlocksChanged.notify();
    }
    if (auto* block = activeBlock()) {
        block->outputSummary = TerminalOutputInsightAnalyzer::outputSummary(scanned);
        commandBlocksChanged.notify();
    }
}

void TerminalCommandTracker::shellDetected(std::optional<std::string_view> shell)
{
    shellName_ = normalizedShellName(shell);
    shellNameChanged.notify();
    if (hooks_.refreshExecutionContext)
        hooks_.refreshExecutionContext(false);
}

void TerminalCommandTracker::markStartupCommandsFinished()
{
    didFinishStartupCommands_ = true;
    if (hooks_.startupCommandsFinished)
        hooks_.startupCommandsFinished();
}

void TerminalCommandTracker::applyShellEvent(const TerminalShellIntegrationEvent& event,
                                             const TerminalTranscript& outputText, std::optional<Uuid> commandID,
                                             std::optional<Date> at)
{
    using Event = TerminalShellIntegrationEvent;
    shellReports_ = true;
    if (const auto* started = event.as<Event::CommandStarted>()) {
        shellIntegrationCommandStarted(started->command, outputText, commandID, at);
    } else if (const auto* finished = event.as<Event::CommandFinished>()) {
        hasReachedPrompt_ = true;
        finishActiveCommand(finished->status, TerminalCommandCompletionSource::shellIntegration, outputText, at);
    } else if (const auto* detected = event.as<Event::ShellDetected>()) {
        shellDetected(detected->shell);
    } else if (const auto* context = event.as<Event::ExecutionContext>()) {
        if (hooks_.applyReportedContext)
            hooks_.applyReportedContext(context->context);
    }
}

std::string TerminalCommandTracker::normalizedCommandText(std::string_view text)
{
    if (!text::isValidUtf8(text))
        return std::string(text);
    std::string out;
    for (const auto word : text::tokens(text::trimmed(text))) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

bool TerminalCommandTracker::commandSwitchesShellContext(std::string_view command)
{
    if (!text::isValidUtf8(command))
        return false;
    const auto words = text::tokens(command);
    if (words.empty())
        return false;
    const auto program = text::lowercased(text::lastPathComponent(text::lowercased(words[0])));
    if (program == "ssh" || program == "mosh" || program == "su")
        return true;
    if (program != "sudo")
        return false;
    return std::any_of(words.begin() + 1, words.end(), [](std::string_view w) {
        const auto word = text::lowercased(w);
        return word == "-i" || word == "--login" || word == "-s" || word == "--shell";
    });
}

std::optional<std::string> TerminalCommandTracker::normalizedShellName(std::optional<std::string_view> shell)
{
    if (!shell || !text::isValidUtf8(*shell))
        return std::nullopt;
    std::string_view s = text::trimmed(*shell);
    if (s.empty())
        return std::nullopt;
    while (!s.empty() && (s.front() == '"' || s.front() == '\''))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '"' || s.back() == '\''))
        s.remove_suffix(1);
    if (s.find('/') != std::string_view::npos)
        s = text::lastPathComponent(s);
    while (!s.empty() && s.front() == '-')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    return text::lowercased(s);
}

} // namespace corvane
