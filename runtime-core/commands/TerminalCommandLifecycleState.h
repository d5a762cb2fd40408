#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Where a shell command stands in its life.
enum class TerminalCommandLifecycleState {
    running,
    succeeded,
    failed,
    interrupted,
    superseded,
    completedUnknownStatus
};

template <>
struct EnumTable<TerminalCommandLifecycleState> {
    static constexpr std::array<std::pair<TerminalCommandLifecycleState, std::string_view>, 6> entries{{
        {TerminalCommandLifecycleState::running, "running"},
        {TerminalCommandLifecycleState::succeeded, "succeeded"},
        {TerminalCommandLifecycleState::failed, "failed"},
        {TerminalCommandLifecycleState::interrupted, "interrupted"},
        {TerminalCommandLifecycleState::superseded, "superseded"},
        {TerminalCommandLifecycleState::completedUnknownStatus, "completed_unknown_status"},
    }};
};

// The text written wherever a state appears in prose: the same as its wire text.
[[nodiscard]] constexpr std::string_view contextLabel(TerminalCommandLifecycleState state) { return toString(state); }

} // namespace corvane
