// The bridge's control, input and mouse actions, and the routes that send them to the
// runtime daemon for tabs whose shell lives there.
#include "app/features/tools/TerminalToolBridge.h"

#include "app/features/tools/TerminalToolInput.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "runtime-core/agents/TerminalAgentReportError.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <set>

namespace corvane {

namespace {

// The limit is counted in graphemes, not bytes: an id of 80 accented letters passes although its
// UTF-8 form is longer than 80 bytes, and one of 81 plain letters fails.
constexpr std::size_t maximumControlIDCharacters = 80;

// A tab's answer to input: absent until it came, then none on success or the refusal. Held
// shared because a daemon session's queue answers after the request was answered.
using Outcome = std::optional<std::optional<TerminalToolInputError>>;

// An action added here also needs a branch in controlRuntimeAction, which maps any name it doesn't
// recognise to releaseControl.
const std::set<std::string, std::less<>>& controlActions()
{
    static const std::set<std::string, std::less<>> actions{"takeover_tab", "renew_tab_control", "release_tab"};
    return actions;
}

// The three names share one path: what gets typed is worked out from the request's text, key and
// bytes, not from which of these actions was named. The mouse action is tested apart, since it
// needs a button and a position instead.
const std::set<std::string, std::less<>>& inputActions()
{
    static const std::set<std::string, std::less<>> actions{"input", "send_text", "send_key"};
    return actions;
}

// Absent, empty and over-long ids all fail, so a caller may dereference the id once this has
// returned true.
bool validControlID(const std::optional<std::string>& controlID)
{
    return controlID && !controlID->empty() && text::graphemeCount(*controlID) <= maximumControlIDCharacters;
}

// The lease error is wrapped as an input error first, so a lease refusal caught here reads the
// same as one that arrives through an input callback.
std::string controlErrorText(TerminalAIControlError error) { return describe(TerminalToolInputError(error)); }

std::string tabNotFound(const std::optional<std::string>& tab)
{
    return L10n::format("tools.error.tab_not_found", {tab.value_or("")});
}

// The tab of a request's tab id (any letter case); none when the text is not a UUID.
std::optional<Uuid> tabUUID(const std::optional<std::string>& tab) { return tab ? Uuid::parse(*tab) : std::nullopt; }

// Why a request gives nothing to type: a key name that names no key, with the ones there are,
// or no input at all.
std::string inputRefusal(const TerminalToolRequest& request)
{
    // The key is blamed only when the request carries no bytes. Key "foo" alone gives the
    // unknown-key text with the list of names; key "foo" beside non-empty bytes falls through to
    // the empty-input text. Callers come here only after inputBytes has returned nothing.
    if (request.key && !request.key->empty() && !(request.bytes && !request.bytes->empty()))
        return L10n::format("tools.error.unknown_key", {*request.key, TerminalToolInput::namedKeyList()});
    return L10n::string("tools.error.empty_input");
}

// A null handle marks a tab whose shell does not live in the daemon; the three runtime routes then
// return false and leave the request to the dispatcher.
std::shared_ptr<TerminalRuntimeSessionHandle> runtimeHandleOf(TerminalSession& tab)
{
    return tab.controller().runtimeHandle();
}

std::string inputSent(const TerminalSession& tab)
{
    return L10n::format("tools.response.input_sent", {tab.displayTitle()});
}

// Agent answers carry codes rather than localized text. A connection error keeps its own code; any
// other client error is reported as unavailable.
std::string agentErrorCode(const TerminalRuntimeClientError& error)
{
    if (const auto* connection = connectionError(error))
        return connection->code();
    return std::string(toString(TerminalAgentReportError::unavailable));
}

// bind_native_agent has no daemon action and yields none here, so handleRuntimeAgentRequest has to
// test for that name itself before it treats none as "not my request".
std::optional<TerminalRuntimeAction> agentRuntimeAction(std::string_view action)
{
    if (action == "bind_agent")
        return TerminalRuntimeAction::bindAgent;
    if (action == "report_agent_state")
        return TerminalRuntimeAction::reportAgent;
    if (action == "get_agent_state")
        return TerminalRuntimeAction::getAgentState;
    return std::nullopt;
}

// Whatever is neither a takeover nor a renewal becomes a release, so the action must have been
// checked against controlActions first.
TerminalRuntimeAction controlRuntimeAction(std::string_view action)
{
    if (action == "takeover_tab")
        return TerminalRuntimeAction::acquireControl;
    if (action == "renew_tab_control")
        return TerminalRuntimeAction::renewControl;
    return TerminalRuntimeAction::releaseControl;
}

// The button of a mouse request: "left" when absent; none for any other text than the three.
std::optional<TerminalToolMouseButton> requestedButton(const TerminalToolRequest& request)
{
    return request.button ? TerminalToolInput::mouseButton(*request.button) : TerminalToolMouseButton::left;
}

// The one later answer of a request a daemon-backed route took: the envelope with the tab's id.
struct RouteAnswer {
    // The base envelope is built with ok false, so a refusal only adds its error while a success
    // must set ok. Both methods work on a copy of it, which lets the whole struct be copied into
    // callbacks that run later.
    std::function<void(TerminalToolResponse)> write;
    TerminalToolResponse base;

    // Returns true so that a route can write the refusal and report the request as taken in one
    // return statement.
    bool refuse(std::string error) const
    {
        auto response = base;
        response.error = std::move(error);
        write(std::move(response));
        return true;
    }
    // A failure's description, or success with `message`.
    void finish(const std::optional<TerminalToolInputError>& error, const std::string& message) const
    {
        if (error) {
            (void)refuse(describe(*error));
            return;
        }
        auto response = base;
        response.ok = true;
        response.message = message;
        write(std::move(response));
    }
};

// The tab a request names, or none when it names no tab (the dispatcher then answers).
std::shared_ptr<TerminalSession> namedTab(const TerminalWorkspace& workspace, const std::optional<std::string>& tab)
{
    try {
        return workspace.resolveTab(tab);
    } catch (const TerminalTabNotFound&) {
        return nullptr;
    }
}

} // namespace

// The callback holds the bridge weakly: a pending daemon reply does not prolong the bridge's life,
// and an answer that comes after its end is dropped. The bridge must be owned by a shared_ptr, or
// the weak pointer is empty and nothing gets written.
std::function<void(TerminalToolResponse)> TerminalToolBridge::laterAnswer()
{
    std::weak_ptr<TerminalToolBridge> weak = weak_from_this();
    return [weak](TerminalToolResponse response) {
        if (auto bridge = weak.lock()) {
            // The envelope dates from when the request was taken, and state.json may have been
            // rewritten since. A request taken at sequence 41 and answered after one more write
            // goes out with 42.
            response.snapshotSequence = bridge->snapshotSequence_;
            bridge->writeResponse(response);
        }
    };
}

// Changes the lease on the tab object itself and answers in the same call, whereas
// handleRuntimeControlRequest hands the action to the tab's daemon path and answers from a
// callback.
TerminalToolResponse TerminalToolBridge::controlTab(const TerminalToolRequest& request,
                                                    TerminalWorkspace& workspace) const
{
    // Parsing first makes the lookup independent of letter case. A tab text that is no UUID gets
    // the same "retake" refusal as an unusable control id, not the tab-not-found text.
    const auto id = tabUUID(request.tab);
    if (!validControlID(request.controlID) || !id)
        return failureResponse(request, controlErrorText(TerminalAIControlError::retake));
    const auto tab = workspace.resolveTab(id->toString());
    if (!tab)
        return failureResponse(request, tabNotFound(request.tab));
    const auto& owner = *request.controlID;
    const auto now = Date::now();
    try {
        if (request.action == "takeover_tab") {
            tab->takeOverAIControl(owner, now);
        } else if (request.action == "renew_tab_control") {
            tab->renewAIControl(owner, now);
        } else {
            // Expiry comes first so that a lease whose time is up counts as none. Without a lease
            // the release succeeds and changes nothing; with one, requireAIControl throws for a
            // caller who does not own it, before the lease is dropped.
            tab->expireAIControlIfNeeded(now);
            if (tab->aiLease()) {
                tab->requireAIControl(owner);
                tab->releaseAIControl("released");
            }
        }
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failureResponse(request, controlErrorText(failure.error));
    } catch (const Failure<TerminalToolError>& failure) {
        return failureResponse(request, describe(failure.error));
    }
    auto response = envelope(request, true);
    response.tabID = tab->id.toString();
    response.message = L10n::string("ai_control.updated");
    return response;
}

TerminalToolResponse TerminalToolBridge::sendInput(const TerminalToolRequest& request, TerminalWorkspace& workspace)
{
    const auto bytes = TerminalToolInput::inputBytes(request.text, request.key, request.bytes);
    if (!bytes)
        return failureResponse(request, inputRefusal(request));
    // A local tab answers before the call returns.
    const auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<TerminalSession> tab;
    try {
        // The workspace resolves the tab and returns it for the answer. The callback shares
        // ownership of the outcome because it may run after this method has returned, when a
        // reference to a local would dangle.
        tab = workspace.sendToolInput(request.tab, std::string(bytes->begin(), bytes->end()), request.controlID,
                                      [outcome](const auto& error) { *outcome = error; });
    } catch (const TerminalTabNotFound&) {
        return failureResponse(request, tabNotFound(request.tab));
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failureResponse(request, controlErrorText(failure.error));
    }
    // Two levels are tested: an empty outer optional means no answer yet, an empty inner one means
    // success, and both set means a refusal. An outcome still missing at this point is therefore
    // answered as sent.
    if (*outcome && **outcome)
        return failureResponse(request, describe(***outcome));
    auto response = envelope(request, true);
    response.tabID = tab->id.toString();
    response.message = inputSent(*tab);
    return response;
}

TerminalToolResponse TerminalToolBridge::sendMouse(const TerminalToolRequest& request, TerminalWorkspace& workspace)
{
    const auto tab = workspace.resolveTab(request.tab);
    if (!tab)
        return failureResponse(request, tabNotFound(request.tab));
    std::string report;
    try {
        // The lease check stays ahead of the submission below, which dereferences the control id
        // without a test of its own.
        tab->requireAIControlLease(request.controlID);
        // A missing column or row is raised as the out-of-bounds error and caught below, so both
        // cases give the client the same text.
        if (!request.column || !request.row)
            fail(TerminalToolError::mousePositionOutOfBounds);
        const auto button = requestedButton(request);
        if (!button)
            return failureResponse(request, L10n::string("tools.error.invalid_mouse_button"));
        report = tab->controller().toolMouseReport(*button, *request.column, *request.row);
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failureResponse(request, controlErrorText(failure.error));
    } catch (const Failure<TerminalToolError>& failure) {
        return failureResponse(request, describe(failure.error));
    }
    const auto outcome = std::make_shared<Outcome>();
    tab->controller().submitToolMouseEvent(std::move(report), *request.controlID,
                                           [outcome](const auto& error) { *outcome = error; });
    if (*outcome && **outcome)
        return failureResponse(request, describe(***outcome));
    auto response = envelope(request, true);
    response.tabID = tab->id.toString();
    response.message = inputSent(*tab);
    return response;
}

// Until the tab's daemon handle is found, each mismatch returns false and the request passes on to
// the next step. After that the route owns the request: it returns true on all paths, and refusals
// as well as results go out through the later answer.
bool TerminalToolBridge::handleRuntimeAgentRequest(const TerminalToolRequest& request)
{
    const auto runtimeAction = agentRuntimeAction(request.action);
    if (!runtimeAction && request.action != "bind_native_agent")
        return false;
    auto workspace = workspace_.lock();
    const auto id = tabUUID(request.tab);
    if (!workspace || !id)
        return false;
    auto& registry = workspace->sessionRegistry;
    const auto found = registry.sessions().find(*id);
    if (found == registry.sessions().end())
        return false;
    const auto tab = found->second;
    const auto handle = runtimeHandleOf(*tab);
    if (!handle)
        return false;

    auto answer = laterAnswer();
    auto base = envelope(request, false);
    base.tabID = tab->id.toString();
    auto refuse = [&](TerminalAgentReportError error) {
        auto response = base;
        response.error = std::string(toString(error));
        answer(std::move(response));
        return true;
    };
    // Here the action can only be bind_native_agent, which is refused for a tab whose shell the
    // daemon runs.
    if (!runtimeAction)
        return refuse(TerminalAgentReportError::invalidCapability);
    // Turning agent monitoring off stops binding and reporting, while get_agent_state still
    // reaches the daemon.
    if (request.action != "get_agent_state" && !registry.agentMonitoringEnabled())
        return refuse(TerminalAgentReportError::unavailable);
    // The token is checked before the agent kind, so a caller without a valid token learns nothing
    // about what else the request lacks.
    if (request.action == "bind_agent") {
        if (!tokenAllowed(request, "bind_agent"))
            return refuse(TerminalAgentReportError::invalidCapability);
        if (!request.agentKind)
            return refuse(TerminalAgentReportError::invalidState);
    }
    const auto commandID = request.agentKind ? tab->runningAgentCommandID(*request.agentKind) : std::nullopt;
    std::weak_ptr<TerminalWorkspace> weakWorkspace = workspace;
    // The callback keeps the tab and the handle alive until the daemon replies but holds the
    // workspace weakly. If the workspace has gone by then, the attention update is skipped and the
    // client still gets its answer.
    handle->performAgentAction(
        *runtimeAction, request.agentKind, request.agentReport, commandID,
        [answer, base, tab, handle, weakWorkspace](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
            auto response = base;
            if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
                response.error = agentErrorCode(*error);
                return answer(std::move(response));
            }
            const auto& reply = std::get<TerminalRuntimeResponse>(result);
            if (reply.session) {
                // The reply is applied to the tab before runtimeOwnsAgent and the agent status are
                // read, so both are judged after the tab has taken in this session info.
                tab->applyRuntimeInfo(*reply.session);
                // The daemon's list holds the tab's agent items once it keeps the tab's agent
                // state; an agent this application watches keeps its items here.
                if (auto workspace = weakWorkspace.lock(); workspace && tab->runtimeOwnsAgent) {
                    const auto& attention = workspace->sessionRegistry.attention();
                    // The tab is marked as externally kept before the daemon's items are adopted.
                    // A reply without an attention list is passed on as an empty list.
                    attention->markAgentAuthorityExternal(tab->id);
                    attention->adoptAgentItems(reply.attention.value_or(std::vector<TerminalAttentionItem>{}), tab->id,
                                               reply.eventHead);
                }
                // The daemon's agent where it keeps the tab's agent state, else the one this
                // application watches in the tab.
                tab->expireAgent(Date::now());
                // Read after expireAgent, so the status sent is the one left once the agent has
                // been aged to the present moment.
                response.agent = tab->agentStatus();
            }
            response.agentGrant = reply.agentGrant;
            // The report folder goes out only together with a grant. A reply without a session
            // still ends in ok, with no agent filled in.
            if (reply.agentGrant)
                response.agentReportRoot = handle->nativeToolsDirectory();
            response.ok = true;
            answer(std::move(response));
        });
    return true;
}

// Takes the request only for a control action on a resolvable tab with a daemon handle. Success is
// not reported here but from the callback, once the tab's control action has been answered.
bool TerminalToolBridge::handleRuntimeControlRequest(const TerminalToolRequest& request)
{
    if (!controlActions().contains(request.action))
        return false;
    auto workspace = workspace_.lock();
    const auto id = tabUUID(request.tab);
    if (!workspace || !id)
        return false;
    const auto tab = namedTab(*workspace, id->toString());
    if (!tab || !runtimeHandleOf(*tab))
        return false;

    auto base = envelope(request, false);
    base.tabID = tab->id.toString();
    const RouteAnswer answer{laterAnswer(), std::move(base)};
    // This route runs ahead of the dispatcher, so it makes the write check itself, and does so
    // before it looks at the control id or the lease.
    if (!writeAllowed(request))
        return answer.refuse(L10n::string("tools.error.access_denied"));
    if (!validControlID(request.controlID))
        return answer.refuse(controlErrorText(TerminalAIControlError::retake));
    const auto& owner = *request.controlID;
    // A renewal is checked in every case. A takeover or release is checked only while a lease
    // exists: with no lease, caller "b" goes straight on; with a lease held by "a",
    // requireAIControl throws and "b" is refused.
    try {
        // A takeover is how a tab that was released or taken back is taken again: only a lease
        // of another owner stands in its way, as for a release.
        if (request.action == "renew_tab_control" || tab->aiLease())
            tab->requireAIControl(owner);
    } catch (const Failure<TerminalAIControlError>& failure) {
        return answer.refuse(controlErrorText(failure.error));
    }
    // The answer is captured by value because this function may have returned long before the
    // callback runs.
    tab->applyAIControlAction(controlRuntimeAction(request.action), owner,
                              [answer](const std::optional<TerminalToolInputError>& error) {
                                  answer.finish(error, L10n::string("ai_control.updated"));
                              });
    return true;
}

// Keyboard and mouse input share this route up to the write check. Unlike the agent and control
// routes, it gives the tab text to resolveTab as it stands, so the text need not be a UUID.
bool TerminalToolBridge::handleRuntimeInputRequest(const TerminalToolRequest& request)
{
    const bool mouse = request.action == "send_mouse";
    if (!mouse && !inputActions().contains(request.action))
        return false;
    auto workspace = workspace_.lock();
    if (!workspace)
        return false;
    const auto tab = namedTab(*workspace, request.tab);
    if (!tab || !runtimeHandleOf(*tab))
        return false;

    auto base = envelope(request, false);
    base.tabID = tab->id.toString();
    const RouteAnswer answer{laterAnswer(), std::move(base)};
    // This helper may refer to the local answer because it is used only before the function
    // returns; finish, which can outlive the call, copies it.
    auto refuse = [&answer](std::string error) { return answer.refuse(std::move(error)); };
    if (!writeAllowed(request))
        return refuse(L10n::string("tools.error.access_denied"));
    const std::weak_ptr<TerminalSession> weakTab = tab;
    auto finish = [answer, weakTab](const std::optional<TerminalToolInputError>& error) {
        // The title is looked up when the answer arrives. If the tab has closed by then, the
        // message has an empty title, but the client still gets its answer.
        const auto tab = weakTab.lock();
        answer.finish(error, L10n::format("tools.response.input_sent", {tab ? tab->displayTitle() : ""}));
    };
    if (mouse) {
        std::string report;
        try {
            tab->requireAIControlLease(request.controlID);
            const auto button = requestedButton(request);
            if (!button)
                return refuse(L10n::string("tools.error.invalid_mouse_button"));
            if (!request.column || !request.row)
                fail(TerminalToolError::mousePositionOutOfBounds);
            report = tab->controller().toolMouseReport(*button, *request.column, *request.row);
        } catch (const Failure<TerminalAIControlError>& failure) {
            return refuse(controlErrorText(failure.error));
        } catch (const Failure<TerminalToolError>& failure) {
            return refuse(describe(failure.error));
        }
        // All refusals are settled before this line. Once finish is handed over, the one answer
        // belongs to it, and a refusal after this point would write a second one.
        tab->controller().submitToolMouseEvent(std::move(report), *request.controlID, std::move(finish));
        return true;
    }
    const auto bytes = TerminalToolInput::inputBytes(request.text, request.key, request.bytes);
    if (!bytes)
        return refuse(inputRefusal(request));
    // The overload taking a tab uses the one already found to be daemon-backed. The handlers below
    // depend on it throwing only before finish has been called, since otherwise two answers would
    // be written for one request.
    try {
        TerminalWorkspace::sendToolInput(tab, std::string(bytes->begin(), bytes->end()), request.controlID,
                                         std::move(finish));
    } catch (const Failure<TerminalAIControlError>& failure) {
        return refuse(controlErrorText(failure.error));
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    return true;
}

} // namespace corvane
