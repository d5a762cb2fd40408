#include "app/features/scripting/CorvaneScriptCommands.h"

#include "app/features/tools/TerminalToolInput.h"
#include "app/model/LocalizedCompare.h"
#include "app/model/shortcuts/TerminalShortcutPlayback.h"
#include "common/Date.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

namespace {

namespace Code = CorvaneScriptErrorCode;

// Text parameters are trimmed; anything but text reads as empty.
std::string trimmedText(const CorvaneScriptValue& value)
{
    const auto* text = std::get_if<std::string>(&value);
    return text ? std::string(text::trimmed(*text)) : std::string();
}

CorvaneScriptError tabNotFound(const std::string& what)
{
    return scriptError(Code::tabNotFound, "tools.error.tab_not_found", what);
}

CorvaneScriptError noWorkspace() { return scriptError(Code::noWorkspace, "tools.error.no_workspace"); }

// A leading tilde is the home folder.
std::string expandTilde(const std::string& path)
{
    if (path.empty() || path.front() != '~' || (path.size() > 1 && path[1] != '/'))
        return path;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + path.substr(1);
}

void finishWithSelectedTab(TerminalWorkspace& workspace, const CorvaneScriptCompletion& completion)
{
    const auto session = workspace.selectedSession();
    if (!session)
        return completion(noWorkspace());
    completion(CorvaneScriptResult(CorvaneScriptRecords::tabObject(session)));
}

// The first shortcut titled exactly so, else the first equal ignoring case.
const TerminalShortcut* findShortcut(const std::vector<TerminalShortcut>& shortcuts, const std::string& title)
{
    auto found = std::find_if(shortcuts.begin(), shortcuts.end(), [&](const auto& s) { return s.title == title; });
    if (found == shortcuts.end())
        found = std::find_if(shortcuts.begin(), shortcuts.end(),
                             [&](const auto& s) { return localizedCaseInsensitiveCompare(s.title, title) == 0; });
    return found == shortcuts.end() ? nullptr : &*found;
}

// Waits for the process on the main queue, then delivers.
void deliverWhenRunning(MainQueue& main, std::string bytes, std::weak_ptr<TerminalSession> weak, double deadline,
                        std::function<void(std::optional<CorvaneScriptError>)> delivered)
{
    const auto session = weak.lock();
    if (!session)
        return delivered(scriptError(Code::inputFailed, "tools.error.tab_not_found", "?"));
    if (!session->isProcessRunning() && monotonicSeconds() < deadline) {
        main.postAfter(CorvaneScriptCommands::processPollSeconds,
                       [&main, bytes = std::move(bytes), weak, deadline, delivered = std::move(delivered)]() mutable {
                           deliverWhenRunning(main, std::move(bytes), weak, deadline, std::move(delivered));
                       });
        return;
    }
    // Delivered also when the wait ran out: the input road gives the reason it refuses.
    auto sent = [weak, delivered](const std::optional<TerminalToolInputError>& error) {
        if (error)
            return delivered(CorvaneScriptError{Code::inputFailed, describe(*error)});
        const auto workspace = CorvaneScriptingRegistry::workspace();
        if (const auto session = weak.lock(); session && workspace)
            workspace->selectedID.set(session->id);
        delivered(std::nullopt);
    };
    // The tools' input road: a tab nobody controls takes it under a lease made for it alone.
    try {
        TerminalWorkspace::sendToolInput(session, std::move(bytes), std::nullopt, std::move(sent));
    } catch (const Failure<TerminalAIControlError>& failure) {
        delivered(CorvaneScriptError{Code::inputFailed, describe(TerminalToolInputError(failure.error))});
    } catch (const Failure<TerminalToolError>& failure) {
        delivered(CorvaneScriptError{Code::inputFailed, describe(TerminalToolInputError(failure.error))});
    }
}

// The step every typing command ends with.
void sendAndFinish(MainQueue& main, std::string bytes, const std::shared_ptr<TerminalSession>& session,
                   CorvaneScriptCompletion completion)
{
    CorvaneScriptCommands::sendScriptInput(main, std::move(bytes), session,
                                           [completion = std::move(completion)](std::optional<CorvaneScriptError> e) {
                                               if (e)
                                                   return completion(std::move(*e));
                                               completion(CorvaneScriptResult{});
                                           });
}

// The checks of the typing commands before their own: the input policy, then the target.
std::optional<CorvaneScriptRecords::Target> inputTarget(const CorvaneScriptInvocation& invocation,
                                                        const CorvaneScriptCompletion& completion, bool needsWorkspace)
{
    if (!CorvaneScriptingPolicy::inputAllowed()) {
        completion(scriptError(Code::inputDisabled, "applescript.error.input_disabled"));
        return std::nullopt;
    }
    if (needsWorkspace && !CorvaneScriptingRegistry::workspace()) {
        completion(noWorkspace());
        return std::nullopt;
    }
    auto target = CorvaneScriptRecords::targetTab(invocation.given("targetTab"));
    if (!target)
        completion(tabNotFound("selected"));
    return target;
}

} // namespace

const CorvaneScriptValue& CorvaneScriptInvocation::argument(const std::string& key) const
{
    static const CorvaneScriptValue none{};
    const auto found = arguments.find(key);
    return found == arguments.end() ? none : found->second;
}

const CorvaneScriptValue* CorvaneScriptInvocation::given(const std::string& key) const
{
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &found->second;
}

namespace CorvaneScriptCommands {

void sendScriptInput(MainQueue& main, std::string bytes, const std::shared_ptr<TerminalSession>& session,
                     std::function<void(std::optional<CorvaneScriptError>)> delivered)
{
    if (!CorvaneScriptingRegistry::workspace())
        return delivered(noWorkspace());
    session->startProcessIfNeeded();
    deliverWhenRunning(main, std::move(bytes), session, monotonicSeconds() + processWaitSeconds, std::move(delivered));
}

void closeTab(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return completion(noWorkspace());
    const auto target = CorvaneScriptRecords::directParameterTab(invocation.directParameter);
    if (!target)
        return completion(tabNotFound(CorvaneScriptRecords::describe(invocation.directParameter)));
    const bool force = invocation.argumentAs<bool>("skipConfirmation").value_or(false);
    if (!workspace->closeTab(target->session, force))
        return completion(scriptError(Code::closeCancelled, "applescript.error.close_cancelled"));
    completion(CorvaneScriptResult{});
}

void createTab(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return completion(noWorkspace());
    const std::string directory(text::trimmed(invocation.argumentAs<std::string>("directory").value_or("")));
    if (const auto refusal = workspace->newTabRefusal())
        return completion(CorvaneScriptError{Code::tabLimitReached, *refusal});
    (void)workspace->openNewTab(directory.empty() ? std::nullopt : std::optional(expandTilde(directory)));
    finishWithSelectedTab(*workspace, completion);
}

void openSSHProfile(const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return completion(noWorkspace());
    const auto name = trimmedText(invocation.directParameter);
    if (name.empty())
        return completion(scriptError(Code::emptyInput, "applescript.error.empty_input"));
    const auto profiles = CorvaneScriptingRegistry::sshProfiles();
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.displayName() == name; });
    if (found == profiles.end())
        found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) {
            return localizedCaseInsensitiveCompare(p.displayName(), name) == 0;
        });
    if (found == profiles.end())
        return completion(scriptError(Code::profileNotFound, "applescript.error.profile_not_found", name));
    if (const auto refusal = workspace->newTabRefusal())
        return completion(CorvaneScriptError{Code::tabLimitReached, *refusal});
    (void)workspace->openSSHTab(*found);
    finishWithSelectedTab(*workspace, completion);
}

void writeText(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto target = inputTarget(invocation, completion, false);
    if (!target)
        return;
    const auto* text = std::get_if<std::string>(&invocation.directParameter);
    std::string bytes = text ? *text : std::string();
    if (invocation.argumentAs<bool>("newline").value_or(true))
        bytes.push_back('\r');
    else if (bytes.empty())
        return completion(scriptError(Code::emptyInput, "applescript.error.empty_input"));
    sendAndFinish(main, std::move(bytes), target->session, std::move(completion));
}

void sendKey(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto target = inputTarget(invocation, completion, false);
    if (!target)
        return;
    const auto name = trimmedText(invocation.directParameter);
    const auto bytes = TerminalToolInput::namedKeyBytes(name);
    if (!bytes)
        return completion(scriptError(Code::unknownKey, "applescript.error.unknown_key", name));
    sendAndFinish(main, std::string(bytes->begin(), bytes->end()), target->session, std::move(completion));
}

void playShortcut(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion)
{
    const auto target = inputTarget(invocation, completion, true);
    if (!target)
        return;
    const auto workspace = CorvaneScriptingRegistry::workspace();
    const auto title = trimmedText(invocation.directParameter);
    const auto* found = findShortcut(workspace->shortcuts(), title);
    if (!found)
        return completion(scriptError(Code::shortcutNotFound, "applescript.error.shortcut_not_found", title));
    // Answered once: by the authorization, or by the wait's end, whichever comes first.
    auto answer = std::make_shared<CorvaneScriptCompletion>(std::move(completion));
    const auto finish = [answer](CorvaneScriptOutcome outcome) {
        if (auto once = std::exchange(*answer, nullptr))
            once(std::move(outcome));
    };
    const auto failed = [finish](TerminalShortcutPlaybackError error) {
        finish(CorvaneScriptError{scriptErrorNumber(error), localizedDescription(error)});
    };
    const TerminalShortcut shortcut = *found;
    const std::weak_ptr<TerminalSession> weak = target->session;
    TerminalShortcutPlayback::authorize(
        shortcut, TerminalShortcutPlaybackOrigin::automation, playbackWaitSeconds, main,
        [weak, shortcut, finish, failed](std::optional<TerminalShortcutPlaybackError> error) {
            if (error)
                return failed(*error);
            const auto session = weak.lock();
            const auto workspace = CorvaneScriptingRegistry::workspace();
            if (session && workspace) {
                session->startProcessIfNeeded();
                workspace->selectedID.set(session->id);
                session->playShortcut(shortcut);
            }
            finish(CorvaneScriptResult{});
        });
    main.postAfter(playbackWaitSeconds, [failed] { failed(TerminalShortcutPlaybackError::authenticationTimedOut); });
}

} // namespace CorvaneScriptCommands

} // namespace corvane
