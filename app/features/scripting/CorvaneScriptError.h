#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// The numbers a failing script command reports, in their declared order.
namespace CorvaneScriptErrorCode {
inline constexpr int noWorkspace = -31000;
inline constexpr int tabNotFound = -31001;
inline constexpr int inputDisabled = -31002;
inline constexpr int unknownKey = -31003;
inline constexpr int inputFailed = -31004;
inline constexpr int profileNotFound = -31005;
inline constexpr int shortcutNotFound = -31006;
inline constexpr int shortcutNotPlayable = -31007;
inline constexpr int shortcutAutomationDisabled = -31011;
inline constexpr int shortcutAuthenticationFailed = -31012;
inline constexpr int timeout = -31008;
inline constexpr int emptyInput = -31009;
inline constexpr int closeCancelled = -31010;
inline constexpr int tabLimitReached = -31013;
} // namespace CorvaneScriptErrorCode

// One failure of a script command: its number and its localized text.
struct CorvaneScriptError {
    int number = 0;
    std::string message{};
    bool operator==(const CorvaneScriptError&) const = default;
};

// The error of a localization key, formatted with the one text argument when given.
[[nodiscard]] CorvaneScriptError scriptError(int number, std::string_view key);
[[nodiscard]] CorvaneScriptError scriptError(int number, std::string_view key, const std::string& argument);

// The D-Bus error name of a number ("com.corvane.terminal.Error.TabNotFound"), and back.
[[nodiscard]] std::string dbusErrorName(int number);
[[nodiscard]] int scriptErrorNumber(std::string_view dbusErrorName);

} // namespace corvane
