/*
 * Names the ways a wait can end and gives each a fixed text for the codec, which
 * TerminalWaitResult uses to write and read its "outcome" field.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// How a wait ended.
enum class TerminalWaitOutcome {
    matched,
    timeout,
    cancelled,
    targetClosed,
    targetReplaced,
    appExited,
    appRestarted,
    cursorExpired,
    futureCursor,
    disabled
};

template <>
struct EnumTable<TerminalWaitOutcome> {
    // The length is spelled out: an added outcome needs a row and a larger count, because a slot
    // left without a row would hold matched with empty text.
    static constexpr std::array<std::pair<TerminalWaitOutcome, std::string_view>, 10> entries{{
        {TerminalWaitOutcome::matched, "matched"},
        {TerminalWaitOutcome::timeout, "timeout"},
        {TerminalWaitOutcome::cancelled, "cancelled"},
        {TerminalWaitOutcome::targetClosed, "targetClosed"},
        {TerminalWaitOutcome::targetReplaced, "targetReplaced"},
        {TerminalWaitOutcome::appExited, "appExited"},
        {TerminalWaitOutcome::appRestarted, "appRestarted"},
        {TerminalWaitOutcome::cursorExpired, "cursorExpired"},
        {TerminalWaitOutcome::futureCursor, "futureCursor"},
        {TerminalWaitOutcome::disabled, "disabled"},
    }};
};

} // namespace corvane
