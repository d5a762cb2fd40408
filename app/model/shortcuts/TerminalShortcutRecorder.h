#pragma once

#include "app/model/session/TerminalExecutionContext.h"
#include "app/model/shortcuts/TerminalShortcut.h"
#include "common/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Turns the input typed into one tab while it records into a shortcut's events: a chunk ends
// at a line end and where the echo state changes, its delay is the idle time since the end of
// the previous chunk, and input typed with echo off (or with no echo state reported) is kept
// only as the transient bytes of a protected event. At most 4000 events and 65,536 bytes;
// what comes later is dropped. Main thread only.
class TerminalShortcutRecorder {
public:
    static constexpr std::int64_t maxEvents = 4000;
    static constexpr std::int64_t maxRecordedBytes = 65'536;
    static constexpr std::int64_t maxDelayMilliseconds = 300'000;

    explicit TerminalShortcutRecorder(Date startedAt) : startedAt_(startedAt), lastRecordedInputAt_(startedAt) {}

    void record(std::string_view bytes, std::optional<bool> echoEnabled, Date at);
    // Ends the recording at `at`; nothing when no event was recorded. The shortcut comes
    // normalized, with user authentication off and automation playback on.
    [[nodiscard]] std::optional<TerminalShortcut>
    finish(const std::string& title, Uuid id, std::optional<TerminalExecutionContext> executionContext, Date at);

    [[nodiscard]] Date startedAt() const { return startedAt_; }
    [[nodiscard]] const std::vector<TerminalShortcutEvent>& events() const { return events_; }
    [[nodiscard]] bool hasProtectedInput() const { return hasProtectedInput_; }
    [[nodiscard]] std::int64_t totalRecordedBytes() const { return totalRecordedBytes_; }
    [[nodiscard]] const std::string& pendingBytes() const { return pendingBytes_; }

private:
    void flushPending(Date at);
    void appendEvent(std::string_view chunk, bool echoEnabled, Date startedAt, std::optional<Date> endedAt);
    void clearPending();

    Date startedAt_;
    Date lastRecordedInputAt_;
    std::vector<TerminalShortcutEvent> events_;
    bool hasProtectedInput_ = false;
    std::int64_t totalRecordedBytes_ = 0;
    std::string pendingBytes_;
    std::optional<bool> pendingEchoEnabled_;
    std::optional<Date> pendingStartedAt_;
};

} // namespace corvane
