#pragma once

#include "app/model/session/TerminalExecutionContext.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The secrets of protected events met in one playback run, by reference.
using TerminalShortcutPlaybackCache = std::map<std::string, std::string>;

// Where playback finds the secret of a protected event that holds only its reference: the
// protected-input vault installs the lookup. None (or none installed) plays as nothing.
namespace TerminalShortcutSecretLookup {
using Lookup = std::function<std::optional<std::string>(const std::string& reference)>;
[[nodiscard]] Lookup& installed();
} // namespace TerminalShortcutSecretLookup

// Why automation may not play a shortcut.
enum class TerminalShortcutAutomationDenial { notPlayable, protectedInput, automationDisabled };

// One chunk of recorded input. A protected event (typed with echo off) never carries its
// bytes: they live in `transientProtectedBytes` until the store moves them into the vault,
// and afterwards only the reference names them. Bytes are raw bytes in a string.
struct TerminalShortcutEvent {
    Uuid id{};
    std::int64_t delayMilliseconds = 0;
    std::string bytes{};
    bool requiresEchoOff = false;
    std::optional<std::string> protectedBytesReference{};
    std::string transientProtectedBytes{};

    TerminalShortcutEvent() = default;
    // Enforces the invariants: no negative delay, and only the byte list of the event's kind.
    TerminalShortcutEvent(Uuid id, std::int64_t delayMilliseconds, std::string bytes, bool requiresEchoOff,
                          std::optional<std::string> protectedBytesReference, std::string transientProtectedBytes);

    bool operator==(const TerminalShortcutEvent&) const = default;

    [[nodiscard]] bool hasContent() const;
    // The bytes playback sends: an unprotected event's bytes; a protected event's transient
    // bytes, else its secret from the run's cache or the installed lookup (kept in the cache).
    [[nodiscard]] std::string playbackBytes(TerminalShortcutPlaybackCache& cache) const;
    // LF becomes CR, CR LF becomes one CR, a lone CR stays.
    [[nodiscard]] static std::string normalizedLineEndings(std::string_view bytes);

    // The transient bytes are never written.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalShortcutEvent fromJson(const Json& json, const JsonCoding& coding = {});
};

struct TerminalShortcut {
    static constexpr std::size_t maxTitleCharacters = 80;
    static constexpr std::size_t maxStoredShortcuts = 24;

    Uuid id{};
    std::string title{};
    Date createdAt{};
    Date updatedAt{};
    std::int64_t durationMilliseconds = 0;
    std::vector<TerminalShortcutEvent> events{};
    bool hasProtectedInput = false;
    std::optional<TerminalExecutionContext> executionContext{};
    bool requiresUserAuthentication = false;
    bool allowsAutomationPlayback = true;

    bool operator==(const TerminalShortcut&) const = default;

    [[nodiscard]] std::size_t eventCount() const { return events.size(); }
    [[nodiscard]] bool isPlayable() const { return !events.empty(); }
    [[nodiscard]] bool canAutomationPlay() const
    {
        return isPlayable() && !hasProtectedInput && allowsAutomationPlayback;
    }
    [[nodiscard]] std::optional<TerminalShortcutAutomationDenial> automationDenial() const;

    // Trimmed title (the localized default when empty, else at most 80 characters), no
    // negative duration, no events without content, and the protected flag recomputed.
    [[nodiscard]] TerminalShortcut normalized() const;
    // Every shortcut normalized, those without events dropped, newest `updatedAt` first
    // (stable). Nothing else is dropped: the list is kept to `maxStoredShortcuts` where
    // shortcuts are added, which refuses one too many.
    [[nodiscard]] static std::vector<TerminalShortcut> normalizedList(const std::vector<TerminalShortcut>& shortcuts);

    // "terminal-shortcut/<shortcut id>/<event id>".
    [[nodiscard]] static std::string defaultProtectedReference(const Uuid& shortcutID, const Uuid& eventID);

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalShortcut fromJson(const Json& json, const JsonCoding& coding = {});
};

// One protected event as listed to the user.
struct TerminalShortcutProtectedInput {
    Uuid shortcutID{};
    std::string shortcutTitle{};
    Uuid eventID{};
    std::int64_t eventIndex = 0;
    std::string account{};

    bool operator==(const TerminalShortcutProtectedInput&) const = default;
    // "<shortcut id>:<event id>:<account>".
    [[nodiscard]] std::string id() const;
    [[nodiscard]] bool accountBelongsToShortcut() const;

    // The protected events of the normalized list, in list and event order.
    [[nodiscard]] static std::vector<TerminalShortcutProtectedInput>
    list(const std::vector<TerminalShortcut>& shortcuts);
};

// The escaped text form of input bytes: control bytes as \t \n \r \e \\ \b and \xHH.
namespace TerminalShortcutTextCodec {
// Runs of other bytes are read as UTF-8, invalid sequences becoming U+FFFD.
[[nodiscard]] std::string encode(std::string_view bytes);
// Never fails: malformed escapes pass through as text.
[[nodiscard]] std::string decode(std::string_view text);
} // namespace TerminalShortcutTextCodec

} // namespace corvane
