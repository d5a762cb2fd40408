#include "app/model/shortcuts/TerminalShortcutRecorder.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Whole milliseconds from `from` to `to`, truncated toward zero; never negative.
std::int64_t millisecondsBetween(Date from, Date to)
{
    const double ms = std::trunc(to.secondsSince(from) * 1000.0);
    return ms < 1 ? 0 : static_cast<std::int64_t>(ms);
}

} // namespace

void TerminalShortcutRecorder::record(std::string_view bytes, std::optional<bool> echoEnabled, Date at)
{
    if (bytes.empty())
        return;
    const bool echo = echoEnabled.value_or(false);
    if (!pendingBytes_.empty() && pendingEchoEnabled_ != echo)
        flushPending(at);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<std::int64_t>(pendingBytes_.size()) + totalRecordedBytes_ >= maxRecordedBytes)
            return;
        if (pendingBytes_.empty()) {
            pendingStartedAt_ = at;
            pendingEchoEnabled_ = echo;
        }
        const char byte = bytes[i];
        pendingBytes_.push_back(byte);
        if (byte != '\r' && byte != '\n')
            continue;
        // CR LF is one line end: it closes one chunk, which plays back as one Enter.
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        appendEvent(pendingBytes_, pendingEchoEnabled_.value_or(true), pendingStartedAt_.value_or(at), at);
        clearPending();
    }
}

std::optional<TerminalShortcut>
TerminalShortcutRecorder::finish(const std::string& title, Uuid id,
                                 std::optional<TerminalExecutionContext> executionContext, Date at)
{
    flushPending(at);
    if (events_.empty())
        return std::nullopt;
    TerminalShortcut shortcut;
    shortcut.id = id;
    shortcut.title = title;
    shortcut.createdAt = startedAt_;
    shortcut.updatedAt = at;
    shortcut.durationMilliseconds = millisecondsBetween(startedAt_, at);
    shortcut.events = events_;
    shortcut.hasProtectedInput = hasProtectedInput_;
    shortcut.executionContext = std::move(executionContext);
    shortcut.requiresUserAuthentication = false;
    shortcut.allowsAutomationPlayback = true;
    return shortcut.normalized();
}

void TerminalShortcutRecorder::flushPending(Date at)
{
    if (!pendingBytes_.empty())
        appendEvent(pendingBytes_, pendingEchoEnabled_.value_or(true), pendingStartedAt_.value_or(at), at);
    clearPending();
}

void TerminalShortcutRecorder::appendEvent(std::string_view chunk, bool echoEnabled, Date startedAt,
                                           std::optional<Date> endedAt)
{
    if (chunk.empty() || static_cast<std::int64_t>(events_.size()) >= maxEvents
        || totalRecordedBytes_ >= maxRecordedBytes)
        return;
    chunk = chunk.substr(0, static_cast<std::size_t>(maxRecordedBytes - totalRecordedBytes_));
    if (chunk.empty())
        return;
    const auto delay = std::min(millisecondsBetween(lastRecordedInputAt_, startedAt), maxDelayMilliseconds);
    if (!echoEnabled)
        hasProtectedInput_ = true;
    const std::string bytes(chunk);
    events_.emplace_back(Uuid::random(), delay, echoEnabled ? bytes : std::string(), !echoEnabled, std::nullopt,
                         echoEnabled ? std::string() : bytes);
    totalRecordedBytes_ += static_cast<std::int64_t>(chunk.size());
    lastRecordedInputAt_ = endedAt.value_or(startedAt);
}

void TerminalShortcutRecorder::clearPending()
{
    pendingBytes_.clear();
    pendingEchoEnabled_.reset();
    pendingStartedAt_.reset();
}

} // namespace corvane
