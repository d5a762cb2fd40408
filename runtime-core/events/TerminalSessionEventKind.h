/*
 * Lists the kinds of session event and maps each one to the exact text used for it in JSON.
 * Matching is case-sensitive, so CommandFinished is refused where commandFinished is accepted.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// What happened to a tab.
enum class TerminalSessionEventKind {
    registered,
    locationChanged,
    closed,
    processExited,
    commandStarted,
    commandFinished,
    outputChanged,
    controlChanged,
    agentChanged,
    attentionCreated,
    attentionUpdated,
    attentionResolved,
};

template <>
struct EnumTable<TerminalSessionEventKind> {
    using K = TerminalSessionEventKind;
    // The size is spelled out, so a new enumerator needs both its own row and a higher count; a
    // thirteenth row under 12 does not compile.
    static constexpr std::array<std::pair<K, std::string_view>, 12> entries{{
        {K::registered, "registered"},
        {K::locationChanged, "locationChanged"},
        {K::closed, "closed"},
        {K::processExited, "processExited"},
        {K::commandStarted, "commandStarted"},
        {K::commandFinished, "commandFinished"},
        {K::outputChanged, "outputChanged"},
        {K::controlChanged, "controlChanged"},
        {K::agentChanged, "agentChanged"},
        {K::attentionCreated, "attentionCreated"},
        {K::attentionUpdated, "attentionUpdated"},
        {K::attentionResolved, "attentionResolved"},
    }};
};

} // namespace corvane
