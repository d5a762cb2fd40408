#pragma once

#include "app/model/shortcuts/TerminalShortcut.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// One step of a shortcut written by a tool: literal text (not the escaped form).
struct TerminalShortcutStep {
    std::string text{};
    std::optional<std::int64_t> delayMilliseconds{};
    std::optional<bool> sendReturn{};

    bool operator==(const TerminalShortcutStep&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalShortcutStep fromJson(const Json& json, const JsonCoding& coding = {});
};

// Why a drafted shortcut was refused. Numeric payloads carry the limit that was broken.
class TerminalShortcutDraftError : public std::exception {
public:
    enum class Case {
        duplicateTitle,
        targetNotFound,
        ambiguousTarget,
        protectedTarget,
        tooManySteps,
        stepTooLarge,
        delayOutOfRange,
        emptyTitle,
        titleTooLong,
        noSteps,
        tooManyBytes,
    };
    using Payload = std::variant<std::monostate, std::string, std::int64_t>;

    TerminalShortcutDraftError(Case kind, Payload payload = {});

    [[nodiscard]] Case kind() const { return kind_; }
    [[nodiscard]] const Payload& payload() const { return payload_; }
    [[nodiscard]] static const char* localizationKey(Case kind);
    [[nodiscard]] std::string localizedDescription() const;
    [[nodiscard]] const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const TerminalShortcutDraftError& other) const
    {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    Case kind_;
    Payload payload_;
    std::string description_;
};

// Validates a tool's title and steps and builds the shortcut from them.
namespace TerminalShortcutDraft {

inline constexpr std::size_t maxSteps = 24;
inline constexpr std::size_t maxStepBytes = 4096;
inline constexpr std::size_t maxTotalBytes = 65536;
inline constexpr std::int64_t maxDelayMilliseconds = 300000;
inline constexpr std::size_t maxTitleCharacters = 80;

// Throws TerminalShortcutDraftError (the first failing rule) and then builds nothing. Every
// step becomes one unprotected event; the first one's delay is checked but not played.
[[nodiscard]] TerminalShortcut makeShortcut(const std::string& title, const std::vector<TerminalShortcutStep>& steps,
                                            const std::optional<TerminalShortcut>& existing,
                                            const std::vector<std::string>& otherTitles,
                                            std::optional<bool> requiresUserAuthentication,
                                            std::optional<bool> allowsAutomationPlayback, Date now, Uuid newID);

} // namespace TerminalShortcutDraft

} // namespace corvane
