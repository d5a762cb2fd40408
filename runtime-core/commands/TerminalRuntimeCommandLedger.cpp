/*
 * Turns shell-integration markers and typed input into a bounded list of command records. Each
 * output chunk goes through accept, which adds the visible text between markers to a window and
 * opens or closes records at the markers. acceptInput makes no record itself; it only notes a
 * submitted line, which a later end marker can turn into one. Only the last record can be open, so
 * finish and hasOpenCommand look at the back of the list alone. Output before a marker must reach
 * the window before that marker is handled, because finish judges the window and then empties it.
 */
#include "runtime-core/commands/TerminalRuntimeCommandLedger.h"

#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

// Position of absolute offset `offset` within a chunk at `at` of length `n`, clamped to it.
std::size_t positionInChunk(std::uint64_t offset, std::uint64_t at, std::size_t n)
{
    // A marker may have begun in an earlier chunk. Without this test the unsigned subtraction
    // below would wrap to a huge value.
    if (offset <= at)
        return 0;
    // With `at` 1000 and n 50, offset 1020 gives 20 and offset 1100 gives 50. The minimum is taken
    // in 64 bits, before the value is narrowed.
    return static_cast<std::size_t>(std::min<std::uint64_t>(offset - at, n));
}

} // namespace

std::vector<TerminalRuntimeCommandInfo> TerminalRuntimeCommandLedger::accept(std::string_view bytes, std::uint64_t at,
                                                                             const Uuid& generation, Date now)
{
    std::vector<TerminalRuntimeCommandInfo> result;
    const auto events = parser_.acceptLocated(bytes, at);
    std::size_t position = 0;
    for (const auto& located : events) {
        // This text belongs to whatever was open before the marker, so it is added before the
        // event changes any record.
        appendOutput(bytes, position, positionInChunk(located.startOffset, at, bytes.size()));
        // The marker's own bytes never enter the window.
        position = std::max(position, positionInChunk(located.endOffset, at, bytes.size()));

        const auto& event = located.event;
        if (const auto* finished = event.as<TerminalShellIntegrationEvent::CommandFinished>()) {
            sawEndMarker_ = true;
            // The note is taken even when a record is open, so one Return makes at most one
            // record.
            if (const auto line = std::exchange(submitted_, std::nullopt); line && !hasOpenCommand()) {
                // The window has the command's output since its Return.
                std::string output = std::move(activeOutput_);
                // open() empties the window, so the output is moved out first and put back after,
                // where finish() below can read it.
                result.push_back(open(generation, line->offset, line->isLowInformation, line->at));
                activeOutput_ = std::move(output);
            }
            const auto state = finished->status == 0 ? TerminalCommandLifecycleState::succeeded
                                                     : TerminalCommandLifecycleState::failed;
            // A record made from a noted line appears twice in the result, first running and then
            // closed, under the same id. An end marker with nothing open adds nothing.
            if (auto closed = finish(state, finished->status, now))
                result.push_back(std::move(*closed));
        } else if (const auto* started = event.as<TerminalShellIntegrationEvent::CommandStarted>();
                   started && !started->command.empty()) {
            // From here on acceptInput notes no more lines. A start marker with an empty command
            // never gets here and leaves the open record as it is.
            sawStartMarker_ = true;
            submitted_.reset();
            // The old record must be closed before the new one is pushed, since only the last
            // record can be closed later.
            if (auto superseded = finish(TerminalCommandLifecycleState::superseded, std::nullopt, now))
                result.push_back(std::move(*superseded));
            result.push_back(open(generation, located.startOffset,
                                  TerminalReminderPolicy::isLowInformationCommand(started->command), now));
        }
        // No escape state is carried across a marker.
        activeOutputParser_ = TerminalBellParser();
    }
    appendOutput(bytes, position, bytes.size());
    return result;
}

TerminalRuntimeCommandInfo& TerminalRuntimeCommandLedger::open(const Uuid& generation, std::uint64_t offset,
                                                               bool isLowInformation, Date now)
{
    TerminalRuntimeCommandInfo record;
    record.id = TerminalRuntimeCommandInfo::identity(generation, offset);
    record.generation = generation;
    record.markerOffset = offset;
    record.startedAt = now;
    record.state = TerminalCommandLifecycleState::running;
    evidence_[record.id] = Evidence{isLowInformation, false};
    commands_.push_back(std::move(record));
    resetWindow();
    // The 201st record pushes out the oldest. Its evidence goes first, while its id can still be
    // read, which keeps the two containers in step.
    if (commands_.size() > maximumCommands) {
        evidence_.erase(commands_.front().id);
        commands_.erase(commands_.begin());
    }
    return commands_.back();
}

void TerminalRuntimeCommandLedger::acceptInput(std::string_view bytes, std::uint64_t at, Date now)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // For CR LF, the CR takes the line and leaves an empty one, so the LF counts as a blank
        // line and notes nothing.
        if (c == '\r' || c == '\n') {
            const auto line = std::exchange(typedLine_, std::string());
            const bool typed = !line || !text::trimmed(text::repairedUtf8(*line)).empty();
            // Only where the shell reports no start of its own, and a line was typed.
            if (sawEndMarker_ && !sawStartMarker_ && !hasOpenCommand() && !submitted_ && typed) {
                // An edited or recalled line counts as a command with something to say.
                const bool low = line && TerminalReminderPolicy::isLowInformationCommand(text::repairedUtf8(*line));
                submitted_ = SubmittedLine{at, now, low};
                resetWindow();
            }
        } else if (c == 0x03) {
            // Ctrl-C abandons the line, so its content is known again, namely empty, even after a
            // line-editing key.
            typedLine_ = std::string();
        } else if (c == 0x08 || c == 0x7F) {
            if (typedLine_ && !typedLine_->empty())
                typedLine_->pop_back();
        } else if (c >= 0x20) {
            if (typedLine_ && typedLine_->size() < maximumOutputBytes)
                typedLine_->push_back(ch);
        } else {
            typedLine_.reset(); // a line-editing key: what the line holds is not in the bytes
        }
    }
}

std::optional<TerminalRuntimeCommandInfo> TerminalRuntimeCommandLedger::finish(TerminalCommandLifecycleState state,
                                                                               std::optional<std::int32_t> exitCode,
                                                                               Date now)
{
    if (!hasOpenCommand())
        return std::nullopt;
    auto& record = commands_.back();
    record.endedAt = now;
    record.exitCode = exitCode;
    record.state = state;

    // This must run before the window is cleared below. The text is repaired first because cutting
    // the window by bytes can split a UTF-8 character at its front.
    const auto summary = TerminalOutputInsightAnalyzer::outputSummary(text::repairedUtf8(window()));
    bool errorSignal = false;
    if (summary)
        for (auto kind : summary->insightKinds)
            errorSignal = errorSignal || kind == TerminalOutputInsightKind::error
                          || kind == TerminalOutputInsightKind::stackTrace;
    evidence_[record.id].hasErrorSignal = errorSignal;
    activeOutput_.clear();
    return record;
}

std::map<Uuid, TerminalWaitCommandSnapshot> TerminalRuntimeCommandLedger::snapshots() const
{
    std::map<Uuid, TerminalWaitCommandSnapshot> out;
    for (const auto& record : commands_)
        out.emplace(record.id, TerminalWaitCommandSnapshot{record.endedAt.has_value(), record.state});
    return out;
}

void TerminalRuntimeCommandLedger::appendOutput(std::string_view chunk, std::size_t from, std::size_t to)
{
    // Output also counts while a submitted line waits for its end marker, as it may turn out to be
    // that command's output. Text at an idle prompt is dropped.
    if ((!hasOpenCommand() && !submitted_) || from >= to)
        return;
    activeOutputParser_.consume(chunk.substr(from, to - from), activeOutput_);
    // Drop the front in batches so small chunks do not move the whole window each time.
    if (activeOutput_.size() > 2 * maximumOutputBytes)
        activeOutput_.erase(0, activeOutput_.size() - maximumOutputBytes);
}

std::string_view TerminalRuntimeCommandLedger::window() const
{
    const std::string_view all = activeOutput_;
    // With 20000 bytes held, the view skips the first 3616. It points into activeOutput_, so it
    // must be used before that string changes.
    return all.size() > maximumOutputBytes ? all.substr(all.size() - maximumOutputBytes) : all;
}

void TerminalRuntimeCommandLedger::resetWindow()
{
    activeOutput_.clear();
    activeOutputParser_ = TerminalBellParser();
}

} // namespace corvane
