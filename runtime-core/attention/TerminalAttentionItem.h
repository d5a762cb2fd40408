/*
 * Describes one attention item as plain data, with its state derived from which optional fields
 * are set rather than from separate flags.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentConfidence.h"
#include "runtime-core/agents/TerminalAgentReportedContext.h"
#include "runtime-core/agents/TerminalAgentSource.h"
#include "runtime-core/attention/TerminalAttentionKind.h"
#include "runtime-core/attention/TerminalAttentionTerminalContext.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>

namespace corvane {

// One thing in one tab that needs the user. Only the attention store makes and changes items.
struct TerminalAttentionItem {
    Uuid id{};
    Uuid tabID{};
    // Presence of this id is what makes isAgent true; runID is not consulted.
    std::optional<Uuid> instanceID{};
    std::optional<Uuid> runID{};
    TerminalAttentionKind kind = TerminalAttentionKind::bell;
    Date createdAt{};
    std::uint64_t createdSequence = 0;
    std::optional<TerminalAgentSource> source{};
    std::optional<TerminalAgentConfidence> confidence{};
    std::optional<TerminalAttentionTerminalContext> terminal{};
    std::optional<TerminalAgentReportedContext> context{};
    std::int64_t version = 1;
    std::optional<Date> readAt{};
    // Unset means the item is still active. Setting readAt alone does not end it.
    std::optional<Date> resolvedAt{};
    bool isStale = false;

    [[nodiscard]] bool isAgent() const { return instanceID.has_value(); }
    // The corvane:: prefix is needed because this member hides the free function of the same name.
    [[nodiscard]] bool requiresAnswer() const { return corvane::requiresAnswer(kind); }
    [[nodiscard]] bool isActive() const { return !resolvedAt.has_value(); }

    // Compares every field, so a changed version or readAt makes two items with the same id
    // unequal.
    bool operator==(const TerminalAttentionItem&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAttentionItem fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
