#pragma once

#include "app/model/session/TerminalExecutionContext.h"
#include "common/Date.h"
#include "runtime-core/codec/JsonCodec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class LearnedCommandCategory { development, build, test, git, service, deploy, database, network, system, custom };

template <>
struct EnumTable<LearnedCommandCategory> {
    static constexpr std::array<std::pair<LearnedCommandCategory, std::string_view>, 10> entries{{
        {LearnedCommandCategory::development, "development"},
        {LearnedCommandCategory::build, "build"},
        {LearnedCommandCategory::test, "test"},
        {LearnedCommandCategory::git, "git"},
        {LearnedCommandCategory::service, "service"},
        {LearnedCommandCategory::deploy, "deploy"},
        {LearnedCommandCategory::database, "database"},
        {LearnedCommandCategory::network, "network"},
        {LearnedCommandCategory::system, "system"},
        {LearnedCommandCategory::custom, "custom"},
    }};
};

// The symbol drawn for the category ("hammer", "server.rack", ...).
[[nodiscard]] std::string_view symbolName(LearnedCommandCategory category);
// The localized "learned_command.category.<raw>".
[[nodiscard]] std::string title(LearnedCommandCategory category);

// A command line that finished in one place (directory, user and shell, or SSH host).
struct LearnedCommandRecord {
    std::string id{};
    std::string command{};
    TerminalExecutionContext context{};
    LearnedCommandCategory category = LearnedCommandCategory::custom;
    std::int64_t observationCount = 0;
    std::int64_t successCount = 0;
    std::int64_t failureCount = 0;
    Date firstSeenAt{};
    Date lastSeenAt{};
    std::optional<Date> lastFailureAt{};
    std::optional<Date> lastExecutedAt{};
    bool isPinned = false;
    bool isDismissed = false;

    // CR LF becomes LF, then white space and line breaks are trimmed from both ends. The one
    // form in which commands are compared, learned and blacklisted.
    [[nodiscard]] static std::string normalizedCommand(std::string_view command);
    // SHA-256 of the normalized command, U+001E and the context's identity key, as 64
    // lower-case hex digits.
    [[nodiscard]] static std::string makeID(std::string_view normalizedCommand,
                                            const TerminalExecutionContext& context);

    // Success, frequency, recency and context confidence, between 0.13 and 1.0.
    [[nodiscard]] double rankingScore(Date now) const;
    // Not dismissed, at least 3 runs of which at least 2 succeeded.
    [[nodiscard]] bool isRecommendable() const;
    // "<n> runs · <category> · <context summary>".
    [[nodiscard]] std::string subtitle() const;

    bool operator==(const LearnedCommandRecord&) const = default;
    // With ISO-8601 dates a date with fractional seconds fails to decode: the store keeps
    // whole seconds only.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static LearnedCommandRecord fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
