/*
 * Turns the text a tool uses to name a tab into a session, and types tool input into that session
 * under its assistant lease. The path is fixed: find the tab, check the caller's right to it,
 * start the process, then hand the bytes to the controller, whose answer comes back through a
 * completion. Where the controller has a runtime handle, a tab without a lease gets one for this
 * input alone, given back before the caller is answered. Elsewhere the owner's existing lease is
 * renewed when the input succeeds.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane {

namespace {

// The backward search stops at `begin`, so a text of blanks alone gives an empty range instead of
// iterators that cross.
std::string trimmed(const std::string& text)
{
    // The parameter is unsigned because std::isspace is undefined for negative values, which a
    // plain char above 127 can be.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), space);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space).base();
    return std::string(begin, end);
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A decimal integer with an optional sign and nothing else, within 64 bits.
std::optional<std::int64_t> integer(const std::string& text)
{
    std::string_view digits = text;
    // std::from_chars takes a leading minus but no plus, so the plus is dropped by hand.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text: "12ab" parses as 12 but stops at the "a". A number
    // beyond 64 bits arrives here as an error code.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

// The base is initialised before the member, so the message is built while the parameter still
// holds its text; only then is it moved.
TerminalTabNotFound::TerminalTabNotFound(std::string tab)
    : std::runtime_error(L10n::format("tools.error.tab_not_found", {tab})), tab(std::move(tab))
{}

// Tries the readings of `spec` in a fixed order and takes the first that fits, so the order is
// part of the contract. With two tabs, "2" is the second tab even if an id begins with 2 or a
// title is "2"; with one tab it falls through to those readings.
std::shared_ptr<TerminalSession> TerminalWorkspace::resolveTab(const std::optional<std::string>& spec) const
{
    const std::string s = spec ? trimmed(*spec) : std::string();
    const auto& list = tabs();
    if (s.empty() || s == "selected") {
        if (auto selected = selectedSession())
            return selected;
        if (list.empty())
            throw TerminalTabNotFound("selected");
        return list.front();
    }
    // A full id is looked up in the registry, not in the tab list, so it can reach a session that
    // is no tab of this window. An id the registry lacks falls through to the checks below.
    if (const auto id = Uuid::parse(s)) {
        const auto& sessions = sessionRegistry.sessions();
        if (const auto it = sessions.find(*id); it != sessions.end())
            return it->second;
    }
    // Positions count from 1: with three tabs "3" gives list[2], while "0" and "4" fall through.
    // Testing for at least 1 first keeps a negative number from turning into a huge unsigned one.
    if (const auto n = integer(s); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= list.size())
        return list[static_cast<std::size_t>(*n - 1)];
    for (const auto& tab : list)
        if (tab->id.toString() == s)
            return tab;
    // A prefix of any length counts, and when several ids share it the first in tab order wins.
    const auto prefix = lowercased(s);
    for (const auto& tab : list)
        if (lowercased(tab->id.toString()).starts_with(prefix))
            return tab;
    for (const auto& tab : list)
        if (tab->displayTitle() == s || tab->resolvedTitle() == s)
            return tab;
    throw TerminalTabNotFound(s);
}

} // namespace corvane

namespace corvane {

std::shared_ptr<TerminalSession> TerminalWorkspace::sendToolInput(const std::optional<std::string>& spec,
                                                                  std::string bytes,
                                                                  const std::optional<std::string>& owner,
                                                                  TerminalToolInputCompletion completion)
{
    // A spec that fits no tab throws here, so the completion is not called for it.
    auto tab = resolveTab(spec);
    sendToolInput(tab, std::move(bytes), owner, std::move(completion));
    return tab;
}

void TerminalWorkspace::sendToolInput(const std::shared_ptr<TerminalSession>& tab, std::string bytes,
                                      const std::optional<std::string>& owner, TerminalToolInputCompletion completion)
{
    // Throws when the caller may not use the tab; standing first, it keeps a refused caller from
    // starting a process or sending bytes.
    tab->requireAIControl(owner);
    tab->startProcessIfNeeded();
    auto& controller = tab->controller();
    // The completions below hold the session weakly, so a pending input does not keep a closed tab
    // alive.
    const std::weak_ptr<TerminalSession> weak = tab;
    if (controller.runtimeHandle()) {
        // A tab nobody controls takes a line as from a shell: under a lease made for it alone,
        // whatever control id the caller sends (the bridge script sends a new one on every
        // run). An owner whose lease here ended was refused above.
        const bool free = !tab->aiLease();
        // From here on `control.owner` names the lease, for the input and for the release alike,
        // since it need not be the owner the caller passed.
        const auto control = tab->acquireAssistantControl(free ? std::nullopt : owner, Date::now());
        controller.submitToolInput(
            std::move(bytes), control.owner,
            [weak, control, completion = std::move(completion)](const std::optional<TerminalToolInputError>& error) {
                // The lease was there before this input, so it stays with its holder.
                if (!control.madeHere) {
                    if (completion)
                        completion(error);
                    return;
                }
                // Answered once the lease made for this input is given back, so the next
                // input without owner finds the tab free.
                releaseAssistantControlAfterFill(weak, control.owner, [completion, error] {
                    if (completion)
                        completion(error);
                });
            });
        return;
    }
    controller.submitToolInput(
        std::move(bytes), owner,
        [weak, owner, completion = std::move(completion)](const std::optional<TerminalToolInputError>& error) {
            auto session = weak.lock();
            // Checked again because the lease may have ended or changed hands before the answer
            // came; a failed input does not extend it either.
            if (!error && owner && session && session->aiLease() && session->aiLease()->owner == *owner)
                session->renewAIControl(*owner, Date::now());
            if (completion)
                completion(error);
        });
}

// `then` runs on each path, also when there is nothing to release, because the caller's answer
// hangs on it.
void TerminalWorkspace::releaseAssistantControlAfterFill(const std::weak_ptr<TerminalSession>& weak,
                                                         const std::string& owner, std::function<void()> then)
{
    auto session = weak.lock();
    // The conditional yields a temporary that the reference keeps alive, so `lease` is a copy that
    // stays valid whatever happens to the session's own.
    const auto& lease = session ? session->aiLease() : std::nullopt;
    if (!session || !lease || lease->owner != owner) {
        if (then)
            then();
        return;
    }
    if (!session->runtimeInfo()) {
        session->releaseAIControl("assistant_filled");
        if (then)
            then();
        return;
    }
    // Here the release is itself a request, so `then` waits for its answer and runs even if that
    // answer is an error.
    session->applyAIControlAction(TerminalRuntimeAction::releaseControl, std::nullopt,
                                  [then = std::move(then)](const std::optional<TerminalToolInputError>&) {
                                      if (then)
                                          then();
                                  });
}

} // namespace corvane
