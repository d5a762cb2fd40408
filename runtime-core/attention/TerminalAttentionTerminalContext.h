/*
 * Describes the terminal event behind an attention item, with its JSON form and the names of its
 * kinds. The kind and event id identify the event; the other fields are details.
 */
#pragma once

#include "runtime-core/attention/TerminalAttentionKind.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>

namespace corvane {

// Which terminal event (bell, finished command, exited process) raised an attention item.
struct TerminalAttentionTerminalContext {
    enum class Kind { bell, commandFinished, processExited };

    TerminalAttentionTerminalContext(Kind kind, Uuid eventID, std::optional<Uuid> commandID,
                                     std::optional<std::int32_t> exitCode, bool failed)
        : kind(kind), eventID(eventID), commandID(commandID), exitCode(exitCode), failed(failed)
    {}

    Kind kind;
    // Bells with the same id in a tab are added up in one active item.
    Uuid eventID{};
    std::optional<Uuid> commandID{};
    std::optional<std::int32_t> exitCode{};
    // Turns a finished command into commandFailed instead of commandCompleted.
    bool failed{};
    // Grows as repeated bells are merged into the item.
    std::int64_t occurrences = 1;

    [[nodiscard]] TerminalAttentionKind attentionKind() const;

    // Compares occurrences too, so a bell that rang again differs from its earlier state.
    bool operator==(const TerminalAttentionTerminalContext&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAttentionTerminalContext fromJson(const Json& json, const JsonCoding& coding = {});
};

template <>
struct EnumTable<TerminalAttentionTerminalContext::Kind> {
    using Kind = TerminalAttentionTerminalContext::Kind;
    // Matching is exact, including case: "Bell" is rejected.
    static constexpr std::array<std::pair<Kind, std::string_view>, 3> entries{{
        {Kind::bell, "bell"},
        {Kind::commandFinished, "commandFinished"},
        {Kind::processExited, "processExited"},
    }};
};

} // namespace corvane
