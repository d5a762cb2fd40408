/*
 * Runs one polkit confirmation at a time and reports success as nullopt or failure as a playback
 * error. authenticate claims the gate, starts the check and, given a positive timeout, arms a
 * timer. Reply and timer both end in finish, where the first to arrive releases the gate and posts
 * the completion to the main queue.
 */
#include "app/features/shortcuts/TerminalPolkitAuthenticator.h"

#include "app/platform/dbus/PolkitAuthority.h"

#include <memory>

namespace corvane {

namespace {

// One confirmation: answered once, by the authority or by its time-out, whichever comes first.
struct Attempt {
    // Read and set without a lock, so the reply and the timer must run on the same thread.
    bool finished = false;
    std::string cancellationID{};
};

} // namespace

std::optional<TerminalShortcutPlaybackError> playbackError(const PolkitAuthorization& answer)
{
    if (answer.isAuthorized)
        return std::nullopt;
    // Looked up before isChallenge, so an answer carrying both is reported as cancelled and not as
    // unavailable.
    if (const auto dismissed = answer.details.find("polkit.dismissed");
        dismissed != answer.details.end() && dismissed->second == "true")
        return TerminalShortcutPlaybackError::authenticationCancelled;
    // Still a challenge after interaction was allowed: no authentication agent could ask.
    if (answer.isChallenge)
        return TerminalShortcutPlaybackError::authenticationUnavailable;
    return TerminalShortcutPlaybackError::authenticationFailed;
}

TerminalShortcutPlaybackError playbackError(const PolkitCallFailure& failure)
{
    // polkitd's words for an action without a policy file.
    if (failure.name == "org.freedesktop.PolicyKit1.Error.Failed"
        && failure.message.find("is not registered") != std::string::npos)
        return TerminalShortcutPlaybackError::authenticationNotInstalled;
    return TerminalShortcutPlaybackError::authenticationUnavailable;
}

bool TerminalPolkitAuthenticator::isInFlight()
{
    std::lock_guard lock(gate_->lock);
    return gate_->inFlight;
}

void TerminalPolkitAuthenticator::authenticate(const std::string&, std::optional<double> timeout, MainQueue& main,
                                               Completion completion)
{
    {
        std::lock_guard lock(gate_->lock);
        if (gate_->inFlight) {
            // Posted rather than called, because the gate's lock is held here and a completion
            // that asked isInFlight would deadlock.
            main.post([completion = std::move(completion)] {
                if (completion)
                    completion(TerminalShortcutPlaybackError::authenticationBusy);
            });
            return;
        }
        gate_->inFlight = true;
    }
    auto attempt = std::make_shared<Attempt>();
    auto shared = std::make_shared<Completion>(std::move(completion));
    // Holds the gate itself and not the authenticator, which may be gone by then; main is held by
    // reference and must outlive the attempt.
    auto finish = [gate = gate_, attempt, shared, &main](std::optional<TerminalShortcutPlaybackError> result) {
        if (attempt->finished)
            return;
        attempt->finished = true;
        {
            // The gate is released before the completion is posted, so the completion can start
            // the next confirmation.
            std::lock_guard lock(gate->lock);
            gate->inFlight = false;
        }
        main.post([shared, result] {
            if (*shared)
                (*shared)(result);
        });
    };
    // The authority's reply may outlast a time-out by a little; it is then read by nobody.
    const std::optional<double> callTimeout = timeout && *timeout > 0 ? std::optional(*timeout + 5) : std::nullopt;
    // A timeout of 30 gives the call 35, which lets the timer below fire first and report a
    // time-out instead of a call failure.
    attempt->cancellationID = PolkitAuthority::checkAuthorization(
        actionID, {}, true, callTimeout, [finish](const PolkitAnswer& answer) {
            if (const auto* failure = std::get_if<PolkitCallFailure>(&answer))
                return finish(playbackError(*failure));
            finish(playbackError(std::get<PolkitAuthorization>(answer)));
        });
    if (timeout && *timeout > 0 && !attempt->finished) {
        main.postAfter(*timeout, [attempt, finish] {
            if (attempt->finished)
                return;
            PolkitAuthority::cancelCheckAuthorization(attempt->cancellationID);
            finish(TerminalShortcutPlaybackError::authenticationTimedOut);
        });
    }
}

} // namespace corvane
