/*
 * Lists the kinds of attention item, gives each its text name, and decides which of them wait for
 * an answer.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// The first three kinds wait for the user's answer; the rest are notices.
enum class TerminalAttentionKind {
    approval,
    question,
    blocked,
    completed,
    failed,
    bell,
    commandCompleted,
    commandFailed,
    processExited,
};

template <>
struct EnumTable<TerminalAttentionKind> {
    // The size must grow with the enum. Raising it without adding a pair would leave a last entry
    // of approval with an empty name.
    static constexpr std::array<std::pair<TerminalAttentionKind, std::string_view>, 9> entries{{
        {TerminalAttentionKind::approval, "approval"},
        {TerminalAttentionKind::question, "question"},
        {TerminalAttentionKind::blocked, "blocked"},
        {TerminalAttentionKind::completed, "completed"},
        {TerminalAttentionKind::failed, "failed"},
        {TerminalAttentionKind::bell, "bell"},
        {TerminalAttentionKind::commandCompleted, "commandCompleted"},
        {TerminalAttentionKind::commandFailed, "commandFailed"},
        {TerminalAttentionKind::processExited, "processExited"},
    }};
};

[[nodiscard]] constexpr bool requiresAnswer(TerminalAttentionKind kind)
{
    // Names the kinds instead of relying on enum order, so a new kind that waits for an answer
    // must be added here.
    return kind == TerminalAttentionKind::approval || kind == TerminalAttentionKind::question
           || kind == TerminalAttentionKind::blocked;
}

} // namespace corvane
