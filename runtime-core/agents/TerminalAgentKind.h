/*
 * Lists the recognised agents with their texts, which serve both as JSON values and as the
 * executable names that the screen rules look up, case included.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// The coding-agent command-line programs that are recognised.
enum class TerminalAgentKind { claude, codex, fenmoor };

template <>
struct EnumTable<TerminalAgentKind> {
    static constexpr std::array<std::pair<TerminalAgentKind, std::string_view>, 3> entries{{
        {TerminalAgentKind::claude, "claude"},
        {TerminalAgentKind::codex, "codex"},
        {TerminalAgentKind::fenmoor, "fenmoor"},
    }};
};

} // namespace corvane
