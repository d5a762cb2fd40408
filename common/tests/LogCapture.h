#pragma once

#include "common/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

// Tests read what a library logged: captureLog() starts collecting systemLog lines (each
// followed by a newline), capturedLog() stops and returns them, as gtest's stdout capture does.

namespace corvane::testing {

struct LogCaptureState {
    std::mutex lock;
    std::string text;
};

inline std::shared_ptr<LogCaptureState>& logCaptureState()
{
    static std::shared_ptr<LogCaptureState> state;
    return state;
}

inline void captureLog()
{
    auto state = std::make_shared<LogCaptureState>();
    logCaptureState() = state;
    setSystemLogSink([state](std::string_view line) {
        std::lock_guard guard(state->lock);
        state->text.append(line);
        state->text += '\n';
    });
}

inline std::string capturedLog()
{
    setSystemLogSink({});
    const std::shared_ptr<LogCaptureState> state = std::exchange(logCaptureState(), nullptr);
    if (!state)
        return {};
    std::lock_guard guard(state->lock);
    return state->text;
}

} // namespace corvane::testing
