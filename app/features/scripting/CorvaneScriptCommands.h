#pragma once

#include "app/features/scripting/CorvaneScriptError.h"
#include "app/features/scripting/CorvaneScriptRecords.h"
#include "app/features/scripting/CorvaneScriptingRegistry.h"
#include "common/MainQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace corvane {

// What one script command was given: its direct parameter and its arguments by key
// ("targetTab", "newline", "skipConfirmation", "directory", "timeout").
struct CorvaneScriptInvocation {
    CorvaneScriptValue directParameter{};
    std::map<std::string, CorvaneScriptValue> arguments{};

    [[nodiscard]] const CorvaneScriptValue& argument(const std::string& key) const;
    // The value given under the key, whatever its kind; null when the key is absent.
    [[nodiscard]] const CorvaneScriptValue* given(const std::string& key) const;
    // The argument when it is of the type, else none (a wrong type counts as absent).
    template <class T>
    [[nodiscard]] std::optional<T> argumentAs(const std::string& key) const
    {
        const auto* value = std::get_if<T>(&argument(key));
        return value ? std::optional<T>(*value) : std::nullopt;
    }
};

// A command's result: nothing, a tab object, or the record of an executed command line.
using CorvaneScriptResult = std::variant<std::monostate, std::shared_ptr<CorvaneScriptTab>, CorvaneExecuteResult>;
using CorvaneScriptOutcome = std::variant<CorvaneScriptResult, CorvaneScriptError>;
// Called exactly once, on the main thread, possibly before the command returns.
using CorvaneScriptCompletion = std::function<void(CorvaneScriptOutcome)>;

// The script commands over the registry's workspace. Each makes its checks in a fixed order
// and reports the first failure with its number; nothing is changed before a failure. Main
// thread only.
namespace CorvaneScriptCommands {

// How long the send step waits for a tab's process, and how often it looks.
inline constexpr double processWaitSeconds = 3;
inline constexpr double processPollSeconds = 0.05;
// How long play shortcut waits for the user's confirmation.
inline constexpr double playbackWaitSeconds = 45;

void closeTab(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);
void createTab(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);
void openSSHProfile(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);
void writeText(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);
void sendKey(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);
void playShortcut(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);

// The send step: starts the tab's process when it has not, waits up to 3 s for it to run,
// then types the bytes as tool input of nobody through the tab's input road (the runtime input
// queue for daemon tabs); on success the tab becomes the selected one. `delivered` gets none
// on success, else the error (-31000 without a workspace, -31004 with the refusal's text).
void sendScriptInput(MainQueue& main, std::string bytes, const std::shared_ptr<TerminalSession>& session,
                     std::function<void(std::optional<CorvaneScriptError>)> delivered);

} // namespace CorvaneScriptCommands

} // namespace corvane
